// Menu panels, the confirmation question and the RR/FF monitor strip.
#pragma once

void draw_options_menu();
void draw_player_options_menu();
void draw_skin_browser();
void draw_playlist_browser();
// The file list of a browser (skins or playlists), five lines from picker_cursor.
void draw_picker_list(bool skins);
void draw_confirm_question();
void draw_monitor_strip();
// The step the renderer runs for the overlays, in their order.
void draw_overlays();
