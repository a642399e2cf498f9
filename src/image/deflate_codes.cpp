// Bit reading, canonical codes, the code trees and the symbol decoders of the
// DEFLATE decoder.
#include "image/deflate_codes.h"

#include <array>
#include <cstring>

uint32_t g_codeLengthLengths[kCodeLengthSymbols];
uint32_t g_codeLengthCodes[kCodeLengthSymbols];
uint32_t g_literalLengths[kLiteralRoom];
uint32_t g_literalCodes[kLiteralRoom];
uint32_t g_distanceLengths[kDistanceRoom];
uint32_t g_distanceCodes[kDistanceRoom];

HuffmanNode g_treePool[kTreePoolSize];
uint32_t g_treePoolUsed = 0;
HuffmanNode* g_literalRoot = nullptr;
HuffmanNode* g_distanceRoot = nullptr;

uint32_t g_stepBits = 0;
uint32_t g_stepMatchLength = 0;
uint32_t g_stepMatchDistance = 0;

namespace {

// Each byte with its bits in reverse order.
constexpr std::array<uint8_t, 256> kReversedBytes = [] {
    std::array<uint8_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t i = 0; i < 8; ++i) table[b] |= uint8_t(((b >> i) & 1) << (7 - i));
    return table;
}();

// The low `length` (<= 15) bits of code in reverse order: the code's first (most
// significant) bit becomes bit 0, as the stream delivers it.
uint32_t ReverseBits(uint32_t code, uint32_t length) {
    const uint32_t reversed16 =
        uint32_t(kReversedBytes[code & 255]) << 8 | kReversedBytes[(code >> 8) & 255];
    return reversed16 >> (16 - length);
}

// Canonical codes for symbols 0 .. symbolCount-1 from their lengths; false when
// the lengths are oversubscribed, in which case no codes are assigned.
bool BuildCanonicalCodes(const uint32_t* lengths, uint32_t* codes, uint32_t symbolCount) {
    uint32_t count[kMaxCodeBits + 1] = {};
    for (uint32_t s = 0; s < symbolCount; ++s) {
        if (lengths[s] > kMaxCodeBits) return false;
        if (lengths[s] != 0) ++count[lengths[s]];
    }
    int32_t left = 1;
    for (uint32_t len = 1; len <= kMaxCodeBits; ++len) {
        left = left * 2 - int32_t(count[len]);
        if (left < 0) return false;
    }
    uint32_t next[kMaxCodeBits + 1];
    uint32_t code = 0;
    for (uint32_t len = 0; len <= kMaxCodeBits; ++len) {
        next[len] = code;
        code = (code + count[len]) * 2;
    }
    for (uint32_t s = 0; s < symbolCount; ++s) {
        const uint32_t len = lengths[s];
        codes[s] = len == 0 ? 0 : ReverseBits(next[len]++, len);
    }
    return true;
}

}  // namespace

uint32_t ReadBit(const BitInput& input, uint64_t bitPos) {
    const uint64_t byte = bitPos / 8;
    if (byte >= input.length) return 0;
    return (input.bytes[byte] >> (bitPos % 8)) & 1;
}

uint32_t PeekBits(const BitInput& input, uint64_t bitPos, uint32_t n) {
    const uint64_t byte = bitPos / 8;
    uint32_t word = 0;
    if (byte + 4 <= input.length) {
        const uint8_t* p = input.bytes + byte;
        word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    } else {
        for (uint64_t i = 0; i < 4 && byte + i < input.length; ++i)
            word |= uint32_t(input.bytes[byte + i]) << (8 * i);
    }
    return (word >> (bitPos % 8)) & ((1u << n) - 1);
}

bool BuildCodeLengthCodes() {
    return BuildCanonicalCodes(g_codeLengthLengths, g_codeLengthCodes, kCodeLengthSymbols);
}

bool BuildLiteralCodes() {
    return BuildCanonicalCodes(g_literalLengths, g_literalCodes, kLiteralSymbols);
}

bool BuildDistanceCodes() {
    return BuildCanonicalCodes(g_distanceLengths, g_distanceCodes, kDistanceSymbols);
}

void BuildFixedLiteralCodes() {
    for (uint32_t s = 0; s < kLiteralRoom; ++s) {
        if (s < 144) {
            g_literalLengths[s] = 8;
            g_literalCodes[s] = 0x30 + s;
        } else if (s < 256) {
            g_literalLengths[s] = 9;
            g_literalCodes[s] = 0x190 + (s - 144);
        } else if (s < 280) {
            g_literalLengths[s] = 7;
            g_literalCodes[s] = s - 256;
        } else {
            g_literalLengths[s] = 8;
            g_literalCodes[s] = 0xC0 + (s - 280);
        }
    }
    for (uint32_t s = 0; s < kLiteralSymbols; ++s)
        g_literalCodes[s] = ReverseBits(g_literalCodes[s], g_literalLengths[s]);
}

void BuildFixedDistanceCodes() {
    for (uint32_t s = 0; s < kDistanceRoom; ++s) {
        g_distanceLengths[s] = s < kDistanceSymbols ? 5 : 0;
        g_distanceCodes[s] = s < kDistanceSymbols ? ReverseBits(s, 5) : 0;
    }
}

