/*
 * Reads and writes the chip's clock and LCD registers through the pointer register_window gives,
 * which a test can redirect to plain memory. Without a window the setters change nothing and the
 * LCD counts as lit.
 */
#include "device/registers.h"

#include "core/state.h"
#include "device/display.h"

namespace {
volatile uint8_t* stand_in = nullptr;

volatile uint16_t& reg16(volatile uint8_t* w, uint32_t offset) {
    return *reinterpret_cast<volatile uint16_t*>(w + offset);
}
volatile uint32_t& reg32(volatile uint8_t* w, uint32_t offset) {
    return *reinterpret_cast<volatile uint32_t*>(w + offset);
}

void lcd_busy_delay() {
    // The volatile counter keeps the empty loop from being optimised away.
    for (volatile int i = 0; i < 100000; ++i) {
    }
}

void set_lcd_bit(bool on) {
    lcd_busy_delay();
    volatile uint8_t* w = register_window();
    if (!w) return;
    uint16_t v = reg16(w, REG_LCD);
    reg16(w, REG_LCD) = on ? (v | LCD_ENABLE_BIT) : (v & ~LCD_ENABLE_BIT);
    state.lcd_is_off = on ? 0 : 1;
    // Comes after the register write, since the desktop's redraw reads the bit back through
    // lcd_enabled.
    display_lcd_changed();
}
}  // namespace

void use_register_memory(volatile uint8_t* memory) { stand_in = memory; }
volatile uint8_t* register_memory_in_use() { return stand_in; }

uint16_t pll_value(int mhz) {
    // 140 MHz gives m = 56 and the setting 0x3004; below 20 MHz, m - 8 would wrap.
    uint32_t m = (static_cast<uint32_t>(mhz) * 3000000u) / 7372800u;
    return static_cast<uint16_t>(((m - 8) << 8) | 4);
}

int cpu_speed_mhz(int cpu_speed) {
    switch (cpu_speed) {
        case 2: return 120;  // labelled "130Mhz", but the clock set is 120
        case 3: return 115;
        case 4: return 100;
        case 5: return 150;
        default: return 140;
    }
}

void set_cpu_clock(int mhz) {
    volatile uint8_t* w = register_window();
    if (!w) return;
    uint16_t value = pll_value(mhz);
    // Read before the PLL write and put back only once the status bit has cleared.
    uint32_t saved = reg32(w, REG_SAVED);
    reg16(w, REG_PLL) = value;
    while (reg16(w, REG_PLL_STATUS) & 1) {
    }
    reg32(w, REG_SAVED) = saved;
}

void switch_lcd_off() { set_lcd_bit(false); }
void switch_lcd_on() { set_lcd_bit(true); }

bool lcd_enabled() {
    volatile uint8_t* w = register_window();
    return !w || (reg16(w, REG_LCD) & LCD_ENABLE_BIT);
}
