// The console's register window: physical memory at 0xC0000000 through /dev/mem, mapped once.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "device/registers.h"

volatile uint8_t* register_window() {
    static volatile uint8_t* window = nullptr;
    static bool tried = false;
    if (tried) return window;
    tried = true;
    int fd = open("/dev/mem", O_RDWR);
    if (fd < 0) return nullptr;
    void* p = mmap(nullptr, REGISTER_WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, REGISTER_WINDOW_BASE);
    close(fd);  // the mapping stays valid without the descriptor
    if (p != MAP_FAILED) window = static_cast<volatile uint8_t*>(p);
    return window;
}
