// The tag readers (ID3v2, FLAC and Ogg Vorbis comments, embedded pictures) on arbitrary bytes.
#include <cstdlib>

#include "tests/fuzz/targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::remove_scratch_dir_at_exit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::tags(data, size);
    return 0;
}
