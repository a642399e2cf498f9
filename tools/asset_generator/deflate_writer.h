// A small DEFLATE compressor (RFC 1951) and its zlib wrapping (RFC 1950).
//
// Matches come from a greedy search over hash chains of three-byte prefixes; each
// run of input becomes a block with the fixed Huffman codes, or a stored block when
// that is shorter. The output depends only on the input bytes.
#pragma once

#include "byte_buffer.h"

namespace assets {

// Raw DEFLATE data without header or trailer; the last block carries BFINAL.
ByteBuffer DeflateRaw(const ByteBuffer& input);

// A zlib stream: the two header bytes (32K window, no dictionary), the raw
// DEFLATE data and the big-endian Adler-32 of the input.
ByteBuffer ZlibCompress(const ByteBuffer& input);

}  // namespace assets
