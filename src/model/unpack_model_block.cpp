#include "model/unpack_model_block.h"

#include "image/deflate.h"

UnpackedBytes UnpackModelBlock(const uint8_t* packed, uint32_t packedSize, uint32_t unpackedSize) {
    // The decoder is given the packed size and reads nothing past it, so the
    // packed bytes are decoded where they lie in the file.
    const PackedBlock block{DELTA_NONE, packedSize, unpackedSize, packed};
    return UnpackedBytes(UnpackBlock(&block));
}
