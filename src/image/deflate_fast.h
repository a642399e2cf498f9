// The fast path of a Huffman block: symbols decoded through the lookup tables
// from a bit buffer refilled a whole word at a time, and matches copied in wide
// steps. It runs only while the input holds a whole word past the buffer and the
// output has room for the longest match, so no bit it reads lies past the end of
// the input and no match is cut by the limit; the decoder's careful loop takes
// over near either end. Where it stops, it stops with the careful loop's result.
#pragma once

#include <cstdint>

#include "image/deflate_codes.h"

enum class FastEnd {
    EDGE,       // near the end of the input or the output limit: the careful loop goes on
    BLOCK_END,  // the end-of-block symbol was consumed
    CORRUPT,    // a code that matches nothing, or a distance before the output's start
};

// Where the block stands: the bit position in the input and the output position.
// On CORRUPT, stopBit is where the failing item began.
struct FastCursor {
    uint64_t pos;
    uint32_t out;
    uint64_t stopBit;
};

// Decodes the current block by g_literalTable and g_distanceTable into output,
// below limit.
FastEnd DecodeBlockFast(const BitInput& input, uint8_t* output, uint32_t limit, FastCursor* cursor);
