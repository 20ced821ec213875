// Button input: presses as joystick button numbers, and the raw word of held buttons.
#pragma once
#include <cstdint>

enum class InputKind { NONE, PRESS, QUIT };
struct InputEvent {
    InputKind kind;
    int button;  // joystick button number, for PRESS
};

// Opens the button device for the raw word (sets state.gpio_fd; -1 where there is none).
void open_button_device();
// Takes the next pending event. Presses come as joystick button numbers; a closed window,
// Ctrl-C or SIGTERM comes as QUIT; every other event is consumed and ignored. NONE: queue empty.
InputEvent poll_input();
// Reads the raw button word into *word; false (word untouched) when it cannot be read.
bool read_button_word(uint32_t* word);

// The raw-word bit of a joystick button number (the L/R and X/Y pairs are crossed), 0 for none.
uint32_t raw_bit_for_button(int button);
// Desktop keyboard map: the joystick button number of an SDL key, or -1.
int button_for_key(int sdl_key);
// Desktop: whether a mapped key is down now (the loop keeps its pace for the held word).
bool key_held();
// How long a direction key must be down before the desktop word reports it held.
constexpr uint32_t HOLD_DELAY_MS = 250;

// Tests: make read_button_word return `word` until cleared.
void inject_button_word(uint32_t word);
void clear_injected_button_word();
// For the platform back ends: the injected word, when a test has set one.
bool take_injected_word(uint32_t* word);
