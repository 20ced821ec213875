// The whole track start on a file holding arbitrary bytes: the decoder's facts, tag, panel.
#include <cstdlib>

#include "tests/fuzz/targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("VESPERON_SCALE", "1", 1);
    fuzz::remove_scratch_dir_at_exit();
    fuzz::inside(fuzz::scratch_dir(), [] {
        if (!start_program() || !load_skin(builtin_skin_path())) abort();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::track_file(data, size);
    return 0;
}
