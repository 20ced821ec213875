// Milliseconds since start, with a seam that lets tests move time by hand.
#pragma once
#include <cstdint>

uint32_t now_ms();

// Tests: freeze the clock at `start` and move it only with advance_test_clock.
void use_test_clock(uint32_t start);
void advance_test_clock(uint32_t ms);
void use_real_clock();

// Pacing of the main loop: the desktop loop runs about DESKTOP_PASSES_PER_SECOND passes a second
// and sleeps between them; the console's loop never waits. No wait while the test clock is in use.
constexpr int DESKTOP_PASSES_PER_SECOND = 30;
void pace_loop();
// Passes without a press before the idle actions of "AUTO OFF" (200,000 on the console; on the
// desktop the passes of 30 seconds).
int idle_pass_limit();
// True while the test clock is in use.
bool test_clock_in_use();
