// The main screen: list window, views, overlays, indicators, header fields.
#pragma once

typedef struct _TTF_Font TTF_Font;

// Text shown for an entry of music_files (shortened to its last "/" part in playlist mode).
const char* list_entry_text(const char* entry);
void draw_main_screen();
// The knob of the progress bar for state.progress, over the restored bar: the one drawing of it
// for the main screen and the play clock alike.
void draw_progress_knob();
// The length box beside the progress bar.
void draw_track_length();
// Title, artist and album in the bottom panel, from the stored tag fields (each at most 255
// characters): the one drawing of them for every track start and redraw.
void draw_tag_texts();

// From this length on the minutes no longer fit the two places the length layouts give them.
constexpr int LONG_LENGTH = 100 * 60;
constexpr int LONG_LENGTH_TEXT = 24;
// A length of LONG_LENGTH or more as hours, minutes and seconds ("1:40:00"), or as the hours
// alone ("120h") where that is wider than `room` pixels in `font`.
void long_length_text(int seconds, TTF_Font* font, int room, char (&text)[LONG_LENGTH_TEXT]);
