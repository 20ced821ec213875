// The SINGLE SONG INFO view.
#pragma once

// Genre name for a genre byte ("" without a name or without a tag).
const char* genre_text(int genre);
void draw_song_info();
