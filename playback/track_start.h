// Starting a track: tag and frame-header reading, the bottom panel, SDL_mixer.
#pragma once
#include <cstddef>
#include <cstdint>

// What the frame-header scan found in a stream of bytes.
struct FrameScan {
    bool header_found = false;  // a sync byte followed by 0xFx
    int bitrate_code = 0;       // bits 7..4 of the byte after it
    bool xing = false;          // "Xing" met before any header
    long xing_frames = -1;      // frame count of the Xing header, when it carries one
    int sample_rate = 0;        // of the first frame header, when known
    int samples_per_frame = 0;
};

// ID3v1 fields of the last 128 bytes of a file.
struct Id3v1 {
    char title[31], artist[31], album[31], year[5], comment[31];
    int genre;
};

// Size of a leading ID3v2 tag (header included), 0 when the data does not start with one.
long id3v2_size(const uint8_t* data, size_t len);
// Runs the frame-header scan over `data` as the track start reads a file from `start`.
FrameScan scan_frame_header(const uint8_t* data, size_t len);
// Reads an ID3v1 block from the last 128 bytes; false when there is none.
bool parse_id3v1(const uint8_t* data, size_t len, Id3v1* tag);
// kbps of a bit-rate index (MPEG-1 Layer III table; 0 and 15 give 128).
int bitrate_kbps_for(int code);

void fill_genre_names();
void start_track();
