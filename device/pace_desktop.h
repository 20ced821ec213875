// The desktop loop's choice of how long to sleep, apart from the sleeping so that tests can
// table it.
#pragma once
#include <cstdint>

// A signal that comes after the last look at the queue and before the sleep is taken by then.
constexpr uint32_t LONGEST_WAIT_MS = 500;

struct PaceView {
    uint32_t now;        // now_ms()
    uint32_t next_slot;  // when the next pass of the pace is due
    bool busy;           // a key or gamepad held, an event queued, an end or a write waiting
    bool clock_stopped;
    uint32_t clock_base;
    int sec_units;
};

// Milliseconds to sleep before the next pass.
uint32_t desktop_wait_ms(const PaceView& v);
// The passes of the pace that `elapsed_ms` since the last pass stands for; the part of a pass
// left over is kept in *carry for the next time.
int passes_in(uint32_t elapsed_ms, uint32_t* carry);
