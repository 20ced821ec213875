#include "core/lockup.h"

// Placeholder bodies, replaced as the module is built.
void read_buttons() {}
void draw_lock_banner() {}
void draw_lcd_warning() {}
void lock_from_menu() {}
void handle_locked_button(int) {}
void lockup_second() {}
void run_idle_timers() {}
void run_lcd_countdown() {}
bool apply_press_rules(int) { return false; }
