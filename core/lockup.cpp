#include "core/lockup.h"

#include "core/state.h"
#include "device/buttons.h"

// A failed read keeps the previous word.
void read_buttons() { read_button_word(&state.gpio_word); }

// Placeholder bodies, replaced as the module is built.
void draw_lock_banner() {}
void draw_lcd_warning() {}
void lock_from_menu() {}
void handle_locked_button(int) {}
void lockup_second() {}
void run_idle_timers() {}
void run_lcd_countdown() {}
bool apply_press_rules(int) { return true; }
