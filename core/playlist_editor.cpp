#include "core/playlist_editor.h"

// Placeholder bodies, replaced as the module is built.
void handle_editor_button(int) {}
