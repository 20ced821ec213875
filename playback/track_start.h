// Starting a track: the decoder's facts, the tag, the bottom panel, playing it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "playback/engine/music.h"

// ID3v1 fields of the last 128 bytes of a file.
struct Id3v1 {
    char title[31], artist[31], album[31], year[5], comment[31];
    int genre;
};

// Reads an ID3v1 block from the last 128 bytes (from the start of shorter data, missing
// bytes reading as 0); false when there is none. The artist has its trailing spaces cut.
bool parse_id3v1(const uint8_t* data, size_t len, Id3v1* tag);
// The bit-rate text of a track: "VBR" for an MP3 of variable rate, else its kbps, " ? " when
// the decoder cannot tell (modules).
void bitrate_label_for(const MusicInfo& info, char (&label)[8]);

void fill_genre_names();
// Starts the entry at track_path, falling back to other entries of music_files. Returns
// false when no entry could be played: nothing plays then and the clock is stopped.
bool start_track();
// The start's bookkeeping (panel, clock, cover, memory file) for the entry at track_path, whose
// music is state.music and already plays: the engine went on to it at the last track's end.
bool start_joined_track();
// Index of the music_files entry that `path` points at, else of the first entry with its text
// (the remembered track points outside the list), or -1.
int list_index_of(const char* path);
// True when `entry` (a path as the list holds it, relative to the working directory) names
// the track that plays, however track_path reached it.
bool is_playing_track(const char* entry);
