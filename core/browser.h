// List movement and the buttons of the main screen.
#pragma once

void list_up();
void list_down();
void list_left();
void list_right();
// UP and DOWN move the list, and LEFT and RIGHT page it when `pages` is set (in modes where they
// do nothing else they are still taken). False for any other button.
bool move_list(int button, bool pages);
// One pass of the hold scroll, from state.gpio_word.
void hold_scroll();
void handle_browser_button(int button);
