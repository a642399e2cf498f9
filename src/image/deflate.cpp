// The DEFLATE block loop: stored, fixed-code and dynamic-code blocks, decoded
// into the caller's buffer up to the output limit. A Huffman block runs through
// the lookup tables while far from the ends of its input and output, and the
// tree walk finishes it, item by item with every check.
#include "image/deflate.h"

#include <cstring>

#include "image/deflate_codes.h"
#include "image/deflate_fast.h"
#include "image/deflate_tables.h"

uint32_t g_inflateLimit = 0;
bool g_inflateByWalk = false;

namespace {

// The order in which a dynamic header gives the code-length code lengths.
constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// The declared count of a dynamic header is at most 288 + 32 = 320, and its last
// run can write up to 138 entries from the entry before the count.
constexpr uint32_t kLengthListRoom = 496;

// How a block ended: normally, or with the status that stops the decode.
enum class BlockEnd { NEXT, STOP };

// One decode: the input, the output window and where both stand.
struct Decoder {
    BitInput input;
    uint64_t endBit;
    uint8_t* output;
    uint32_t limit;
    uint64_t pos = 0;  // bit position in the input
    uint32_t out = 0;  // output position
    InflateStatus status = INFLATE_DONE;
    uint64_t stopBit = 0;
    // The lookup tables hold the fixed codes' (built by an earlier block of this
    // decode): they refer to no tree node, so every later fixed block can use them.
    bool tablesHoldFixedCodes = false;

    BlockEnd Stop(InflateStatus why, uint64_t at) {
        status = why;
        stopBit = at;
        return BlockEnd::STOP;
    }
    bool PastEnd(uint64_t bits) const { return pos + bits > endBit; }

    BlockEnd StoredBlock();
    BlockEnd DynamicHeader();
    BlockEnd HuffmanBlock(bool fixedCodes);
};

BlockEnd Decoder::StoredBlock() {
    const uint64_t q = (pos + 3 + 7) & ~uint64_t(7);
    if (q + 32 > endBit) return Stop(INFLATE_TRUNCATED, pos);
    const uint32_t byte = uint32_t(q / 8);
    // NLEN (the next two bytes) is not compared with LEN.
    const uint32_t length = uint32_t(input.bytes[byte]) | uint32_t(input.bytes[byte + 1]) << 8;
    const uint32_t source = byte + 4;
    const uint32_t available = input.length - source;
    const uint32_t room = limit - out;
    uint32_t count = length;
    if (count > room) count = room;
    if (count > available) count = available;
    std::memcpy(output + out, input.bytes + source, count);
    out += count;
    if (count < length) {
        const uint64_t at = uint64_t(source + count) * 8;
        return Stop(count == room ? INFLATE_LIMIT : INFLATE_TRUNCATED, at);
    }
    pos = q + 32 + uint64_t(length) * 8;
    return BlockEnd::NEXT;
}

BlockEnd Decoder::DynamicHeader() {
    const uint64_t header = pos;
    if (PastEnd(17)) return Stop(INFLATE_TRUNCATED, header);
    const uint32_t hlit = PeekBits(input, pos + 3, 5);
    const uint32_t hdist = PeekBits(input, pos + 8, 5);
    const uint32_t hclen = PeekBits(input, pos + 13, 4);
    pos += 17;
    if (PastEnd(3 * (hclen + 4))) return Stop(INFLATE_TRUNCATED, header);
    std::memset(g_codeLengthLengths, 0, sizeof g_codeLengthLengths);
    for (uint32_t i = 0; i < hclen + 4; ++i)
        g_codeLengthLengths[kCodeLengthOrder[i]] = PeekBits(input, pos + 3 * i, 3);
    pos += 3 * (hclen + 4);
    if (!BuildCodeLengthCodes()) return Stop(INFLATE_CORRUPT, header);
    if (!g_inflateByWalk) BuildCodeLengthTable();

    // Lengths 286, 287 and distance lengths 30, 31 may be declared; they are read
    // and stored but take no part in the codes.
    const uint32_t literalCount = hlit + 257;
    const uint32_t declared = literalCount + hdist + 1;
    uint32_t lengths[kLengthListRoom] = {};
    uint32_t count = 0;
    while (count < declared) {
        const uint32_t symbol = g_inflateByWalk ? DecodeCodeLengthSymbol(input, pos)
                                                : DecodeCodeLengthByTable(input, pos);
        if (PastEnd(g_stepBits)) return Stop(INFLATE_TRUNCATED, pos);
        if (symbol == kNoSymbol) return Stop(INFLATE_CORRUPT, pos);
        if (symbol < 16) {
            lengths[count++] = symbol;
            pos += g_stepBits;
            continue;
        }
        const uint32_t extraBits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
        if (PastEnd(g_stepBits + extraBits)) return Stop(INFLATE_TRUNCATED, pos);
        if (symbol == 16 && count == 0) return Stop(INFLATE_CORRUPT, pos);
        const uint32_t extra = PeekBits(input, pos + g_stepBits, extraBits);
        const uint32_t value = symbol == 16 ? lengths[count - 1] : 0;
        const uint32_t run = (symbol == 18 ? 11 : 3) + extra;
        // A run is not cut at the declared count; what lies past it is ignored.
        for (uint32_t i = 0; i < run; ++i) lengths[count++] = value;
        pos += g_stepBits + extraBits;
    }
    for (uint32_t s = 0; s < kLiteralRoom; ++s)
        g_literalLengths[s] = s < literalCount ? lengths[s] : 0;
    for (uint32_t s = 0; s < kDistanceRoom; ++s)
        g_distanceLengths[s] = s <= hdist ? lengths[literalCount + s] : 0;
    if (!BuildLiteralCodes() || !BuildDistanceCodes()) return Stop(INFLATE_CORRUPT, header);
    return BlockEnd::NEXT;
}

BlockEnd Decoder::HuffmanBlock(bool fixedCodes) {
    BuildHuffmanTrees();
    if (!g_inflateByWalk) {
        // The tables first, while far from both ends; the walk below finishes the block.
        if (!fixedCodes || !tablesHoldFixedCodes) {
            BuildLiteralTable();
            BuildDistanceTable();
        }
        tablesHoldFixedCodes = fixedCodes;
        FastCursor cursor{pos, out, 0};
        const FastEnd end = DecodeBlockFast(input, output, limit, &cursor);
        pos = cursor.pos;
        out = cursor.out;
        if (end == FastEnd::CORRUPT) return Stop(INFLATE_CORRUPT, cursor.stopBit);
        if (end == FastEnd::BLOCK_END) return BlockEnd::NEXT;
    }
    for (;;) {
        if (out >= limit) return Stop(INFLATE_LIMIT, pos);
        const uint32_t symbol = DecodeLength(input, pos);
        if (PastEnd(g_stepBits)) return Stop(INFLATE_TRUNCATED, pos);
        if (symbol == kNoSymbol) return Stop(INFLATE_CORRUPT, pos);
        if (symbol < 256) {
            output[out++] = uint8_t(symbol);
            pos += g_stepBits;
            continue;
        }
        if (symbol == 256) {
            pos += g_stepBits;
            return BlockEnd::NEXT;
        }
        const uint64_t match = pos;
        uint32_t length = g_stepMatchLength;
        pos += g_stepBits;
        const uint32_t distanceSymbol = DecodeDistance(input, pos);
        if (PastEnd(g_stepBits)) return Stop(INFLATE_TRUNCATED, match);
        if (distanceSymbol == kNoSymbol) return Stop(INFLATE_CORRUPT, match);
        const uint32_t distance = g_stepMatchDistance;
        if (distance > out) return Stop(INFLATE_CORRUPT, match);
        pos += g_stepBits;
        if (length > limit - out) length = limit - out;
        uint8_t* to = output + out;
        const uint8_t* from = to - distance;
        if (distance >= length && length > 16) {
            std::memcpy(to, from, length);
        } else {
            // Short or overlapping: a distance shorter than the length repeats
            // the bytes just written.
            for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
        }
        out += length;
    }
}

}  // namespace

