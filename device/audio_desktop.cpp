// A desktop without a sound card: ALSA prints a line for every card and plug-in it tries while
// SDL looks for a device, before the player's own one-line notice. Those lines are kept off the
// terminal during the opening only; anything ALSA says while playing still shows.
#include <SDL/SDL_mixer.h>
#include <dlfcn.h>

#include "device/audio.h"

namespace {
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// 2048 frames (46 ms at 44.1 kHz): a desktop sound server is fed a quarter as often as with the
// console's 512, so the audio thread wakes about 21 times a second instead of 86, and each
// wake-up costs more than the mixing it does; pause and volume still answer within a blink.
constexpr int DEVICE_BUFFER_FRAMES = 2048;
}  // namespace

int open_mixer(int frequency, uint16_t format, int channels) {
    // Only an ALSA that SDL already loaded is quietened; without one there is nothing to say.
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    auto set_handler = alsa ? reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler")) : nullptr;
    if (set_handler) set_handler(ignore_alsa_error);
    int result = Mix_OpenAudio(frequency, format, channels, DEVICE_BUFFER_FRAMES);
    // A null handler is ALSA's own, which prints.
    if (set_handler) set_handler(nullptr);
    if (alsa) dlclose(alsa);
    return result;
}
