// Fuzzes the decoder on raw DEFLATE streams, checked against zlib.
#include "fuzz_inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckInflateAgainstZlib(data, size, false);
    return 0;
}
