// Desktop stand-in for the register window: plain memory, no /dev/mem. The LCD starts enabled.
#include "device/registers.h"

namespace {
alignas(8) uint8_t window_memory[REGISTER_WINDOW_SIZE];
bool prepared = false;
}  // namespace

volatile uint8_t* register_window() {
    if (volatile uint8_t* memory = register_memory_in_use()) return memory;
    if (!prepared) {
        prepared = true;
        *reinterpret_cast<uint16_t*>(window_memory + REG_LCD) = LCD_ENABLE_BIT;
    }
    return window_memory;
}
