/*
 * Answers time queries from SDL's tick counter or, while test_clock is set, from test_now, which
 * moves only when told to.
 */
#include "device/clock.h"

#include <SDL/SDL.h>

namespace {
bool test_clock = false;
uint32_t test_now = 0;
}  // namespace

uint32_t now_ms() { return test_clock ? test_now : SDL_GetTicks(); }

void use_test_clock(uint32_t start) {
    test_clock = true;
    test_now = start;
}

void advance_test_clock(uint32_t ms) { test_now += ms; }

void use_real_clock() { test_clock = false; }

bool test_clock_in_use() { return test_clock; }
