// The console's own mapping of the register window.
#pragma once
#include "device/registers.h"

// Maps REGISTER_WINDOW_SIZE bytes of `device` (physical memory: /dev/mem) from REGISTER_WINDOW_BASE,
// read-write and shared, leaving no descriptor open; null when it cannot be opened or mapped.
volatile uint8_t* map_register_window(const char* device);
