// The console's register window: physical memory at 0xC0000000 through /dev/mem, mapped once.
#include "device/registers_console.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

volatile uint8_t* map_register_window(const char* device) {
    int fd = open(device, O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* p = mmap(nullptr, REGISTER_WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, REGISTER_WINDOW_BASE);
    close(fd);  // the mapping stays valid without the descriptor
    return p == MAP_FAILED ? nullptr : static_cast<volatile uint8_t*>(p);
}

volatile uint8_t* register_window() {
    if (volatile uint8_t* memory = register_memory_in_use()) return memory;
    static volatile uint8_t* window = map_register_window("/dev/mem");
    return window;
}
