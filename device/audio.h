// The audio device's opening, where the platforms differ in what the audio library prints.
#pragma once

#include <cstdint>

// Opens SDL_mixer's output: Mix_OpenAudio's arguments and result.
int open_mixer(int frequency, uint16_t format, int channels, int chunk_size);
