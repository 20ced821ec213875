#include "core/main_loop.h"
#include "core/startup.h"

int main() {
    if (!start_program()) return 1;
    main_loop();
}
