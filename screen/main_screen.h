// The main screen: list window, views, overlays, indicators, header fields.
#pragma once

// Text shown for an entry of music_files (shortened to its last "/" part in playlist mode).
const char* list_entry_text(const char* entry);
void draw_main_screen();
void draw_progress_knob();
void draw_track_length();
