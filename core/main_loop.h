// The main loop: its start steps, one pass, and the dispatch of presses by screen mode.
#pragma once

void main_loop_start();
void main_loop_pass();
[[noreturn]] void main_loop();
// Hands one press to the handler of the current mode (volume keys in every mode).
void dispatch_button(int button);
void rebuild_main_screen();
