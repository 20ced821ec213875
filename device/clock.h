// Milliseconds since start, with a seam that lets tests move time by hand.
#pragma once
#include <cstdint>

uint32_t now_ms();

// Tests: freeze the clock at `start` and move it only with advance_test_clock.
void use_test_clock(uint32_t start);
void advance_test_clock(uint32_t ms);
void use_real_clock();

// Pacing of the main loop. The console's loop never waits. The desktop's keeps a pace of
// DESKTOP_PASSES_PER_SECOND passes a second while a button is held or work is waiting, and
// otherwise sleeps until the next thing due: the play clock's next second, input on the window,
// or wake_main_loop. No wait while the test clock is in use.
constexpr int DESKTOP_PASSES_PER_SECOND = 30;
void pace_loop();
// The passes of the pace the last pass stands for: 1; on the desktop after a sleep, the time it
// slept in passes (0 for a pass sooner than the pace's).
int passes_elapsed();
// Ends a desktop loop's sleep at once; safe from the audio thread. Nothing on the console.
void wake_main_loop();
// Passes without a press before the idle actions of "AUTO OFF" (200,000 on the console; on the
// desktop the passes of 30 seconds).
int idle_pass_limit();
// True while the test clock is in use.
bool test_clock_in_use();
