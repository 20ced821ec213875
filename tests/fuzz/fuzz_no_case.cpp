// Case-insensitive substring search on arbitrary text and key.
#include "tests/fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::no_case(data, size);
    return 0;
}
