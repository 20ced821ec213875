#include <SDL/SDL.h>

#include "device/clock.h"

// A desktop player must not spin a core: each pass waits for its slot of the pace.
void pace_loop() {
    if (test_clock_in_use()) return;
    static Uint32 next = 0;
    const Uint32 period = 1000 / DESKTOP_PASSES_PER_SECOND;
    Uint32 now = SDL_GetTicks();
    if (next == 0 || now - next > 1000) next = now;  // first pass, or after a long stall
    next += period;
    if (static_cast<Sint32>(next - now) > 0) SDL_Delay(next - now);
}

int idle_pass_limit() { return 30 * DESKTOP_PASSES_PER_SECOND; }
