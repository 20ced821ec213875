// The console's buttons: SDL's joystick driver delivers presses, /dev/GPIO the held word.
#include <SDL/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/state.h"
#include "device/buttons.h"

int button_for_key(int) { return -1; }

void open_button_device() { state.gpio_fd = open("/dev/GPIO", O_RDWR | O_NONBLOCK); }

InputEvent poll_input() {
    SDL_Event e;
    // Other events are dropped on the way to a press. One call returns at most one event, so
    // draining the queue takes calls until NONE.
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) return {InputKind::QUIT, 0};
        if (e.type == SDL_JOYBUTTONDOWN) return {InputKind::PRESS, e.jbutton.button};
    }
    return {InputKind::NONE, 0};
}

bool read_button_word(uint32_t* word) {
    if (take_injected_word(word)) return true;
    uint32_t w;
    // A short read counts as failure; reading into w keeps *word unchanged then.
    if (state.gpio_fd < 0 || read(state.gpio_fd, &w, 4) != 4) return false;
    *word = w;
    return true;
}
