// The picture decoders (JPEG scaled by libjpeg, PNG reduced while read) on arbitrary bytes.
#include "tests/fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::picture(data, size);
    return 0;
}
