// The engine's DEFLATE decoder (raw streams as RFC 1951 defines them, and zlib
// streams with their two-byte header skipped) and the block unpacker that the
// chunked model reader uses.
//
// The decoder works on whole buffers: the compressed input lies in memory, the
// output goes into a buffer the caller owns, and `g_inflateLimit` says how many
// output bytes may be written. There is no checksum. Decoder state lives in
// module-level storage, so one decode runs at a time; the decoder allocates
// nothing on the heap.
//
// The input is untrusted: bits past its end read as zero, and decoding stops with
// a truncation status as soon as a consumed bit lies past the end. Streams that
// break the format stop with a corrupt status. Either way the output position
// reached is returned and nothing at or above the limit is written.
#pragma once

#include <cstdint>

// No DEFLATE stream yields more than 258 bytes for two bits (a length code and a
// distance code of one bit each), so 1032 bytes per compressed byte. Readers
// refuse a declared size beyond kMaxExpansion * (compressed + 1) before decoding.
inline constexpr uint64_t kMaxExpansion = 1032;

// Output positions at or above this limit are never written. The caller sets it
// immediately before each decode (an absolute position in the output buffer).
extern uint32_t g_inflateLimit;

// Why a decode stopped.
enum InflateStatus : uint32_t {
    INFLATE_DONE = 0,       // the final block ended
    INFLATE_LIMIT = 1,      // the output reached the limit (or the buffer's end)
    INFLATE_TRUNCATED = 2,  // the stream needs bits past the end of the input
    INFLATE_CORRUPT = 3,    // the stream breaks the format
};

// Where and why a decode stopped: the bit position (from the first input bit) of
// the item that stopped it, or of the first bit not consumed.
struct InflateReport {
    InflateStatus status = INFLATE_DONE;
    uint64_t stopBit = 0;
};

// Decodes the raw DEFLATE stream input[0 .. inputLength) into output, starting at
// output[startPos], bounded by g_inflateLimit clamped to outputSize. Returns the
// output position after the last byte written. The report is optional.
uint32_t Inflate(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t outputSize,
                 uint32_t startPos, InflateReport* report = nullptr);

// Inflate on the stream that begins two bytes into input (the zlib header is
// skipped unread; the Adler-32 trailer is not read). Fewer than two bytes are a
// truncated stream.
uint32_t InflateZlib(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                     uint32_t outputSize, uint32_t startPos, InflateReport* report = nullptr);

// Byte-delta filters of a packed block (the stored mode number).
enum DeltaMode : uint32_t {
    DELTA_NONE = 0,      // bytes as decoded
    DELTA_PLANES16 = 1,  // low-byte plane then high-byte plane, interleaved, then stride 2
    DELTA_STRIDE1 = 2,   // each byte adds the one before
    DELTA_STRIDE4 = 3,   // each byte adds the one four before
    DELTA_STRIDE3 = 4,   // each byte adds the one three before
};

// A compressed block: raw DEFLATE bytes (no zlib header) and what they unpack to.
struct PackedBlock {
    uint32_t filterMode;    // a DeltaMode
    uint32_t packedSize;    // bytes at packedData
    uint32_t unpackedSize;  // bytes that decoding must yield
    const uint8_t* packedData;
};

// Decodes and unfilters a block into a new heap buffer of its unpacked size, which
// the caller releases with free(). Returns null when the block is refused (a size
// that its packed bytes cannot produce, an unknown mode), when an allocation
// fails, or when the stream is short or corrupt. An unpacked size of 0 gives an
// empty (non-null) buffer without decoding.
uint8_t* UnpackBlock(const PackedBlock* block);
