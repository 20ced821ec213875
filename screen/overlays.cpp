#include "screen/overlays.h"

// Placeholder bodies, replaced as the module is built.
void draw_options_menu() {}
void draw_player_options_menu() {}
void draw_skin_browser() {}
void draw_playlist_browser() {}
void draw_picker_list(bool) {}
void draw_confirm_question() {}
void draw_monitor_strip() {}
void draw_overlays() {}
