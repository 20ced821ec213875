#include <cstdlib>

#include "device/launcher.h"

// A desktop has no launcher to return to: the player simply ends.
void run_launcher() { exit(0); }
