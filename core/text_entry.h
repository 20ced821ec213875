// The on-screen keyboard.
#pragma once

// The letter of a keyboard column (0..6) for Y, A, B or X; 0 for other buttons.
char keyboard_letter(int column, int button);
void open_search_entry();
void open_playlist_name_entry();
void handle_text_entry_button(int button);
// SELECT from the keyboard or the editor.
void leave_text_screens();
