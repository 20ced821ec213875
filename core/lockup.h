// Lockup, the LCD countdown, AUTO OFF and the raw button word.
#pragma once

void read_buttons();
void draw_lock_banner();
void draw_lcd_warning();
void lock_from_menu();
void handle_locked_button(int button);
// Resets of the once-per-second block: skip presses and the unlock timer.
void lockup_second();
// `passes`: the passes of the pace the last one stands for (more than 1 after a loop that slept
// while nothing was due, 0 for one that came early), so that the idle period keeps its length.
void run_idle_timers(int passes);
void run_lcd_countdown();
// Wake, glance and idle-reset rules; false when the press is dropped.
bool apply_press_rules(int button);
