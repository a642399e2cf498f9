// Fuzzes the decoder on zlib streams (header skipped, checksum ignored), checked
// against zlib where zlib accepts the stream.
#include "fuzz_inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckInflateAgainstZlib(data, size, true);
    return 0;
}
