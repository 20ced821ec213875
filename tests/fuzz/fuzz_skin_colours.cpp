// Skin sheets from arbitrary files: loading, the colour samples and the copies from the sheet.
#include <SDL/SDL.h>

#include <cstdlib>

#include "tests/fuzz/targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::remove_scratch_dir_at_exit();
    state.screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    if (!state.screen) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::skin_colours(data, size);
    return 0;
}
