// The DEFLATE decoder against zlib: a generated corpus at every level and
// strategy, cut limits, hand-made streams for the format's corners, and
// malformed streams that must stop with the right status.
#include "image/deflate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/deflate_codes.h"
#include "image/deflate_streams.h"

namespace {

constexpr uint8_t kGuard = 0xCD;
constexpr uint32_t kGuardBytes = 32;

struct Decoded {
    std::vector<uint8_t> bytes;  // output[0 .. end)
    uint32_t end = 0;
    InflateReport report;
    bool guardIntact = true;  // nothing written at or past the limit
};

// Decodes a stream held in a buffer of exactly its size (so a read past it is
// caught by the sanitizers) into a guarded output buffer; the whole buffer
// afterwards in `written`.
Decoded DecodeOneWay(const std::vector<uint8_t>& stream, uint32_t limit, bool zlibHeader,
                     std::vector<uint8_t>* written) {
    const std::vector<uint8_t> input(stream);
    std::vector<uint8_t>& output = *written;
    output.assign(size_t(limit) + kGuardBytes, kGuard);
    Decoded d;
    g_inflateLimit = limit;
    const uint32_t size = uint32_t(output.size());
    d.end =
        zlibHeader
            ? InflateZlib(input.data(), uint32_t(input.size()), output.data(), size, 0, &d.report)
            : Inflate(input.data(), uint32_t(input.size()), output.data(), size, 0, &d.report);
    for (size_t i = limit; i < output.size(); ++i) d.guardIntact &= output[i] == kGuard;
    d.bytes.assign(output.begin(), output.begin() + std::min<size_t>(d.end, output.size()));
    return d;
}

// Decodes by the lookup tables, and again by the tree walk alone, which must
// agree on every output byte, the end, the status and the stop bit.
Decoded Decode(const std::vector<uint8_t>& stream, uint32_t limit, bool zlibHeader = false) {
    std::vector<uint8_t> byTables, byWalk;
    const Decoded d = DecodeOneWay(stream, limit, zlibHeader, &byTables);
    g_inflateByWalk = true;
    const Decoded walk = DecodeOneWay(stream, limit, zlibHeader, &byWalk);
    g_inflateByWalk = false;
    EXPECT_EQ(d.end, walk.end);
    EXPECT_EQ(d.report.status, walk.report.status);
    EXPECT_EQ(d.report.stopBit, walk.report.stopBit);
    EXPECT_TRUE(byTables == byWalk);
    return d;
}

// A stream that stops before its end stops alike with bytes after it and room
// in the output, where the lookup tables rather than the walk decode most of it.
void ExpectSameWithInputToSpare(const std::vector<uint8_t>& stream, const Decoded& d) {
    std::vector<uint8_t> padded(stream);
    padded.resize(stream.size() + 16, 0);
    const Decoded spare = Decode(padded, 1000);
    EXPECT_EQ(spare.bytes, d.bytes);
    EXPECT_EQ(spare.report.status, d.report.status);
    EXPECT_EQ(spare.report.stopBit, d.report.stopBit);
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

enum class Kind { RANDOM, TEXT, RUNS, IMAGE_ROWS };

std::vector<uint8_t> MakeData(Kind kind, size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data;
    data.reserve(size);
    static const char* words[] = {"feather ", "glow ", "ring ",   "the ",
                                  "fan ",     "of ",   "light, ", "turns\n"};
    while (data.size() < size) {
        switch (kind) {
            case Kind::RANDOM:
                data.push_back(uint8_t(rng()));
                break;
            case Kind::TEXT:
                for (const char* c = words[rng() % 8]; *c; ++c) data.push_back(uint8_t(*c));
                break;
            case Kind::RUNS:
                data.insert(data.end(), 1 + rng() % 300, uint8_t(rng() % 4));
                break;
            case Kind::IMAGE_ROWS:  // rows of 97 RGB pixels: gradients with a little noise
                for (uint32_t x = 0; x < 97 * 3; ++x)
                    data.push_back(uint8_t(x + data.size() / 291 * 3 + (rng() % 4)));
                break;
        }
    }
    data.resize(size);
    return data;
}

struct ZlibSetting {
    int level;
    int strategy;
};
constexpr ZlibSetting kSettings[] = {
    {0, Z_DEFAULT_STRATEGY},
    {1, Z_DEFAULT_STRATEGY},
    {6, Z_DEFAULT_STRATEGY},
    {9, Z_DEFAULT_STRATEGY},
    {6, Z_FILTERED},
    {6, Z_HUFFMAN_ONLY},
    {6, Z_RLE},
    {6, Z_FIXED},
};

TEST(Inflate, DecodesZlibOutputAtEveryLevelAndStrategy) {
    const size_t sizes[] = {0, 1, 257, 65535, 65536, 65537, 200000};
    const Kind kinds[] = {Kind::RANDOM, Kind::TEXT, Kind::RUNS, Kind::IMAGE_ROWS};
    for (Kind kind : kinds) {
        for (size_t size : sizes) {
            const std::vector<uint8_t> data =
                MakeData(kind, size, uint32_t(size) * 7 + uint32_t(kind));
            for (const ZlibSetting& z : kSettings) {
                SCOPED_TRACE(testing::Message()
                             << "kind " << int(kind) << " size " << size << " level " << z.level
                             << " strategy " << z.strategy);
                const std::vector<uint8_t> raw = ZlibCompress(data, z.level, z.strategy, -15);
                // Room for one more byte: the decoder reads the final end-of-block.
                Decoded d = Decode(raw, uint32_t(size) + 1);
                EXPECT_EQ(d.report.status, INFLATE_DONE);
                // It stops inside the last byte of the stream.
                EXPECT_GT(d.report.stopBit, uint64_t(raw.size() - 1) * 8);
                EXPECT_LE(d.report.stopBit, uint64_t(raw.size()) * 8);
                ASSERT_EQ(d.bytes, data);
                // A limit of exactly the size stops there, with the same bytes.
                d = Decode(raw, uint32_t(size));
                EXPECT_EQ(d.end, size);
                EXPECT_TRUE(d.report.status == INFLATE_LIMIT || d.report.status == INFLATE_DONE);
                ASSERT_EQ(d.bytes, data);
                // The zlib-wrapped stream gives the same bytes through InflateZlib.
                d = Decode(ZlibCompress(data, z.level, z.strategy, 15), uint32_t(size) + 1, true);
                ASSERT_EQ(d.bytes, data);
                EXPECT_EQ(d.report.status, INFLATE_DONE);
            }
        }
    }
}

TEST(Inflate, LimitCutsOutputAndNothingIsWrittenPastIt) {
    // A run of 'a' is one literal and matches of distance 1, so any limit past
    // the first byte falls inside a match.
    const std::vector<uint8_t> runs(5000, 'a');
    const std::vector<uint8_t> text = MakeData(Kind::TEXT, 70000, 3);
    // Two stored blocks of 3 and 4 bytes: limit 3 is a block boundary.
    BitWriter stored;
    stored.Stored(false, "abc");
    stored.Stored(true, "defg");
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<uint8_t> data;
        std::vector<uint32_t> limits;
    };
    const Case cases[] = {
        {"runs", ZlibCompress(runs, 9, Z_DEFAULT_STRATEGY, -15), runs, {0, 1, 2, 100, 259, 4999}},
        {"text", ZlibCompress(text, 6, Z_DEFAULT_STRATEGY, -15), text, {0, 1, 1000, 65536, 69999}},
        {"stored text",
         ZlibCompress(text, 0, Z_DEFAULT_STRATEGY, -15),
         text,
         {1, 65535, 65536, 69999}},
        {"two stored blocks", stored.bytes(), Bytes("abcdefg"), {0, 2, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        for (uint32_t limit : c.limits) {
            SCOPED_TRACE(testing::Message() << c.name << " limit " << limit);
            const Decoded d = Decode(c.stream, limit);
            EXPECT_EQ(d.end, limit);
            EXPECT_EQ(d.report.status, INFLATE_LIMIT);
            EXPECT_TRUE(d.guardIntact);
            EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), c.data.begin()));
        }
    }
}