uint32_t Inflate(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t outputSize,
                 uint32_t startPos, InflateReport* report) {
    Decoder d{BitInput{input, inputLength}, uint64_t(inputLength) * 8, output,
              g_inflateLimit < outputSize ? g_inflateLimit : outputSize};
    d.out = startPos;
    for (;;) {
        if (d.out >= d.limit) {
            d.Stop(INFLATE_LIMIT, d.pos);
            break;
        }
        if (d.PastEnd(3)) {
            d.Stop(INFLATE_TRUNCATED, d.pos);
            break;
        }
        const uint32_t final = ReadBit(d.input, d.pos);
        const uint32_t type = PeekBits(d.input, d.pos + 1, 2);
        BlockEnd end = BlockEnd::NEXT;
        if (type == 0) {
            end = d.StoredBlock();
        } else if (type == 1) {
            d.pos += 3;
            BuildFixedLiteralCodes();
            BuildFixedDistanceCodes();
            end = d.HuffmanBlock(true);
            ClearHuffmanTrees();
        } else if (type == 2) {
            end = d.DynamicHeader();
            if (end == BlockEnd::NEXT) {
                end = d.HuffmanBlock(false);
                ClearHuffmanTrees();
            }
        } else {
            // Reserved block type: the bytes already written stay.
            end = d.Stop(INFLATE_CORRUPT, d.pos);
        }
        if (end == BlockEnd::STOP) break;
        if (final) {
            d.Stop(INFLATE_DONE, d.pos);
            break;
        }
    }
    if (report) {
        report->status = d.status;
        report->stopBit = d.stopBit;
    }
    return d.out;
}

uint32_t InflateZlib(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                     uint32_t outputSize, uint32_t startPos, InflateReport* report) {
    if (inputLength < 2) {
        if (report) *report = InflateReport{INFLATE_TRUNCATED, uint64_t(inputLength) * 8};
        return startPos;
    }
    ResetTreePool();
    const uint32_t end = Inflate(input + 2, inputLength - 2, output, outputSize, startPos, report);
    ResetTreePool();
    if (report) report->stopBit += 16;  // counted from the first byte given
    return end;
}
