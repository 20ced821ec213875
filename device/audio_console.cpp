// The console's own sound chip is always there.
#include <SDL/SDL_mixer.h>

#include "device/audio.h"

// 512 frames: the chip's short buffer keeps pause and volume immediate.
int open_mixer(int frequency, uint16_t format, int channels) {
    return Mix_OpenAudio(frequency, format, channels, 512);
}