TEST(Inflate, LimitIsClampedToTheOutputBuffer) {
    const std::vector<uint8_t> data = MakeData(Kind::TEXT, 1000, 5);
    const std::vector<uint8_t> raw = ZlibCompress(data, 6, Z_DEFAULT_STRATEGY, -15);
    std::vector<uint8_t> output(100 + kGuardBytes, kGuard);
    g_inflateLimit = 1000000;
    InflateReport report;
    EXPECT_EQ(Inflate(raw.data(), uint32_t(raw.size()), output.data(), 100, 0, &report), 100u);
    EXPECT_EQ(report.status, INFLATE_LIMIT);
    for (size_t i = 100; i < output.size(); ++i) ASSERT_EQ(output[i], kGuard);
}

// Hand-made streams for the format's corners.
TEST(Inflate, FormatCorners) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::string expected;
        InflateStatus status;
    };
    std::vector<Case> cases;
    {
        BitWriter w;
        w.Stored(true, "stored bytes", true);  // a wrong NLEN does not stop the copy
        cases.push_back({"stored block, wrong NLEN", w.bytes(), "stored bytes", INFLATE_DONE});
    }
    {
        BitWriter w;
        w.Stored(true, "first");
        w.Stored(true, "second");  // after the final block: not decoded
        cases.push_back({"data after the final block", w.bytes(), "first", INFLATE_DONE});
    }
    {
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(1, 2);
        w.FixedLiteral('a');
        w.FixedLiteral(264);  // length 10
        w.FixedDistance(0);   // distance 1
        w.FixedLiteral(256);
        cases.push_back({"overlapping match", w.bytes(), std::string(11, 'a'), INFLATE_DONE});
    }
    {
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(1, 2);
        for (uint32_t s : {143u, 144u, 200u, 255u, 0u}) w.FixedLiteral(s);
        w.FixedLiteral(256);
        cases.push_back({"fixed literals of 8 and 9 bits", w.bytes(),
                         "\x8F\x90\xC8\xFF" + std::string(1, '\0'), INFLATE_DONE});
    }
    {
        // Distance symbols 30 and 31 (and literal/length 286, 287) get lengths in
        // the header; counted, they would oversubscribe the codes.
        std::vector<uint32_t> literal(288, 0), distance(32, 0);
        literal['a'] = literal['b'] = literal[256] = literal[257] = 2;
        literal[286] = literal[287] = 1;
        distance[0] = distance[1] = distance[30] = distance[31] = 1;
        BitWriter w;
        const DynamicCodes codes = DynamicHeader(w, true, literal, distance);
        w.Code(codes.literalCodes['a'], 2);
        w.Code(codes.literalCodes['b'], 2);
        w.Code(codes.literalCodes[257], 2);  // length 3
        w.Code(codes.distanceCodes[1], 1);   // distance 2
        w.Code(codes.literalCodes[256], 2);
        cases.push_back(
            {"header lengths for symbols past the alphabets", w.bytes(), "ababa", INFLATE_DONE});
    }
    {
        BitWriter w;
        w.Stored(false, "ab");
        w.Bits(1, 1);
        w.Bits(1, 2);
        w.FixedLiteral('c');
        w.FixedLiteral(256);
        cases.push_back({"stored then fixed block", w.bytes(), "abc", INFLATE_DONE});
    }
    {
        // The second fixed block's codes are the fixed ones again, not the
        // dynamic block's before it.
        std::vector<uint32_t> literal(257, 0), distance(1, 0);
        literal['d'] = literal[256] = 1;
        BitWriter w;
        w.Bits(0, 1);
        w.Bits(1, 2);
        w.FixedLiteral('e');
        w.FixedLiteral(256);
        const DynamicCodes codes = DynamicHeader(w, false, literal, distance);
        w.Code(codes.literalCodes['d'], 1);
        w.Code(codes.literalCodes[256], 1);
        w.Bits(1, 1);
        w.Bits(1, 2);
        w.FixedLiteral('f');
        w.FixedLiteral(256);
        cases.push_back({"fixed, dynamic, then fixed blocks", w.bytes(), "edf", INFLATE_DONE});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.stream, 1000);
        EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), c.expected);
        EXPECT_EQ(d.report.status, c.status);
        ExpectSameWithInputToSpare(c.stream, d);
    }
}

