// Starting a track: tag and frame-header reading, the bottom panel, SDL_mixer.
#pragma once
#include <cstddef>
#include <cstdint>

// Unsuccessful steps after which the frame-header scan gives up.
constexpr int SCAN_STEP_LIMIT = 100000;

// What the frame-header scan found in a stream of bytes.
struct FrameScan {
    bool header_found = false;  // a sync byte followed by 0xFx
    int bitrate_code = 0;       // bits 7..4 of the byte after it
    bool xing = false;          // "Xing" met before any header
    long xing_frames = -1;      // frame count of the Xing header, when it carries one
    int sample_rate = 0;        // of the Layer III frame holding the Xing header, when found
    int samples_per_frame = 0;
    bool step_limit = false;    // SCAN_STEP_LIMIT unsuccessful steps without a result
    size_t bytes_read = 0;      // how far the scan read (past len when it met the end)
};

// ID3v1 fields of the last 128 bytes of a file.
struct Id3v1 {
    char title[31], artist[31], album[31], year[5], comment[31];
    int genre;
};

// Size of a leading ID3v2 tag (header and footer included), 0 when the data does not start
// with one.
long id3v2_size(const uint8_t* data, size_t len);
// Runs the frame-header scan over `data` (the bytes after any ID3v2 tag). Bytes past `len`
// read as 0xFF, as a stream at its end does.
FrameScan scan_frame_header(const uint8_t* data, size_t len);
// Sample rate of the first MPEG audio frame in `data` that the next frame confirms (or that
// ends the data), 0 when there is none.
int mpeg_stream_rate(const uint8_t* data, size_t len);
// Seconds of a "Xing" file from its frame count, 0 when the scan could not tell.
int xing_length_seconds(const FrameScan& scan);
// Reads an ID3v1 block from the last 128 bytes (from the start of shorter data, missing
// bytes reading as 0); false when there is none. The artist has its trailing spaces cut.
bool parse_id3v1(const uint8_t* data, size_t len, Id3v1* tag);
// kbps of a bit-rate index (MPEG-1 Layer III table; 0 and 15 give 128).
int bitrate_kbps_for(int code);

void fill_genre_names();
// Starts the entry at track_path, falling back to other entries of music_files. MP3 audio at
// 8000 or 11025 Hz is passed over like a file the decoder rejects: SDL 1.2 writes past its
// buffer converting it to the device's rate. Returns
// false when no entry could be played: nothing plays then and the clock is stopped.
bool start_track();
// True when `entry` (a path as the list holds it, relative to the working directory) names
// the track that plays, however track_path reached it.
bool is_playing_track(const char* entry);
