// The lookup tables of the literal/length, distance and code-length codes.
#include "image/deflate_tables.h"

uint32_t g_literalTable[1u << kLiteralTableBits];
uint32_t g_distanceTable[1u << kDistanceTableBits];
uint32_t g_codeLengthTable[1u << kCodeLengthTableBits];

namespace {

enum class Alphabet { LITERAL, DISTANCE };

constexpr uint32_t Entry(uint32_t kind, uint32_t symbol, uint32_t codeBits, uint32_t extraBits) {
    return symbol << 16 | kind | codeBits << 8 | (codeBits + extraBits);
}

// What the walk gives: `symbol` with its code of `codeBits`, or kNoSymbol with
// the bits that decided it.
uint32_t FinalEntry(Alphabet alphabet, uint32_t symbol, uint32_t codeBits) {
    if (symbol == kNoSymbol) return Entry(kEntryNone, 0, codeBits, 0);
    if (alphabet == Alphabet::DISTANCE) {
        // The trees hold symbols 0-29 and 0-285 only; anything else reads as no code.
        if (symbol >= kDistanceSymbols) return Entry(kEntryNone, 0, codeBits, 0);
        return Entry(0, symbol, codeBits, kDistanceExtra[symbol]);
    }
    if (symbol < 256) return Entry(kEntryLiteral, symbol, codeBits, 0);
    if (symbol == 256) return Entry(kEntryEnd, symbol, codeBits, 0);
    if (symbol >= kLiteralSymbols) return Entry(kEntryNone, 0, codeBits, 0);
    return Entry(0, symbol, codeBits, kLengthExtra[symbol - 257]);
}

// The entry for every pattern whose walk stops at `node`, at `depth` bits.
uint32_t StopEntry(Alphabet alphabet, const HuffmanNode* node, uint32_t depth) {
    if (node->length != 0) return FinalEntry(alphabet, node->symbol, node->length);
    return FinalEntry(alphabet, kNoSymbol, depth + 1);
}

// Sets table[i] for every index i whose low `bits` bits are `path`.
void Fill(uint32_t* table, uint32_t tableBits, uint32_t path, uint32_t bits, uint32_t entry) {
    for (uint32_t i = path; i < (1u << tableBits); i += 1u << bits) table[i] = entry;
}

// Fills the entries of every table index whose low `depth` bits are `path`, the
// bits that lead from the root to `node`. The walk stops at a node for the bit
// that selects a missing child, and goes on past the table where a child lies at
// its last bit.
void FillFromNode(uint32_t* table, uint32_t tableBits, Alphabet alphabet, const HuffmanNode* node,
                  uint32_t depth, uint32_t path) {
    for (uint32_t bit = 0; bit < 2; ++bit) {
        const HuffmanNode* child = bit ? node->one : node->zero;
        const uint32_t childPath = path | bit << depth;
        if (child == nullptr) {
            Fill(table, tableBits, childPath, depth + 1, StopEntry(alphabet, node, depth));
        } else if (depth + 1 == tableBits) {
            const uint32_t index = uint32_t(child - g_treePool);
            table[childPath] = Entry(kEntryContinue, index, tableBits, 0);
        } else if (child->zero == nullptr && child->one == nullptr) {
            // The walk stops at the child whatever the next bit (a leaf, as a rule).
            Fill(table, tableBits, childPath, depth + 1, StopEntry(alphabet, child, depth + 1));
        } else {
            FillFromNode(table, tableBits, alphabet, child, depth + 1, childPath);
        }
    }
}

void BuildTable(uint32_t* table, uint32_t tableBits, Alphabet alphabet, const HuffmanNode* root) {
    if (root == nullptr) {
        // No codes: nothing matches, decided by no bits at all.
        const uint32_t none = FinalEntry(alphabet, kNoSymbol, 0);
        for (uint32_t i = 0; i < (1u << tableBits); ++i) table[i] = none;
        return;
    }
    FillFromNode(table, tableBits, alphabet, root, 0, 0);
}

uint32_t Continue(Alphabet alphabet, uint32_t tableBits, uint32_t entry, uint32_t bits) {
    const uint32_t symbol = ContinueHuffmanWalk(&g_treePool[EntrySymbol(entry)], tableBits, bits);
    return FinalEntry(alphabet, symbol, g_stepBits);
}

}  // namespace

void BuildLiteralTable() {
    BuildTable(g_literalTable, kLiteralTableBits, Alphabet::LITERAL, g_literalRoot);
}

void BuildDistanceTable() {
    BuildTable(g_distanceTable, kDistanceTableBits, Alphabet::DISTANCE, g_distanceRoot);
}

uint32_t ContinueLiteralEntry(uint32_t entry, uint32_t bits) {
    return Continue(Alphabet::LITERAL, kLiteralTableBits, entry, bits);
}

uint32_t ContinueDistanceEntry(uint32_t entry, uint32_t bits) {
    return Continue(Alphabet::DISTANCE, kDistanceTableBits, entry, bits);
}

void BuildCodeLengthTable() {
    // The scan takes the first symbol, in symbol order, whose code matches; filling
    // from the last symbol to the first leaves each pattern with that symbol.
    uint32_t longest = 0;
    for (uint32_t s = 0; s < kCodeLengthSymbols; ++s)
        if (g_codeLengthLengths[s] > longest) longest = g_codeLengthLengths[s];
    const uint32_t none = Entry(kEntryNone, 0, longest, 0);
    for (uint32_t i = 0; i < (1u << kCodeLengthTableBits); ++i) g_codeLengthTable[i] = none;
    for (uint32_t s = kCodeLengthSymbols; s-- > 0;) {
        const uint32_t len = g_codeLengthLengths[s];
        const uint32_t code = g_codeLengthCodes[s];
        // A code with bits above its length never equals the masked peek.
        if (len == 0 || len > kCodeLengthTableBits || code >> len != 0) continue;
        for (uint32_t i = code; i < (1u << kCodeLengthTableBits); i += 1u << len)
            g_codeLengthTable[i] = Entry(0, s, len, 0);
    }
}

uint32_t DecodeCodeLengthByTable(const BitInput& input, uint64_t bitPos) {
    const uint32_t entry = g_codeLengthTable[PeekBits(input, bitPos, kCodeLengthTableBits)];
    g_stepBits = EntryCodeBits(entry);
    return (entry & kEntryNone) ? kNoSymbol : EntrySymbol(entry);
}