TEST(Inflate, LimitInsideAMatchSkipsLaterBlocks) {
    BitWriter w;
    w.Bits(0, 1);
    w.Bits(1, 2);
    w.FixedLiteral('a');
    w.FixedLiteral(264);  // length 10
    w.FixedDistance(0);
    w.FixedLiteral(256);
    w.Stored(true, "later");
    const Decoded d = Decode(w.bytes(), 6);
    EXPECT_EQ(d.end, 6u);
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "aaaaaa");
    EXPECT_EQ(d.report.status, INFLATE_LIMIT);
    EXPECT_TRUE(d.guardIntact);
}

TEST(InflateZlib, SkipsTheHeaderAndIgnoresTheTrailer) {
    const std::vector<uint8_t> data = MakeData(Kind::TEXT, 3000, 9);
    std::vector<uint8_t> wrapped = ZlibCompress(data, 6, Z_DEFAULT_STRATEGY, 15);
    wrapped.back() ^= 0xFF;  // a wrong Adler-32
    const Decoded viaZlib = Decode(wrapped, 4000, true);
    const Decoded viaRaw = Decode(std::vector<uint8_t>(wrapped.begin() + 2, wrapped.end()), 4000);
    EXPECT_EQ(viaZlib.bytes, data);
    EXPECT_EQ(viaRaw.bytes, data);
    EXPECT_EQ(viaZlib.report.status, INFLATE_DONE);
    EXPECT_EQ(viaZlib.report.stopBit, viaRaw.report.stopBit + 16);

    for (size_t length : {0, 1}) {
        const Decoded tiny =
            Decode(std::vector<uint8_t>(wrapped.begin(), wrapped.begin() + length), 10, true);
        EXPECT_EQ(tiny.end, 0u);
        EXPECT_EQ(tiny.report.status, INFLATE_TRUNCATED);
    }
}

