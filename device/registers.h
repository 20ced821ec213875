// The chip's register window: CPU clock PLL and LCD enable bit.
#pragma once
#include <cstdint>

constexpr uint32_t REGISTER_WINDOW_BASE = 0xC0000000u;
constexpr uint32_t REGISTER_WINDOW_SIZE = 0x10000u;
constexpr uint32_t REG_SAVED = 0x0808;      // 32 bits, saved and written back around a clock change
constexpr uint32_t REG_PLL_STATUS = 0x0902; // 16 bits, bit 0 set while the change is in progress
constexpr uint32_t REG_PLL = 0x0910;        // 16 bits, the PLL setting
constexpr uint32_t REG_LCD = 0x106E;        // 16 bits, bit 2 enables the LCD
constexpr uint16_t LCD_ENABLE_BIT = 4;

// The PLL setting for a clock of `mhz` MHz.
uint16_t pll_value(int mhz);
// The clock set for a cpu_speed setting (0..5).
int cpu_speed_mhz(int cpu_speed);

void set_cpu_clock(int mhz);
void switch_lcd_off();
void switch_lcd_on();
// True while the LCD enable bit is set (a dark LCD shows nothing).
bool lcd_enabled();

// The window, mapped once and kept; null when it cannot be had. Provided by the platform.
volatile uint8_t* register_window();

// Tests: from now on register_window returns `memory` (REGISTER_WINDOW_SIZE bytes standing in for
// the window) instead of the platform's own; null gives the platform's back.
void use_register_memory(volatile uint8_t* memory);
// For the platform back ends: the memory a test has put in place of the window, or null.
volatile uint8_t* register_memory_in_use();
