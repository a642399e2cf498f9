// Chunk streams of the chunked model format, parsed straight from memory. The
// first byte chooses plain or welded normals; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // An exact-size copy, so that any read past the stream is caught.
    std::vector<uint8_t> stream(data + 1, data + size);
    ModelScene scene;
    scene.weldNormals = data[0] & 1;
    ByteStream bytes(stream.data(), uint32_t(stream.size()));
    scene.ParseChunkStream(bytes);
    return 0;
}