void ClearTreeRoot(HuffmanNode** root) {
    *root = nullptr;
}

HuffmanNode* NewTreeNode() {
    // Cannot run out (see kTreePoolSize); the test keeps a bad table from ever
    // writing past the pool.
    if (g_treePoolUsed >= kTreePoolSize) return nullptr;
    HuffmanNode* node = &g_treePool[g_treePoolUsed++];
    std::memset(node, 0, sizeof *node);
    return node;
}

void InsertHuffmanCode(HuffmanNode** root, uint32_t symbol, uint32_t reversedCode,
                       uint32_t length) {
    if (length == 0) return;
    if (*root == nullptr && (*root = NewTreeNode()) == nullptr) return;
    // The child for each bit without a branch on the bit.
    static constexpr HuffmanNode* HuffmanNode::*kChild[2] = {&HuffmanNode::zero, &HuffmanNode::one};
    HuffmanNode* node = *root;
    uint32_t i = 0;
    // The part of the path that exists already, then new nodes for the rest (the
    // children of a new node are all missing): one hard-to-predict branch a code.
    for (; i < length; ++i) {
        HuffmanNode* const child = node->*kChild[(reversedCode >> i) & 1];
        if (child == nullptr) break;
        node = child;
    }
    for (; i < length; ++i) {
        HuffmanNode* const fresh = NewTreeNode();
        if (fresh == nullptr) return;
        node->*kChild[(reversedCode >> i) & 1] = fresh;
        node = fresh;
    }
    node->symbol = symbol;
    node->code = reversedCode;
    node->length = length;
}

void BuildHuffmanTrees() {
    ClearTreeRoot(&g_literalRoot);
    ClearTreeRoot(&g_distanceRoot);
    for (uint32_t s = 0; s < kLiteralSymbols; ++s)
        InsertHuffmanCode(&g_literalRoot, s, g_literalCodes[s], g_literalLengths[s]);
    for (uint32_t s = 0; s < kDistanceSymbols; ++s)
        InsertHuffmanCode(&g_distanceRoot, s, g_distanceCodes[s], g_distanceLengths[s]);
}

void ClearHuffmanTrees() {
    ClearTreeRoot(&g_literalRoot);
    ClearTreeRoot(&g_distanceRoot);
    ResetTreePool();
}

void ResetTreePool() {
    g_treePoolUsed = 0;
}

uint32_t DecodeHuffmanSymbol(const HuffmanNode* root, uint32_t bits) {
    if (root == nullptr) {
        // An alphabet without codes: nothing can match, whatever the bits.
        g_stepBits = 0;
        return kNoSymbol;
    }
    return ContinueHuffmanWalk(root, 0, bits);
}

uint32_t ContinueHuffmanWalk(const HuffmanNode* node, uint32_t depth, uint32_t bits) {
    for (;;) {
        const HuffmanNode* child = ((bits >> depth) & 1) ? node->one : node->zero;
        if (child == nullptr) break;
        node = child;
        ++depth;
    }
    if (node->length == 0) {
        // Stopped on an inner node: the bit that chose the missing child decided.
        g_stepBits = depth + 1;
        return kNoSymbol;
    }
    g_stepBits = node->length;
    return node->symbol;
}

uint32_t DecodeCodeLengthSymbol(const BitInput& input, uint64_t bitPos) {
    const uint32_t bits = PeekBits(input, bitPos, 24);
    uint32_t longest = 0;
    for (uint32_t s = 0; s < kCodeLengthSymbols; ++s) {
        const uint32_t len = g_codeLengthLengths[s];
        if (len == 0) continue;
        if (g_codeLengthCodes[s] == (bits & ((1u << len) - 1))) {
            g_stepBits = len;
            return s;
        }
        if (len > longest) longest = len;
    }
    g_stepBits = longest;
    return kNoSymbol;
}

uint32_t DecodeLength(const BitInput& input, uint64_t bitPos) {
    const uint32_t bits = PeekBits(input, bitPos, 24);
    const uint32_t symbol = DecodeHuffmanSymbol(g_literalRoot, bits);
    if (symbol == kNoSymbol || symbol < 257) return symbol;
    const uint32_t index = symbol - 257;
    const uint32_t extra = kLengthExtra[index];
    // Code (<= 15 bits) and extra bits (<= 5) both lie inside the 24-bit peek.
    const uint32_t value = (bits >> g_stepBits) & ((1u << extra) - 1);
    g_stepMatchLength = kLengthBase[index] + value;
    g_stepBits += extra;
    return symbol;
}

uint32_t DecodeDistance(const BitInput& input, uint64_t bitPos) {
    const uint32_t symbol = DecodeHuffmanSymbol(g_distanceRoot, PeekBits(input, bitPos, 24));
    if (symbol == kNoSymbol) return symbol;
    const uint32_t extra = kDistanceExtra[symbol];
    const uint32_t value = PeekBits(input, bitPos + g_stepBits, extra);
    g_stepMatchDistance = kDistanceBase[symbol] + value;
    g_stepBits += extra;
    return symbol;
}
