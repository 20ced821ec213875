// Desktop stand-in for the console's buttons: the keyboard gives presses and the held word.
#include <SDL/SDL.h>

#include "core/state.h"
#include "device/buttons.h"
#include "device/clock.h"

namespace {
// Indexes are button numbers 0 to 18, enough for the highest one button_for_key returns, 17.
constexpr int BUTTON_SLOTS = 19;
bool down[BUTTON_SLOTS];
// Time of the first key-down in ms, meaningful only while the matching down entry is true.
uint32_t down_since[BUTTON_SLOTS];

bool is_direction(int button) {
    return button == BUTTON_UP || button == BUTTON_DOWN || button == BUTTON_LEFT || button == BUTTON_RIGHT;
}
}  // namespace

int button_for_key(int key) {
    switch (key) {
        case SDLK_UP: return BUTTON_UP;
        case SDLK_DOWN: return BUTTON_DOWN;
        case SDLK_LEFT: return BUTTON_LEFT;
        case SDLK_RIGHT: return BUTTON_RIGHT;
        case SDLK_a: return BUTTON_A;
        case SDLK_b: return BUTTON_B;
        case SDLK_x: return BUTTON_X;
        case SDLK_y: return BUTTON_Y;
        case SDLK_l: return BUTTON_L;
        case SDLK_r: return BUTTON_R;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return BUTTON_START;
        case SDLK_TAB: return BUTTON_SELECT;
        // SDL reports the unshifted key, so plus on a US layout arrives as equals.
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS: return BUTTON_VOL_UP;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: return BUTTON_VOL_DOWN;
        default: return -1;
    }
}

// There is no device to open: the held word is built from down, which poll_input keeps current.
void open_button_device() { state.gpio_fd = -1; }

bool key_held() {
    for (bool d : down)
        if (d) return true;
    return false;
}

InputEvent poll_input() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: return {InputKind::QUIT, 0};
            case SDL_JOYBUTTONDOWN: return {InputKind::PRESS, e.jbutton.button};
            case SDL_KEYDOWN: {
                int b = button_for_key(e.key.keysym.sym);
                if (b < 0) break;
                // A repeated key-down for a key already held keeps the first time; restarting it
                // would put off the hold delay again and again.
                if (!down[b]) down_since[b] = now_ms();
                down[b] = true;
                return {InputKind::PRESS, b};
            }
            case SDL_KEYUP: {
                int b = button_for_key(e.key.keysym.sym);
                // A release only updates the held state. The break leaves the switch, not the
                // loop, so polling goes on to the next event.
                if (b >= 0) down[b] = false;
                break;
            }
            default: break;
        }
    }
    return {InputKind::NONE, 0};
}

bool read_button_word(uint32_t* word) {
    if (take_injected_word(word)) return true;
    // One time is read for the whole pass. The unsigned subtraction below stays right when the
    // millisecond clock wraps to 0.
    uint32_t w = 0, now = now_ms();
    for (int b = 0; b < BUTTON_SLOTS; ++b) {
        if (!down[b]) continue;
        // A direction pressed at 1000 is left out at 1249 and included from 1250, so a short tap
        // gives its press without also counting as held. Other buttons show at once.
        if (is_direction(b) && now - down_since[b] < HOLD_DELAY_MS) continue;
        w |= raw_bit_for_button(b);
    }
    *word = w;
    return true;
}
