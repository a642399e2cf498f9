/*
 * Turns bytes into a DEFLATE stream in two passes: Tokenize reduces the whole input to literals
 * and back-references, then DeflateRaw cuts the token list into blocks and writes each in the form
 * it estimates to be shorter. One BitWriter serves all blocks of a stream, since a block can begin
 * in the middle of a byte. Back-references may reach into earlier blocks, because a decoder keeps
 * its window from block to block.
 */
#include "deflate_writer.h"

#include <algorithm>
#include <array>

#include "checksums.h"

namespace assets {
namespace {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kWindowSize = 32768;
constexpr int kMaxChainSteps = 128;
constexpr int kHashBits = 15;
// Input covered by one block; a stored block holds at most 65535 bytes.
constexpr size_t kBlockInputBytes = 32768;

// Entry i belongs to symbol 257 + i and gives the shortest length it covers; the table below gives
// the number of extra bits that select within its range. Length 20 falls to entry 12 (base 19, 2
// extra bits), so symbol 269 is followed by the value 1.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// One literal (distance 0) or one back-reference.
struct Token {
    // A byte value when distance is 0, otherwise a match length from 3 to 258.
    uint16_t lengthOrLiteral;
    uint16_t distance;
};

// Writes bits least significant first, as DEFLATE packs them.
class BitWriter {
public:
    explicit BitWriter(ByteBuffer& out) : out_(out) {}

    void WriteBits(uint32_t value, int count) {
        // Fewer than 8 bits are pending between calls, so 32 more fit easily. The value must have
        // no bits set at or above count, or they would spill into what is written next.
        buffer_ |= uint64_t(value) << fill_;
        fill_ += count;
        while (fill_ >= 8) {
            out_.push_back(uint8_t(buffer_));
            buffer_ >>= 8;
            fill_ -= 8;
        }
    }

    // Huffman codes are defined most significant bit first.
    void WriteCode(uint32_t code, int length) {
        // WriteBits sends the lowest bit first, so the code is mirrored to make its top bit go out
        // first: 0x30 in 8 bits, 00110000, becomes 00001100.
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
        WriteBits(reversed, length);
    }

