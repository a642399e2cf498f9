// The table-driven loop of a Huffman block and its match copy.
#include "image/deflate_fast.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/deflate_tables.h"

namespace {

// The longest match; the loop runs while the output has this much room.
constexpr uint32_t kMaxMatch = 258;

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

template <uint32_t N>
void CopyStep(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, N);
}

// Copies `length` bytes (3-258, at least N) from `distance` (at least N) bytes
// back, writing exactly to[0 .. length). A step of N bytes then reads only bytes
// already final, also where the source overlaps the destination; the last step
// may overlap the one before it.
template <uint32_t N>
void CopyInSteps(uint8_t* to, uint32_t distance, uint32_t length) {
    uint8_t* const end = to + length;
    while (uint32_t(end - to) > N) {
        CopyStep<N>(to, to - distance);
        to += N;
    }
    CopyStep<N>(end - N, end - N - distance);
}

#if defined(__SSE2__)
// A short match whose source lies wholly before it: 16 bytes are read from the
// source and from the destination and written back blended, so that only the
// match's bytes change. This stays below the limit: the fast path has room for
// the longest match past the output position.
void CopyShortMatch(uint8_t* to, const uint8_t* from, uint32_t length) {
    alignas(16) static constexpr uint8_t kMasks[32] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks + 16 - length));
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i present = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
    const __m128i blended =
        _mm_or_si128(_mm_and_si128(keep, source), _mm_andnot_si128(keep, present));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), blended);
}
#endif

void CopyMatch(uint8_t* to, uint32_t distance, uint32_t length) {
#if defined(__SSE2__)
    if (length <= 16 && distance >= length) {
        CopyShortMatch(to, to - distance, length);
        return;
    }
#endif
    const uint32_t reach = distance < length ? distance : length;
    if (reach >= 16) {
        CopyInSteps<16>(to, distance, length);
    } else if (reach >= 8) {
        CopyInSteps<8>(to, distance, length);
    } else if (reach >= 4) {
        CopyInSteps<4>(to, distance, length);
    } else if (distance == 1) {
        std::memset(to, to[-1], length);
    } else {
        CopyInSteps<2>(to, distance, length);
    }
}

}  // namespace

FastEnd DecodeBlockFast(const BitInput& input, uint8_t* output, uint32_t limit,
                        FastCursor* cursor) {
    // The buffer loads 8 bytes at `next`, and only while they lie inside the input.
    if (input.length < 8 || cursor->pos / 8 > input.length - 8) return FastEnd::EDGE;
    if (limit < kMaxMatch || cursor->out > limit - kMaxMatch) return FastEnd::EDGE;
    const uint8_t* const lastLoad = input.bytes + input.length - 8;
    const uint8_t* next = input.bytes + cursor->pos / 8;
    uint8_t* out = output + cursor->out;
    uint8_t* const lastMatchStart = output + (limit - kMaxMatch);

    // `count` bits of `bits` are taken from the bytes before `next`, which gives
    // the position; a refill loads 8 bytes over the bits above them, which hold
    // the same stream bits already (or zeros), so after it all 64 bits are the
    // stream's next bits, and a pass takes at most 15 + 5 bits for a length, 15
    // + 13 for its distance and 11 to look up the next symbol, or 3 x 15 + 11
    // for three literals.
    uint64_t bits = Load64(next) >> (cursor->pos % 8);
    uint32_t count = 56 - uint32_t(cursor->pos % 8);
    next += 7;
    auto position = [&] { return uint64_t(next - input.bytes) * 8 - count; };
    auto consume = [&](uint32_t n) {
        bits >>= n;
        count -= n;
    };
    constexpr uint64_t kLiteralMask = (1u << kLiteralTableBits) - 1;

    // The next symbol's entry is looked up as soon as the bits before it are
    // consumed; an entry that continues the walk is walked on after the refill.
    uint32_t entry = g_literalTable[bits & kLiteralMask];
    FastEnd end = FastEnd::EDGE;
    while (next <= lastLoad && out <= lastMatchStart) {
        bits |= Load64(next) << count;
        next += (63 - count) >> 3;
        count |= 56;
        if (entry & kEntryContinue) entry = ContinueLiteralEntry(entry, uint32_t(bits));

        if (entry & kEntryLiteral) {
            // Up to three literals a pass; the output has room for them.
            *out++ = uint8_t(EntrySymbol(entry));
            consume(EntryBits(entry));
            entry = g_literalTable[bits & kLiteralMask];
            if (entry & kEntryLiteral) {
                *out++ = uint8_t(EntrySymbol(entry));
                consume(EntryBits(entry));
                entry = g_literalTable[bits & kLiteralMask];
                if (entry & kEntryLiteral) {
                    *out++ = uint8_t(EntrySymbol(entry));
                    consume(EntryBits(entry));
                    entry = g_literalTable[bits & kLiteralMask];
                }
            }
            continue;
        }
        if (entry & kEntryEnd) {
            consume(EntryBits(entry));
            end = FastEnd::BLOCK_END;
            break;
        }
        if (entry & kEntryNone) {
            cursor->stopBit = position();
            end = FastEnd::CORRUPT;
            break;
        }
        const uint32_t lengthBits = EntryBits(entry);
        const uint32_t length = kLengthBase[EntrySymbol(entry) - 257] +
                                (uint32_t(bits & ((1u << lengthBits) - 1)) >> EntryCodeBits(entry));
        consume(lengthBits);

        const uint32_t distanceEntry = DistanceEntry(bits);
        const uint32_t distanceBits = EntryBits(distanceEntry);
        const uint32_t distance =
            kDistanceBase[EntrySymbol(distanceEntry)] +
            (uint32_t(bits & ((1u << distanceBits) - 1)) >> EntryCodeBits(distanceEntry));
        if ((distanceEntry & kEntryNone) || distance > uint32_t(out - output)) {
            cursor->stopBit = position() - lengthBits;
            end = FastEnd::CORRUPT;
            break;
        }
        consume(distanceBits);
        entry = g_literalTable[bits & kLiteralMask];
        CopyMatch(out, distance, length);
        out += length;
    }
    cursor->pos = position();
    if (end == FastEnd::CORRUPT) cursor->pos = cursor->stopBit;
    cursor->out = uint32_t(out - output);
    return end;
}
