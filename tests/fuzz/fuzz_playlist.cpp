// The playlist reader (and the rewrite of what it read whole) on arbitrary bytes.
#include "tests/fuzz/targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::remove_scratch_dir_at_exit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::playlist(data, size);
    return 0;
}
