#include "screen/song_info.h"

// Placeholder bodies, replaced as the module is built.
const char* bitrate_text(int) { return nullptr; }
const char* genre_text(int) { return nullptr; }
void draw_song_info() {}
