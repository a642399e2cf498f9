// The chunked model file: the magic "QMR3Dv1.1", 28 ignored bytes, then two
// packed blocks, each behind its packed and unpacked size. Unpacked and joined
// they form the chunk stream, which g_byteStream holds while it is parsed.
#include <cstring>
#include <memory>

#include "model/little_endian.h"
#include "model/model_scene.h"
#include "model/unpack_model_block.h"

namespace {

constexpr char kMagic[] = "QMR3Dv1.1";
constexpr size_t kMagicSize = 9;
constexpr size_t kFirstBlockAt = kMagicSize + 4 + 24;

struct Block {
    uint32_t packedSize = 0;
    uint32_t unpackedSize = 0;
    UnpackedBytes bytes;
};

}  // namespace

bool ModelScene::LoadChunkedBytes(const uint8_t* data, size_t size) {
    if (data == nullptr || size < kMagicSize || std::memcmp(data, kMagic, kMagicSize) != 0)
        return false;
    size_t at = kFirstBlockAt;
    Block blocks[2];
    uint64_t streamSize = 0;
    for (Block& block : blocks) {
        if (at > size || size - at < 8) return false;
        block.packedSize = uint32_t(ReadLE32(data + at));
        block.unpackedSize = uint32_t(ReadLE32(data + at + 4));
        at += 8;
        // Unpacked bytes with nothing packed to fill them: the stream would hold
        // bytes that were never written.
        if (block.packedSize == 0 && block.unpackedSize != 0) return false;
        // A block with an unpacked size of 0 is not there: its packed bytes are
        // not read, and the next sizes follow at once.
        if (block.packedSize == 0 || block.unpackedSize == 0) continue;
        if (block.packedSize > size - at) return false;
        streamSize += block.unpackedSize;
        if (streamSize > kMaxChunkStreamBytes) return false;
        block.bytes = UnpackModelBlock(data + at, block.packedSize, block.unpackedSize);
        if (!block.bytes) return false;
        at += block.packedSize;
    }

    std::unique_ptr<uint8_t[]> joined(new uint8_t[streamSize > 0 ? streamSize : 1]);
    uint32_t offset = 0;
    for (Block& block : blocks) {
        if (!block.bytes) continue;
        std::memcpy(joined.get() + offset, block.bytes.get(), block.unpackedSize);
        offset += block.unpackedSize;
        block.bytes.reset();
    }
    g_byteStream = ByteStream(joined.get(), uint32_t(streamSize));
    const bool ok = ParseChunkStream(g_byteStream);
    g_byteStream = ByteStream();
    return ok;
}
