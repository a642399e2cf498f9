// Fuzzes the block unpacker. The input is one mode byte, a four-byte unpacked
// size (little-endian, cut to 64 KiB, which keeps runs fast) and the packed bytes. Where the
// unpacker succeeds, zlib must decode the same packed bytes to at least that size, and the result
// must be zlib's bytes with the mode's delta undone.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/deflate.h"

namespace {

void UndoDelta(uint32_t mode, std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    size_t stride = 0;
    switch (mode) {
        case DELTA_PLANES16: {
            std::vector<uint8_t> planes(bytes);
            for (size_t i = 0; i < n / 2; ++i) {
                planes[2 * i] = bytes[i];
                planes[2 * i + 1] = bytes[n / 2 + i];
            }
            bytes = planes;
            stride = 2;
            break;
        }
        case DELTA_STRIDE1:
            stride = 1;
            break;
        case DELTA_STRIDE4:
            stride = 4;
            break;
        case DELTA_STRIDE3:
            stride = 3;
            break;
        default:
            return;
    }
    for (size_t i = stride; i < n; ++i) bytes[i] = uint8_t(bytes[i] + bytes[i - stride]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1u << 20)) return 0;
    const uint32_t mode = data[0] % 6;  // 5 is an unknown mode
    uint32_t unpacked;
    std::memcpy(&unpacked, data + 1, 4);
    unpacked &= (1u << 16) - 1;
    const std::vector<uint8_t> packed(data + 5, data + size);
    const PackedBlock block{mode, uint32_t(packed.size()), unpacked, packed.data()};
    uint8_t* result = UnpackBlock(&block);
    if (unpacked == 0 && mode < 5) {
        if (result == nullptr) std::abort();
        std::free(result);
        return 0;
    }

    std::vector<uint8_t> reference(unpacked);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = reference.data();
    z.avail_out = unpacked;
    const int ret = inflate(&z, Z_FINISH);
    const bool zlibWhole = z.total_out == unpacked && (ret == Z_STREAM_END || ret == Z_BUF_ERROR);
    inflateEnd(&z);

    if (mode >= 5) {
        if (result != nullptr) std::abort();
        return 0;
    }
    if (zlibWhole && result == nullptr) std::abort();
    if (result != nullptr && zlibWhole) {
        UndoDelta(mode, reference);
        if (std::memcmp(result, reference.data(), unpacked) != 0) std::abort();
    }
    std::free(result);
    return 0;
}
