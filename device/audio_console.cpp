// The console's own sound chip is always there.
#include <SDL/SDL_mixer.h>

#include "device/audio.h"

int open_mixer(int frequency, uint16_t format, int channels, int chunk_size) {
    return Mix_OpenAudio(frequency, format, channels, chunk_size);
}
