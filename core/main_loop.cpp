#include "core/main_loop.h"
#include <cstdlib>

// Placeholder bodies, replaced as the module is built.
void main_loop_start() {}
void main_loop_pass() {}
[[noreturn]] void main_loop() { exit(0); }
void dispatch_button(int) {}
void rebuild_main_screen() {}
