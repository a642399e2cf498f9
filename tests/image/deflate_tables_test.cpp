// The decoder's lookup tables against the tree walk and the code-length scan
// they stand for, over every bit pattern, for code-length sets of every shape.
#include "image/deflate_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/deflate_streams.h"

namespace {

// Bit patterns wide enough for any code and its walk (codes have at most 15 bits).
constexpr uint32_t kPatterns = 1u << 15;

// The decoder's codes for the lengths, bit-reversed, without the check that
// refuses oversubscribed lengths (their codes then collide or run over).
std::vector<uint32_t> ReversedCodes(const std::vector<uint32_t>& lengths) {
    std::vector<uint32_t> codes = CanonicalCodes(lengths);
    for (size_t s = 0; s < codes.size(); ++s) {
        uint32_t reversed = 0;
        for (uint32_t i = 0; i < lengths[s]; ++i)
            reversed |= ((codes[s] >> i) & 1) << (lengths[s] - 1 - i);
        codes[s] = reversed;
    }
    return codes;
}

// Lengths `first` for symbols [from, to) and 0 elsewhere, over `count` symbols.
std::vector<uint32_t> Lengths(uint32_t count,
                              std::initializer_list<std::pair<uint32_t, uint32_t>> runs,
                              uint32_t from = 0) {
    std::vector<uint32_t> lengths(count, 0);
    uint32_t s = from;
    for (const auto& [length, times] : runs)
        for (uint32_t i = 0; i < times && s < count; ++i) lengths[s++] = length;
    return lengths;
}

struct LengthSet {
    const char* name;
    std::vector<uint32_t> lengths;
    std::vector<uint32_t> codes = {};  // bit-reversed; the canonical codes when empty
};

// Random lengths and codes for a third of the symbols: trees no header builds,
// with nodes that lack either child and leaves that other codes run through.
LengthSet RandomCodes(uint32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    LengthSet set{"random codes", std::vector<uint32_t>(count, 0), std::vector<uint32_t>(count, 0)};
    for (uint32_t s = 0; s < count; ++s) {
        if (rng() % 3 != 0) continue;
        set.lengths[s] = 1 + rng() % kMaxCodeBits;
        set.codes[s] = rng() & ((1u << set.lengths[s]) - 1);
    }
    return set;
}

// Code-length sets of literal/length (286 symbols) or distance (30) size: runs of
// (length, how many symbols) from symbol 0, or from `from`.
std::vector<LengthSet> HuffmanSets(uint32_t count) {
    std::vector<LengthSet> sets = {
        {"complete, short", Lengths(count, {{2, 2}, {3, 4}, {4, 3}, {5, 2}})},
        // 1, 2, ..., 15, 15: one code of each length, the deepest past any table.
        {"complete, one code of every length", Lengths(count, {{1, 1},
                                                               {2, 1},
                                                               {3, 1},
                                                               {4, 1},
                                                               {5, 1},
                                                               {6, 1},
                                                               {7, 1},
                                                               {8, 1},
                                                               {9, 1},
                                                               {10, 1},
                                                               {11, 1},
                                                               {12, 1},
                                                               {13, 1},
                                                               {14, 1},
                                                               {15, 2}})},
        {"incomplete", Lengths(count, {{1, 1}, {3, 1}, {0, 3}, {5, 3}})},
        {"incomplete, long codes only", Lengths(count, {{12, 5}, {15, 3}}, 3)},
        {"oversubscribed", Lengths(count, {{1, 3}, {2, 2}})},
        {"oversubscribed, past the table's bits", Lengths(count, {{10, 9}, {13, 20}, {2, 5}})},
        {"single code of one bit", Lengths(count, {{1, 1}}, 7)},
        {"single code of 15 bits", Lengths(count, {{15, 1}}, 1)},
        {"empty", Lengths(count, {})},
    };
    for (uint32_t seed = 1; seed <= 4; ++seed) sets.push_back(RandomCodes(count, seed));
    if (count == kLiteralSymbols) {
        // The fixed codes, and a complete set with the end of block and lengths.
        std::vector<uint32_t> fixed(kLiteralSymbols, 8);
        for (uint32_t s = 144; s < 256; ++s) fixed[s] = 9;
        for (uint32_t s = 256; s < 280; ++s) fixed[s] = 7;
        sets.push_back({"fixed literal/length codes", fixed});
        sets.push_back({"every symbol of 8 or 9 bits", Lengths(count, {{8, 226}, {9, 60}})});
        sets.push_back({"oversubscribed, every symbol of 8 bits", Lengths(count, {{8, 286}})});
    }
    return sets;
}

std::vector<uint32_t> CodesOf(const LengthSet& set) {
    return set.codes.empty() ? ReversedCodes(set.lengths) : set.codes;
}

// Builds the trees from the sets and their tables.
void BuildTreesAndTables(const LengthSet& literalSet, const LengthSet& distanceSet) {
    const std::vector<uint32_t>& literal = literalSet.lengths;
    const std::vector<uint32_t>& distance = distanceSet.lengths;
    const std::vector<uint32_t> literalCodes = CodesOf(literalSet);
    const std::vector<uint32_t> distanceCodes = CodesOf(distanceSet);
    std::memset(g_literalLengths, 0, sizeof g_literalLengths);
    std::memset(g_distanceLengths, 0, sizeof g_distanceLengths);
    for (size_t s = 0; s < literal.size(); ++s) {
        g_literalLengths[s] = literal[s];
        g_literalCodes[s] = literalCodes[s];
    }
    for (size_t s = 0; s < distance.size(); ++s) {
        g_distanceLengths[s] = distance[s];
        g_distanceCodes[s] = distanceCodes[s];
    }
    ResetTreePool();
    BuildHuffmanTrees();
    BuildLiteralTable();
    BuildDistanceTable();
}

// The first pattern where the entry differs from the walk, or -1.
int64_t FirstMismatch(const HuffmanNode* root, uint32_t (*entryOf)(uint64_t), bool literal) {
    for (uint32_t bits = 0; bits < kPatterns; ++bits) {
        const uint32_t symbol = DecodeHuffmanSymbol(root, bits);
        const uint32_t walkBits = g_stepBits;
        const uint32_t entry = entryOf(bits);
        bool same = EntryCodeBits(entry) == walkBits && !(entry & kEntryContinue);
        if (symbol == kNoSymbol) {
            same = same && (entry & kEntryNone) && EntryBits(entry) == walkBits;
        } else if (!literal) {
            same = same && !(entry & (kEntryNone | kEntryLiteral | kEntryEnd)) &&
                   EntrySymbol(entry) == symbol &&
                   EntryBits(entry) == walkBits + kDistanceExtra[symbol];
        } else {
            const uint32_t extra = symbol > 256 ? kLengthExtra[symbol - 257] : 0;
            same = same && !(entry & kEntryNone) && EntrySymbol(entry) == symbol &&
                   bool(entry & kEntryLiteral) == (symbol < 256) &&
                   bool(entry & kEntryEnd) == (symbol == 256) &&
                   EntryBits(entry) == walkBits + extra;
        }
        if (!same) return bits;
    }
    return -1;
}

TEST(DeflateTables, LiteralAndDistanceTablesEqualTheWalk) {
    for (const LengthSet& set : HuffmanSets(kLiteralSymbols)) {
        SCOPED_TRACE(set.name);
        BuildTreesAndTables(set, {});
        EXPECT_EQ(FirstMismatch(g_literalRoot, LiteralEntry, true), -1);
    }
    for (const LengthSet& set : HuffmanSets(kDistanceSymbols)) {
        SCOPED_TRACE(set.name);
        BuildTreesAndTables({}, set);
        EXPECT_EQ(FirstMismatch(g_distanceRoot, DistanceEntry, false), -1);
    }
    ClearHuffmanTrees();
}

TEST(DeflateTables, CodeLengthTableEqualsTheScan) {
    std::vector<LengthSet> sets = {
        {"complete", Lengths(19, {{4, 13}, {5, 6}})},
        {"complete, codes of 1 to 7 bits",
         Lengths(19, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 2}}, 11)},
        {"incomplete", Lengths(19, {{2, 1}, {0, 5}, {3, 2}, {7, 1}})},
        {"oversubscribed, colliding codes", Lengths(19, {{2, 19}})},
        {"oversubscribed, one bit", Lengths(19, {{1, 3}, {7, 4}}, 2)},
        {"single code", Lengths(19, {{3, 1}}, 18)},
        {"empty", Lengths(19, {})},
    };
    // Random lengths of 0-7 bits with codes that may run over them (and then
    // never match).
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        LengthSet set = RandomCodes(kCodeLengthSymbols, seed);
        for (uint32_t s = 0; s < kCodeLengthSymbols; ++s) {
            set.lengths[s] = set.lengths[s] % 8;
            set.codes[s] &= (1u << (set.lengths[s] + 1)) - 1;
        }
        sets.push_back(set);
    }
    for (const LengthSet& set : sets) {
        SCOPED_TRACE(set.name);
        const std::vector<uint32_t> codes = CodesOf(set);
        for (uint32_t s = 0; s < kCodeLengthSymbols; ++s) {
            g_codeLengthLengths[s] = set.lengths[s];
            g_codeLengthCodes[s] = codes[s];
        }
        BuildCodeLengthTable();
        // Ten bits: the seven the table reads and three that must not matter.
        int64_t mismatch = -1;
        for (uint32_t bits = 0; bits < (1u << 10) && mismatch < 0; ++bits) {
            const uint8_t bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), 0, 0};
            const BitInput input{bytes, 4};
            const uint32_t scan = DecodeCodeLengthSymbol(input, 0);
            const uint32_t scanBits = g_stepBits;
            const uint32_t table = DecodeCodeLengthByTable(input, 0);
            if (table != scan || g_stepBits != scanBits) mismatch = bits;
        }
        EXPECT_EQ(mismatch, -1);
    }
}

}  // namespace
