/*
 * Translates button numbers to raw-word bits and keeps the injected word, which read_button_word
 * consults before real input.
 */
#include "core/state.h"
#include "device/buttons.h"

namespace {
bool injected = false;
uint32_t injected_word = 0;
}  // namespace

uint32_t raw_bit_for_button(int button) {
    switch (button) {
        case BUTTON_R: return RAW_R;
        case BUTTON_L: return RAW_L;
        case BUTTON_Y: return RAW_Y;
        case BUTTON_X: return RAW_X;
        // The range keeps the shift defined; the crossed pairs were handled above, so 10 yields
        // bit 11.
        default: return (button >= 0 && button <= 18) ? (1u << button) : 0;
    }
}

void inject_button_word(uint32_t word) {
    injected = true;
    injected_word = word;
}

void clear_injected_button_word() { injected = false; }

bool take_injected_word(uint32_t* word) {
    if (!injected) return false;
    *word = injected_word;
    return true;
}
