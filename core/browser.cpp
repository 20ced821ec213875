#include "core/browser.h"

// Placeholder bodies, replaced as the module is built.
void list_up() {}
void list_down() {}
void list_left() {}
void list_right() {}
void hold_scroll() {}
void handle_browser_button(int) {}
