// The table-driven loop of a Huffman block and its match copy.
#include "image/deflate_fast.h"

#include <bit>
#include <cstring>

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

void CopyMatch(uint8_t* to, uint32_t distance, uint32_t length) {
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
    const uint8_t* const lastLoad = input.bytes + input.length - 8;
    const uint8_t* next = input.bytes + cursor->pos / 8;
    // Bits [0, count) of `bits` are the stream's next bits; any bits above them
    // are the stream's bits too (or zero), so loading over them changes nothing.
    uint64_t bits = Load64(next) >> (cursor->pos % 8);
    uint32_t count = 56 - uint32_t(cursor->pos % 8);
    next += 7;
    uint32_t out = cursor->out;
    auto position = [&] { return uint64_t(next - input.bytes) * 8 - count; };
    auto consume = [&](uint32_t n) {
        bits >>= n;
        count -= n;
    };

    FastEnd end = FastEnd::EDGE;
    // Each pass uses at most 15 + 5 bits for a length and 15 + 13 for a distance,
    // within the 56 a refill leaves.
    while (next <= lastLoad && limit - out >= kMaxMatch) {
        bits |= Load64(next) << count;
        next += (63 - count) >> 3;
        count |= 56;

        uint32_t entry = LiteralEntry(bits);
        if (entry & kEntryLiteral) {
            // Up to three literals per refill (15 bits each at most); anything else
            // is looked up again after the next refill.
            output[out++] = uint8_t(EntrySymbol(entry));
            consume(EntryBits(entry));
            entry = LiteralEntry(bits);
            if (!(entry & kEntryLiteral)) continue;
            output[out++] = uint8_t(EntrySymbol(entry));
            consume(EntryBits(entry));
            entry = LiteralEntry(bits);
            if (!(entry & kEntryLiteral)) continue;
            output[out++] = uint8_t(EntrySymbol(entry));
            consume(EntryBits(entry));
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
        if ((distanceEntry & kEntryNone) || distance > out) {
            cursor->stopBit = position() - lengthBits;
            end = FastEnd::CORRUPT;
            break;
        }
        consume(distanceBits);
        CopyMatch(output + out, distance, length);
        out += length;
    }
    cursor->pos = position();
    if (end == FastEnd::CORRUPT) cursor->pos = cursor->stopBit;
    cursor->out = out;
    return end;
}
