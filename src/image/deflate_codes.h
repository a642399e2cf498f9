// The DEFLATE decoder's inner parts: bit reading, the canonical code tables of the
// three alphabets, the code trees built from a static node pool, and the symbol
// decoders. All of it is module-level state shared by one decode at a time; only
// the decoder (deflate.cpp) and its tests use this header.
#pragma once

#include <cstdint>

// The compressed input: bit k is bit (k mod 8) of byte k / 8, least significant
// bit first. Bits past the end read as zero.
struct BitInput {
    const uint8_t* bytes;
    uint32_t length;
    uint64_t BitCount() const { return uint64_t(length) * 8; }
};

uint32_t ReadBit(const BitInput& input, uint64_t bitPos);
// The n (<= 24) bits that begin at bitPos, the first stream bit in bit 0.
uint32_t PeekBits(const BitInput& input, uint64_t bitPos, uint32_t n);

// Alphabet sizes: symbols that get codes, and room for lengths a header may give.
constexpr uint32_t kCodeLengthSymbols = 19;
constexpr uint32_t kLiteralSymbols = 286;
constexpr uint32_t kLiteralRoom = 288;
constexpr uint32_t kDistanceSymbols = 30;
constexpr uint32_t kDistanceRoom = 32;
constexpr uint32_t kMaxCodeBits = 15;

// Base match lengths and their extra bits for literal/length symbols 257-285.
constexpr uint32_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint32_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Base distances and their extra bits for distance symbols 0-29.
constexpr uint32_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint32_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Code lengths (0 = unused) and bit-reversed canonical codes, by symbol.
extern uint32_t g_codeLengthLengths[kCodeLengthSymbols];
extern uint32_t g_codeLengthCodes[kCodeLengthSymbols];
extern uint32_t g_literalLengths[kLiteralRoom];
extern uint32_t g_literalCodes[kLiteralRoom];
extern uint32_t g_distanceLengths[kDistanceRoom];
extern uint32_t g_distanceCodes[kDistanceRoom];

// Canonical codes from the current lengths. Each returns false when the lengths
// are oversubscribed (more codes than the bit lengths have room for).
bool BuildCodeLengthCodes();
bool BuildLiteralCodes();
bool BuildDistanceCodes();
// The fixed codes of the format's fixed-code blocks.
void BuildFixedLiteralCodes();
void BuildFixedDistanceCodes();

// One node of a code tree. A leaf holds a symbol with its code and length; inner
// nodes keep the zeros they were made with.
struct HuffmanNode {
    uint32_t symbol;
    uint32_t code;    // bit-reversed, as inserted
    uint32_t length;  // 0 for an inner node
    HuffmanNode* zero;
    HuffmanNode* one;
};

// One Huffman block inserts at most 286 + 30 codes of at most 15 bits, so it needs
// at most 1 + 15 x 286 + 1 + 15 x 30 = 4742 nodes; the pool is emptied after each
// block, so it never runs out.
constexpr uint32_t kTreePoolSize = 8003;
extern HuffmanNode g_treePool[kTreePoolSize];
extern uint32_t g_treePoolUsed;
extern HuffmanNode* g_literalRoot;
extern HuffmanNode* g_distanceRoot;

void ClearTreeRoot(HuffmanNode** root);
HuffmanNode* NewTreeNode();
void InsertHuffmanCode(HuffmanNode** root, uint32_t symbol, uint32_t reversedCode, uint32_t length);
// Both roots cleared, then symbols 0-285 and 0-29 inserted from the tables.
void BuildHuffmanTrees();
void ClearHuffmanTrees();
void ResetTreePool();

// Symbol decoders. None advances a position; each records the bits it used in
// g_stepBits. A bit pattern that matches no code gives kNoSymbol, with g_stepBits
// the number of bits that decided it, so the caller can tell a truncated stream
// (deciding bits past the end) from a corrupt one.
constexpr uint32_t kNoSymbol = 0xFFFFFFFFu;
extern uint32_t g_stepBits;
extern uint32_t g_stepMatchLength;
extern uint32_t g_stepMatchDistance;

uint32_t DecodeHuffmanSymbol(const HuffmanNode* root, uint32_t bits);
// The same walk, from a node reached after the first `depth` bits.
uint32_t ContinueHuffmanWalk(const HuffmanNode* node, uint32_t depth, uint32_t bits);
uint32_t DecodeCodeLengthSymbol(const BitInput& input, uint64_t bitPos);
// When set, every symbol is decoded by the tree walk and the code-length scan
// alone: the reference that the lookup tables (deflate_tables.h) must equal. The
// tests and the fuzz targets decode streams both ways and compare.
extern bool g_inflateByWalk;

// A literal/length symbol; for 257-285 also the match length (extra bits included).
uint32_t DecodeLength(const BitInput& input, uint64_t bitPos);
// A distance symbol 0-29 with the match distance (extra bits included).
uint32_t DecodeDistance(const BitInput& input, uint64_t bitPos);