// Every cut of a valid stream is truncated, its output a prefix of zlib's.
TEST(Inflate, EveryTruncationStopsAsTruncated) {
    const std::vector<uint8_t> data = MakeData(Kind::TEXT, 600, 11);
    BitWriter stored;
    stored.Stored(true, "twelve bytes");
    const std::vector<uint8_t> twelve = Bytes("twelve bytes");
    const std::pair<std::vector<uint8_t>, const std::vector<uint8_t>*> streams[] = {
        {ZlibCompress(data, 9, Z_DEFAULT_STRATEGY, -15), &data},
        {ZlibCompress(data, 6, Z_FIXED, -15), &data},
        {stored.bytes(), &twelve},
    };
    for (const auto& [stream, original] : streams) {
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << stream.size());
            const std::vector<uint8_t> part(stream.begin(), stream.begin() + cut);
            const Decoded d = Decode(part, 1000);
            EXPECT_EQ(d.report.status, INFLATE_TRUNCATED);
            EXPECT_LE(d.report.stopBit, uint64_t(cut) * 8);
            const ZlibDecode z = ZlibInflate(part.data(), part.size(), 1000, -15);
            EXPECT_FALSE(z.complete);
            const size_t common = std::min(z.bytes.size(), d.bytes.size());
            EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.begin() + common, z.bytes.begin()));
            EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), original->begin()));
        }
    }
}

