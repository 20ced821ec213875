#include "playback/track_start.h"

// Placeholder bodies, replaced as the module is built.
long id3v2_size(const uint8_t*, size_t) { return 0; }
FrameScan scan_frame_header(const uint8_t*, size_t) { return {}; }
bool parse_id3v1(const uint8_t*, size_t, Id3v1*) { return false; }
int bitrate_kbps_for(int) { return 0; }
void fill_genre_names() {}
void start_track() {}
