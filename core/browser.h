// List movement and the buttons of the main screen.
#pragma once

void list_up();
void list_down();
void list_left();
void list_right();
// One pass of the hold scroll, from state.gpio_word.
void hold_scroll();
void handle_browser_button(int button);
