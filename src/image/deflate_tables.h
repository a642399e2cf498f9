// Lookup tables derived from the decoder's code trees once per block: for every
// value of the next few stream bits, what the tree walk (DecodeHuffmanSymbol)
// gives when it stops within those bits, or the tree node to continue the walk
// from. They hold for any tree the header builds, complete or not, and for a
// missing root, so broken streams decode to the same bytes and stop at the same
// bit as by the walk. One more table replaces the scan of the 19 code-length
// codes. Module-level state, like the trees; one decode at a time.
#pragma once

#include <cstdint>

#include "image/deflate_codes.h"

// Bits each table is indexed by. Code-length codes have at most 7 bits (their
// lengths are 3-bit fields), so that table is always final.
constexpr uint32_t kLiteralTableBits = 11;
constexpr uint32_t kDistanceTableBits = 9;
constexpr uint32_t kCodeLengthTableBits = 7;
// The fixed codes (at most 9 and 5 bits) then fit the tables whole, with no entry
// that continues into the tree.
static_assert(kLiteralTableBits >= 9 && kDistanceTableBits >= 5);

// An entry: bits 0-7 the bits the step uses (code and extra bits), bits 8-11 the
// code's own bits, bits 12-15 the kind, bits 16-31 the symbol or, for
// kEntryContinue, the index in g_treePool of the node to walk on from. An entry
// of neither kind below is a length symbol (literal table) or a distance symbol.
constexpr uint32_t kEntryLiteral = 1u << 12;   // a literal byte, symbol 0-255
constexpr uint32_t kEntryEnd = 1u << 13;       // the end-of-block symbol
constexpr uint32_t kEntryNone = 1u << 14;      // no code: the code bits are those that decided it
constexpr uint32_t kEntryContinue = 1u << 15;  // the walk goes on past the table's bits

constexpr uint32_t EntryBits(uint32_t entry) {
    return entry & 0xFF;
}
constexpr uint32_t EntryCodeBits(uint32_t entry) {
    return (entry >> 8) & 0xF;
}
constexpr uint32_t EntrySymbol(uint32_t entry) {
    return entry >> 16;
}

extern uint32_t g_literalTable[1u << kLiteralTableBits];
extern uint32_t g_distanceTable[1u << kDistanceTableBits];
extern uint32_t g_codeLengthTable[1u << kCodeLengthTableBits];

// From g_literalRoot and g_distanceRoot, and from the code-length codes.
void BuildLiteralTable();
void BuildDistanceTable();
void BuildCodeLengthTable();

// Walks a kEntryContinue entry on through the tree to its final entry, by the
// same stream bits (first in bit 0) that chose the entry.
uint32_t ContinueLiteralEntry(uint32_t entry, uint32_t bits);
uint32_t ContinueDistanceEntry(uint32_t entry, uint32_t bits);

// The final entry for the next stream bits (at least 15 of them, first in bit 0).
inline uint32_t LiteralEntry(uint64_t bits) {
    const uint32_t entry = g_literalTable[bits & ((1u << kLiteralTableBits) - 1)];
    return (entry & kEntryContinue) ? ContinueLiteralEntry(entry, uint32_t(bits)) : entry;
}
inline uint32_t DistanceEntry(uint64_t bits) {
    const uint32_t entry = g_distanceTable[bits & ((1u << kDistanceTableBits) - 1)];
    return (entry & kEntryContinue) ? ContinueDistanceEntry(entry, uint32_t(bits)) : entry;
}

// DecodeCodeLengthSymbol by the table: the same symbol (or kNoSymbol) and the
// same g_stepBits.
uint32_t DecodeCodeLengthByTable(const BitInput& input, uint64_t bitPos);
