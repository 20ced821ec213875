// The SINGLE SONG INFO view.
#pragma once

// Bit-rate text for a bit-rate index (" ? " for 0 and below, "128" above 14).
const char* bitrate_text(int code);
// Genre name for a genre byte ("" without a name or without a tag).
const char* genre_text(int genre);
void draw_song_info();