TEST(Inflate, CorruptStreamsStopWhereTheyBreak) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::string before;  // what is written before the fault
    };
    std::vector<Case> cases;
    auto fixed = [](BitWriter& w, bool final) {
        w.Bits(final ? 1 : 0, 1);
        w.Bits(1, 2);
    };
    {
        BitWriter w;
        fixed(w, true);
        w.FixedLiteral('x');
        w.FixedLiteral(257);  // length 3
        w.FixedDistance(1);   // distance 2, one byte before the start
        w.FixedLiteral(256);
        cases.push_back({"distance before the start of the output", w.bytes(), "x"});
    }
    for (uint32_t symbol : {286u, 287u}) {
        BitWriter w;
        fixed(w, true);
        w.FixedLiteral('y');
        w.FixedLiteral(symbol);
        w.Bits(0, 16);
        cases.push_back({"fixed literal/length 286 or 287", w.bytes(), "y"});
    }
    for (uint32_t symbol : {30u, 31u}) {
        BitWriter w;
        fixed(w, true);
        w.FixedLiteral('z');
        w.FixedLiteral(257);
        w.FixedDistance(symbol);
        w.Bits(0, 16);
        cases.push_back({"fixed distance 30 or 31", w.bytes(), "z"});
    }
    {
        BitWriter w;
        w.Stored(false, "kept");
        w.Bits(1, 1);
        w.Bits(3, 2);  // reserved block type
        w.Bits(0, 16);
        cases.push_back({"block type 3", w.bytes(), "kept"});
    }
    {
        // Code-length symbol 16 (repeat the previous length) as the first length.
        BitWriter w;
        std::vector<uint32_t> clLengths(19);
        for (int s = 0; s < 19; ++s) clLengths[s] = s <= 12 ? 4 : 5;
        const std::vector<uint32_t> clCodes = CanonicalCodes(clLengths);
        w.Bits(1, 1);
        w.Bits(2, 2);
        w.Bits(0, 5);
        w.Bits(0, 5);
        w.Bits(15, 4);
        static const int order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
        for (int i = 0; i < 19; ++i) w.Bits(clLengths[order[i]], 3);
        w.Code(clCodes[16], 5);
        w.Bits(0, 2);
        w.Bits(0, 32);
        cases.push_back({"repeat code as the first length", w.bytes(), ""});
    }
    {
        // Three literal codes of one bit: oversubscribed.
        std::vector<uint32_t> literal(257, 0), distance(1, 0);
        literal['a'] = literal['b'] = literal[256] = 1;
        BitWriter w;
        DynamicHeader(w, true, literal, distance);
        w.Bits(0, 32);
        cases.push_back({"oversubscribed literal/length lengths", w.bytes(), ""});
    }
    {
        // 'a' = 0, 256 = 10; the pattern 11 matches no code.
        std::vector<uint32_t> literal(257, 0), distance(1, 0);
        literal['a'] = 1;
        literal[256] = 2;
        BitWriter w;
        const DynamicCodes codes = DynamicHeader(w, true, literal, distance);
        w.Code(codes.literalCodes['a'], 1);
        w.Code(3, 2);
        w.Bits(0, 16);
        cases.push_back({"bits that match no literal code", w.bytes(), "a"});
    }
    {
        // A length code in a block without distance codes.
        std::vector<uint32_t> literal(258, 0), distance(1, 0);
        literal['a'] = literal[256] = 2;
        literal[257] = 1;
        BitWriter w;
        const DynamicCodes codes = DynamicHeader(w, true, literal, distance);
        w.Code(codes.literalCodes['a'], 2);
        w.Code(codes.literalCodes[257], 1);
        w.Bits(0, 16);
        cases.push_back({"match without distance codes", w.bytes(), "a"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.stream, 100);
        EXPECT_EQ(d.report.status, INFLATE_CORRUPT);
        EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), c.before);
        EXPECT_TRUE(d.guardIntact);
        EXPECT_LT(d.report.stopBit, uint64_t(c.stream.size()) * 8);
        ExpectSameWithInputToSpare(c.stream, d);
        const ZlibDecode z = ZlibInflate(c.stream.data(), c.stream.size(), 100, -15);
        EXPECT_FALSE(z.complete);
        const size_t common = std::min(z.bytes.size(), d.bytes.size());
        EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.begin() + common, z.bytes.begin()));
    }
}

// Damaged streams stop at the same bit with the same bytes by the tables as by
// the walk (Decode compares the two): single bit flips through streams of each
// block kind, also where a flip makes the codes incomplete or oversubscribed,
// each at a limit that the fast path runs into as well.
TEST(Inflate, TablesAndWalkAgreeOnDamagedStreams) {
    const std::vector<uint8_t> text = MakeData(Kind::TEXT, 20000, 17);
    const std::vector<uint8_t> rows = MakeData(Kind::IMAGE_ROWS, 20000, 19);
    const std::vector<uint8_t> random = MakeData(Kind::RANDOM, 3000, 23);
    const std::vector<uint8_t> streams[] = {
        ZlibCompress(text, 9, Z_DEFAULT_STRATEGY, -15),
        ZlibCompress(rows, 6, Z_DEFAULT_STRATEGY, -15), ZlibCompress(rows, 6, Z_FIXED, -15),
        ZlibCompress(random, 6, Z_HUFFMAN_ONLY, -15),  // long codes, past the tables
    };
    for (const std::vector<uint8_t>& stream : streams) {
        const uint64_t bits = uint64_t(stream.size()) * 8;
        for (uint64_t flip = 0; flip < bits; flip += 1 + flip / 64) {
            SCOPED_TRACE(testing::Message() << "bit " << flip << " of " << bits);
            std::vector<uint8_t> damaged(stream);
            damaged[flip / 8] ^= uint8_t(1u << (flip % 8));
            Decode(damaged, 30000);
            Decode(damaged, uint32_t(flip % 20000));
        }
    }
}

TEST(Inflate, AllocatesNoTreeNodesPastOneBlock) {
    const std::vector<uint8_t> data = MakeData(Kind::TEXT, 100000, 13);
    Decode(ZlibCompress(data, 9, Z_DEFAULT_STRATEGY, 15), 100001, true);
    EXPECT_EQ(g_treePoolUsed, 0u);
    EXPECT_EQ(g_literalRoot, nullptr);
    EXPECT_EQ(g_distanceRoot, nullptr);
}

}  // namespace
