#include "screen/keyboard_view.h"

// Placeholder bodies, replaced as the module is built.
void draw_keyboard() {}
void draw_playlist_editor() {}
