// The audio device's opening, where the platforms differ in the device buffer and in what the
// audio library prints.
#pragma once

#include <cstdint>

// Opens SDL_mixer's output with the platform's device buffer: Mix_OpenAudio's other arguments
// and its result.
int open_mixer(int frequency, uint16_t format, int channels);
