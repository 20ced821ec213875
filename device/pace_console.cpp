#include "device/clock.h"

// The console's loop runs unpaced; its timers count passes.
void pace_loop() {}

int passes_elapsed() { return 1; }

void wake_main_loop() {}

int idle_pass_limit() { return 200000; }
