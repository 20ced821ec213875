#include "core/text_entry.h"

// Placeholder bodies, replaced as the module is built.
char keyboard_letter(int, int) { return 0; }
void open_search_entry() {}
void open_playlist_name_entry() {}
void handle_text_entry_button(int) {}
void leave_text_screens() {}
