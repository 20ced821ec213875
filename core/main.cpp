/*
 * Settles the arguments before any start-up, then enters the endless player loop.
 */
#include "core/command_line.h"
#include "core/main_loop.h"
#include "core/startup.h"

int main(int argc, char** argv) {
    int status = read_command_line(argc, argv);
    if (status >= 0) return status;
    if (!start_program()) return 1;
    main_loop();
}
