// A desktop without a sound card: ALSA prints a line for every card and plug-in it tries while
// SDL looks for a device, before the player's own one-line notice. Those lines are kept off the
// terminal during the opening only; anything ALSA says while playing still shows.
#include <SDL/SDL_mixer.h>
#include <dlfcn.h>

#include "device/audio.h"

namespace {
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// 4096 frames (93 ms at 44.1 kHz) where the console takes 512: the audio thread wakes about 11
// times a second instead of 86, and on a desktop each wake-up costs more than the mixing it
// does. Pause and volume are heard within about a tenth of a second, as with other desktop
// players.
constexpr int DEVICE_BUFFER_FRAMES = 4096;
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
