#include "core/menus.h"

// Placeholder bodies, replaced as the module is built.
void close_menu() {}
void handle_options_button(int) {}
void handle_player_options_button(int) {}
void handle_picker_button(int) {}
void handle_confirm_button(int) {}
