/*
 * Execs the menu from its own directory; any failure reaches exit.
 */
#include <unistd.h>

#include <cstdlib>

#include "device/launcher.h"

void run_launcher() {
    if (chdir("/usr/gp2x") == 0) execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
    exit(0);
}
