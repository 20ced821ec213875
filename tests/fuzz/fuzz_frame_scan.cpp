// Frame-header scan, ID3v2 size and ID3v1 read on arbitrary bytes.
#include "tests/fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::frame_scan(data, size);
    return 0;
}
