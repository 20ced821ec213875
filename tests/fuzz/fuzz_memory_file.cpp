// The memory-file reader on arbitrary bytes, with the ok marker present.
#include "tests/fuzz/targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::remove_scratch_dir_at_exit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memory_file(data, size);
    return 0;
}
