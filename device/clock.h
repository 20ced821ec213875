// Milliseconds since start, with a seam that lets tests move time by hand.
#pragma once
#include <cstdint>

uint32_t now_ms();

// Tests: freeze the clock at `start` and move it only with advance_test_clock.
void use_test_clock(uint32_t start);
void advance_test_clock(uint32_t ms);
void use_real_clock();
