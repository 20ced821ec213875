// The main loop: its start steps, one pass, and the dispatch of presses by screen mode.
#pragma once

// Passes per second of the paced desktop loop.
constexpr int DESKTOP_PASSES_PER_SECOND = 30;
// Passes without a press before the idle action of "AUTO OFF" (200,000 on the console; on the
// desktop the same 30 seconds as the loop's pace gives).
int idle_pass_limit();

void main_loop_start();
void main_loop_pass();
[[noreturn]] void main_loop();
// Hands one press to the handler of the current mode (volume keys in every mode).
void dispatch_button(int button);
void rebuild_main_screen();
