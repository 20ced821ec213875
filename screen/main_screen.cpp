#include "screen/main_screen.h"

// Placeholder bodies, replaced as the module is built.
const char* list_entry_text(const char*) { return nullptr; }
void draw_main_screen() {}
void draw_progress_knob() {}
void draw_track_length() {}