    void AlignToByte() {
        // Without this the last one to seven bits would stay in buffer_ and never reach the
        // output.
        if (fill_ > 0) WriteBits(0, 8 - fill_);
    }

private:
    ByteBuffer& out_;
    uint64_t buffer_ = 0;
    int fill_ = 0;
};

struct Code {
    uint32_t code;
    int length;
};

// Maps a symbol to its fixed code; the order of the tests matters, as each relies on the ones
// before it. The end-of-block symbol 256 gets seven zero bits, and symbol 144 gets 0x190 in nine.
Code FixedLiteralCode(int symbol) {
    if (symbol < 144) return {uint32_t(0x30 + symbol), 8};
    if (symbol < 256) return {uint32_t(0x190 + symbol - 144), 9};
    if (symbol < 280) return {uint32_t(symbol - 256), 7};
    return {uint32_t(0xC0 + symbol - 280), 8};
}

// Searches down from the top, so 258 finds its own entry without extra bits before the entry at
// 227 that could also reach it. The length must be at least 3 for the search to stop inside the
// table.
int LengthSymbolIndex(int length) {
    int index = 28;
    while (kLengthBase[index] > length) --index;
    return index;
}

int DistanceSymbol(int distance) {
    int symbol = 29;
    while (kDistanceBase[symbol] > distance) --symbol;
    return symbol;
}

// Reads three bytes, so callers check that pos + 2 is within the data. Different prefixes may
// share a hash; Tokenize compares the actual bytes, so a collision costs only time.
uint32_t HashAt(const ByteBuffer& data, size_t pos) {
    uint32_t v = uint32_t(data[pos]) << 16 | uint32_t(data[pos + 1]) << 8 | data[pos + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Greedy LZ77: at each position the longest match among the most recent chain
// entries is taken when it has at least three bytes, else a literal.
std::vector<Token> Tokenize(const ByteBuffer& data) {
    std::vector<Token> tokens;
    // head holds the newest position for each hash and previous links a position to the next older
    // one with the same hash; -1 ends a chain.
    std::vector<int32_t> head(size_t(1) << kHashBits, -1);
    std::vector<int32_t> previous(data.size(), -1);
    const size_t size = data.size();

    auto insert = [&](size_t pos) {
        if (pos + kMinMatch > size) return;
        uint32_t h = HashAt(data, pos);
        previous[pos] = head[h];
        head[h] = int32_t(pos);
    };

    size_t pos = 0;
    while (pos < size) {
        int bestLength = 0;
        int bestDistance = 0;
        if (pos + kMinMatch <= size) {
            const int maxLength = int(std::min<size_t>(kMaxMatch, size - pos));
            int32_t candidate = head[HashAt(data, pos)];
            for (int steps = 0; candidate >= 0 && steps < kMaxChainSteps; ++steps) {
                const int distance = int(pos) - candidate;
                // Chains run from newest to oldest, so distances only grow and every later
                // candidate would be too far as well.
                if (distance > kWindowSize) break;
                int length = 0;
                // The candidate may run on past pos, giving a match that overlaps itself: "aaaaaa"
                // becomes one literal and a match of length 5 at distance 1.
                while (length < maxLength && data[candidate + length] == data[pos + length])
                    ++length;
                // A tie keeps the earlier, nearer candidate, whose distance never needs more extra
                // bits.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                    if (length == maxLength) break;
                }
                candidate = previous[candidate];
            }
        }
        if (bestLength >= kMinMatch) {
            tokens.push_back({uint16_t(bestLength), uint16_t(bestDistance)});
            // Positions inside the match are entered too, so that later matches can start there.
            for (int i = 0; i < bestLength; ++i) insert(pos + i);
            pos += bestLength;
        } else {
            tokens.push_back({data[pos], 0});
            insert(pos);
            ++pos;
        }
    }
    return tokens;
}

size_t TokenInputBytes(const Token& token) {
    return token.distance == 0 ? 1 : token.lengthOrLiteral;
}

// Bits of the tokens under the fixed codes, without header and end-of-block code.
size_t FixedCodeBits(const Token* tokens, size_t count) {
    // This sum must follow the same choices as WriteFixedBlock, or DeflateRaw would compare wrong
    // sizes.
    size_t bits = 0;
    for (size_t i = 0; i < count; ++i) {
        const Token& t = tokens[i];
        if (t.distance == 0) {
            bits += FixedLiteralCode(t.lengthOrLiteral).length;
        } else {
            const int li = LengthSymbolIndex(t.lengthOrLiteral);
            bits += FixedLiteralCode(257 + li).length + kLengthExtra[li];
            bits += 5 + kDistanceExtra[DistanceSymbol(t.distance)];
        }
    }
    return bits;
}

void WriteFixedBlock(BitWriter& bits, const Token* tokens, size_t count, bool final) {
    bits.WriteBits(final ? 1 : 0, 1);
    bits.WriteBits(1, 2);
    for (size_t i = 0; i < count; ++i) {
        const Token& t = tokens[i];
        if (t.distance == 0) {
            const Code c = FixedLiteralCode(t.lengthOrLiteral);
            bits.WriteCode(c.code, c.length);
            continue;
        }
        const int li = LengthSymbolIndex(t.lengthOrLiteral);
        const Code c = FixedLiteralCode(257 + li);
        bits.WriteCode(c.code, c.length);
        // Extra bits are plain numbers and go lowest bit first, unlike the Huffman codes around
        // them.
        bits.WriteBits(t.lengthOrLiteral - kLengthBase[li], kLengthExtra[li]);
        const int ds = DistanceSymbol(t.distance);
        bits.WriteCode(uint32_t(ds), 5);
        bits.WriteBits(t.distance - kDistanceBase[ds], kDistanceExtra[ds]);
    }
    const Code end = FixedLiteralCode(256);
    bits.WriteCode(end.code, end.length);
}

void WriteStoredBlock(BitWriter& bits, const uint8_t* data, size_t size, bool final) {
    bits.WriteBits(final ? 1 : 0, 1);
    bits.WriteBits(0, 2);
    // The length fields of a stored block start on a byte boundary, after the three header bits.
    bits.AlignToByte();
    bits.WriteBits(uint32_t(size) & 0xFFFF, 16);
    bits.WriteBits(~uint32_t(size) & 0xFFFF, 16);
    for (size_t i = 0; i < size; ++i) bits.WriteBits(data[i], 8);
}

}  // namespace

ByteBuffer DeflateRaw(const ByteBuffer& input) {
    ByteBuffer out;
    BitWriter bits(out);
    const std::vector<Token> tokens = Tokenize(input);
    // The loop below writes nothing without tokens, yet a stream needs a final block; here it is
    // ten bits, padded to the bytes 03 00.
    if (tokens.empty()) {
        WriteFixedBlock(bits, nullptr, 0, true);
        bits.AlignToByte();
        return out;
    }

    size_t first = 0;
    size_t inputPos = 0;
    while (first < tokens.size()) {
        // Gather tokens until the block covers its share of input.
        size_t last = first;
        // The last token may overshoot the target, by at most 257 bytes, so covered stays within a
        // stored block's limit.
        size_t covered = 0;
        while (last < tokens.size() && covered < kBlockInputBytes)
            covered += TokenInputBytes(tokens[last++]);
        const bool final = last == tokens.size();
        // A stored block costs its header, up to 7 bits of padding and 32 bits of lengths.
        const size_t fixedBits = 3 + FixedCodeBits(&tokens[first], last - first) + 7;
        // With 33 nine-bit literals this is 42 + 264 = 306 against 10 + 297 = 307, so the block is
        // stored; with 32 both are 298 and the fixed codes win the tie.
        const size_t storedBits = 3 + 7 + 32 + 8 * covered;
        if (storedBits < fixedBits && covered <= 65535) {
            WriteStoredBlock(bits, input.data() + inputPos, covered, final);
        } else {
            WriteFixedBlock(bits, &tokens[first], last - first, final);
        }
        first = last;
        // Stored blocks copy from the input, not the tokens, so this must advance after either
        // kind of block.
        inputPos += covered;
    }
    bits.AlignToByte();
    return out;
}

ByteBuffer ZlibCompress(const ByteBuffer& input) {
    ByteBuffer out;
    // CMF 0x78: method 8 with a 32K window; FLG 0x01 makes the pair a multiple of 31.
    PutU8(out, 0x78);
    PutU8(out, 0x01);
    PutBytes(out, DeflateRaw(input));
    // The checksum covers the uncompressed input, not the DEFLATE data.
    PutU32BE(out, Adler32(input.data(), input.size()));
    return out;
}

}  // namespace assets
