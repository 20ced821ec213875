// The buttons of the menus.
#pragma once

void close_menu();
void handle_options_button(int button);
void handle_player_options_button(int button);
void handle_picker_button(int button);
void handle_confirm_button(int button);
