// Sort key of arbitrary names and the sort of a list of them.
#include "tests/fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::sort(data, size);
    return 0;
}
