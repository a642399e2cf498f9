// The PNG reader against libpng (rows read without transforms), its alpha modes,
// and a table of damaged files that must be refused cleanly.
#include "image/png_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "image/png_files.h"
#include "image/png_unfilter.h"

namespace {

// The outcome of one decode. After a success the buffer behind image.pixels has already been
// freed, so tests look at the copy in pixels and only at the other fields of image.
struct Decoded {
    bool ok = false;
    DecodedImage image{};
    std::vector<uint8_t> pixels;
};

// Decodes a file held in an exactly-sized buffer; the image starts out full of
// junk, so a refusal must clear it.
Decoded Decode(const std::vector<uint8_t>& file, uint8_t alphaMode = ALPHA_OPAQUE) {
    // The argument may carry spare capacity; a fresh copy puts the end of the data at the end of
    // its allocation, where a memory checker can notice a read past it.
    const std::vector<uint8_t> bytes(file);
    Decoded d;
    // The pointer is not null but is no heap block either, so it must be overwritten by the
    // decoder and never freed by it.
    d.image = DecodedImage{reinterpret_cast<uint8_t*>(&d), 7, 7, 1, 1};
    d.ok = DecodePng(bytes.data(), bytes.size(), &d.image, alphaMode);
    if (d.ok) {
        // Grey images come back as one byte per pixel, and RGB, palette and RGBA images all as
        // four.
        const size_t perPixel = d.image.isGrey ? 1 : 4;
        d.pixels.assign(d.image.pixels, d.image.pixels + perPixel * d.image.width * d.image.height);
        // The caller owns the decoded buffer and releases it with free.
        std::free(d.image.pixels);
    }
    return d;
}

// A refusal must leave all five fields zero. Decode fills them with non-zero junk first, so a
// field the reader forgot to reset fails here.
void ExpectCleared(const Decoded& d) {
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.image.pixels, nullptr);
    EXPECT_EQ(d.image.width, 0u);
    EXPECT_EQ(d.image.height, 0u);
    EXPECT_EQ(d.image.hasAlpha, 0u);
    EXPECT_EQ(d.image.isGrey, 0u);
}

// The same seed gives the same image on each run. No filters are set, so rows use filter 0 until a
// test chooses others.
PngSpec Image(uint8_t colourType, uint32_t width, uint32_t height, uint32_t seed = 1) {
    PngSpec s;
    s.colourType = colourType;
    s.width = width;
    s.height = height;
    std::mt19937 rng(seed);
    const size_t size = size_t(BytesPerPixel(colourType)) * width * height;
    // Smooth gradients with noise, so that every filter has work to do.
    for (size_t i = 0; i < size; ++i) s.rows.push_back(uint8_t(i / 3 + (i % 7) * 20 + rng() % 16));
    // All 256 entries are present, so each byte in the rows is a valid index. Values wrap modulo
    // 256; entry 1, for example, is 111, 148, 185.
    if (colourType == 3) {
        for (int i = 0; i < 256 * 3; ++i) s.palette.push_back(uint8_t(i * 37));
    }
    return s;
}

// What the reader must give for libpng's rows of the same file.
std::vector<uint8_t> ExpectedPixels(const LibpngImage& ref) {
    const size_t count = size_t(ref.width) * ref.height;
    std::vector<uint8_t> out;
    switch (ref.colourType) {
        // Grey and RGBA rows already have the layout the reader returns, so they pass through
        // unchanged.
        case 0:
        case 6:
            return ref.rows;
        case 2:
            for (size_t i = 0; i < count; ++i)
                out.insert(out.end(),
                           {ref.rows[3 * i], ref.rows[3 * i + 1], ref.rows[3 * i + 2], 255});
            return out;
        case 3:
            for (size_t i = 0; i < count; ++i) {
                const size_t e = size_t(ref.rows[i]) * 3;
                // An index past the palette reads as opaque black. With 10 entries (30 bytes),
                // index 9 starts at 27 and 29 < 30 is inside, while index 10 starts at 30 and is
                // outside.
                const bool in = e + 2 < ref.palette.size();
                out.insert(out.end(),
                           {uint8_t(in ? ref.palette[e] : 0), uint8_t(in ? ref.palette[e + 1] : 0),
                            uint8_t(in ? ref.palette[e + 2] : 0), 255});
            }
            return out;
    }
    // Other colour types give an empty vector, which cannot equal the pixels of a decoded image.
    return out;
}

// Each case is written once, then read by both libpng and the reader, and the two results are
// compared after ExpectedPixels has brought libpng's rows into the reader's layout.
TEST(PngReader, MatchesLibpng) {
    struct Case {
        const char* name;
        PngSpec spec;
    };
    std::vector<Case> cases;
    for (uint8_t type : {0, 2, 3, 6}) {
        for (uint8_t filter = 0; filter <= 4; ++filter) {
            PngSpec s = Image(type, 13, 9, filter + type);
            s.filters = {filter};
            cases.push_back({"one filter", s});
        }
        PngSpec mixed = Image(type, 31, 17, type);
        // Nine filters over 17 rows, so the list starts again at row 9. Filter 4 follows both 3
        // and itself, and each filter has to work from a row above that was rebuilt by another
        // one.
        mixed.filters = {0, 1, 2, 3, 4, 4, 3, 2, 1};
        cases.push_back({"filters mixed", mixed});
        PngSpec tall = Image(type, 3, 6000, type);
        tall.filters = {4, 1, 2, 3};
        cases.push_back({"tall, past 5551 rows", tall});
        cases.push_back({"1 x 1", Image(type, 1, 1, type)});
        PngSpec split = Image(type, 40, 30, type);
        split.filters = {1, 2, 3, 4};
        // The first split falls inside the two-byte zlib header, and the next ones leave pieces of
        // one byte, so the reader must carry its inflate state from chunk to chunk.
        split.idatSplits = {1, 2, 3, 7, 100, 101, 555};
        cases.push_back({"image data split at odd places", split});
        PngSpec extra = Image(type, 17, 5, type);
        extra.ancillary = true;
        extra.idatSplits = {5};
        cases.push_back({"bKGD and tRNS before the image data, tEXt after", extra});
    }
    PngSpec shortPalette = Image(3, 8, 8, 99);
    // Rows still hold indices chosen for 256 entries, so many of them now point past the ten that
    // remain.
    shortPalette.palette.resize(3 * 10);  // indices past 9 read black
    cases.push_back({"short palette", shortPalette});
    PngSpec stored = Image(2, 200, 150, 5);
    // Level 0 stores without compressing. The scanlines take 150 x 601 = 90150 bytes, more than
    // the 65535 one stored block can hold, so the stream has several blocks.
    stored.level = 0;
    cases.push_back({"stored image data", stored});

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", colour type " << int(c.spec.colourType)
                                        << ", " << c.spec.width << " x " << c.spec.height);
        const std::vector<uint8_t> file = WritePng(c.spec);
        const LibpngImage ref = ReadWithLibpng(file);
        // libpng must accept the file first; otherwise there is no reference, and the writer
        // rather than the reader would be at fault.
        ASSERT_TRUE(ref.ok);
        const Decoded d = Decode(file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.image.width, c.spec.width);
        EXPECT_EQ(d.image.height, c.spec.height);
        // Only colour type 6 reports alpha. The cases with a tRNS chunk expect 0 as well, because
        // that chunk does not change the result.
        EXPECT_EQ(d.image.hasAlpha, c.spec.colourType == 6 ? 1u : 0u);
        EXPECT_EQ(d.image.isGrey, c.spec.colourType == 0 ? 1u : 0u);
        EXPECT_TRUE(d.pixels == ExpectedPixels(ref));
    }
}

// Each filter over rows whose lengths fall just short of, on and past the 12-
// and 16-byte steps of the vector unfilters, against libpng.
TEST(PngReader, EachFilterAtWidthsAroundTheVectorSteps) {
    for (uint8_t type : {0, 2, 6}) {
        for (uint8_t filter = 0; filter <= 4; ++filter) {
            // The row length is the width times 1, 3 or 4. Grey reaches 15, 16 and 17 bytes
            // directly, RGB has 12 bytes at width 4 and 15 at width 5, and RGBA has exactly 16 at
            // width 4.
            for (uint32_t width : {1, 2, 4, 5, 6, 11, 15, 16, 17, 21, 32, 33, 64, 65}) {
                SCOPED_TRACE(testing::Message() << "colour type " << int(type) << " filter "
                                                << int(filter) << " width " << width);
                // Four rows cover both situations of a filter: the first row has no row above it,
                // and the other three do.
                PngSpec s = Image(type, width, 4, width * 5 + filter);
                s.filters = {filter};
                const std::vector<uint8_t> file = WritePng(s);
                const LibpngImage ref = ReadWithLibpng(file);
                ASSERT_TRUE(ref.ok);
                const Decoded d = Decode(file);
                ASSERT_TRUE(d.ok);
                ASSERT_TRUE(d.pixels == ExpectedPixels(ref));
            }
        }
    }
}

// One RGB pixel per case, so each expected value shows the mode's rule directly. The table fixes
// the edges: black key clears alpha for 3, 3, 3 but not for 3, 3, 4, and magenta key takes 253, 2,
// 254 but leaves 252, 0, 255. A magenta match clears the colour as well as alpha, and the modes 8
// and 255 act like ALPHA_OPAQUE.
TEST(PngReader, AlphaModes) {
    struct Case {
        uint8_t mode;
        std::vector<uint8_t> rgb, rgba;
    };
    const Case cases[] = {
        {ALPHA_OPAQUE, {1, 2, 3}, {1, 2, 3, 255}},
        {ALPHA_BLACK_KEY, {3, 3, 3}, {3, 3, 3, 0}},
        {ALPHA_BLACK_KEY, {3, 3, 4}, {3, 3, 4, 255}},
        {ALPHA_LUMINANCE, {255, 255, 255}, {255, 255, 255, 255}},
        {ALPHA_LUMINANCE, {0, 0, 0}, {0, 0, 0, 0}},
        {ALPHA_LUMINANCE, {128, 128, 128}, {128, 128, 128, 154}},
        {ALPHA_LUMINANCE, {0, 0, 255}, {0, 0, 255, 0}},  // lum 0.1
        {ALPHA_128, {9, 9, 9}, {9, 9, 9, 128}},
        {ALPHA_70, {9, 9, 9}, {9, 9, 9, 70}},
        {ALPHA_150, {9, 9, 9}, {9, 9, 9, 150}},
        {ALPHA_255, {9, 9, 9}, {9, 9, 9, 255}},
        {ALPHA_MAGENTA_KEY, {255, 0, 255}, {0, 0, 0, 0}},
        {ALPHA_MAGENTA_KEY, {253, 2, 254}, {0, 0, 0, 0}},
        {ALPHA_MAGENTA_KEY, {252, 0, 255}, {252, 0, 255, 255}},
        {8, {9, 9, 9}, {9, 9, 9, 255}},
        {255, {9, 9, 9}, {9, 9, 9, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " pixel " << int(c.rgb[0])
                                        << ", " << int(c.rgb[1]) << ", " << int(c.rgb[2]));
        // The default spec is already a 1 x 1 RGB image, so the three bytes are its whole content.
        PngSpec s;
        s.rows = c.rgb;
        const Decoded d = Decode(WritePng(s), c.mode);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.pixels, c.rgba);
    }
}

// The alpha modes act on RGB images only: RGBA keeps the alpha stored in the file, and palette
// images stay opaque.
TEST(PngReader, AlphaModesLeaveOtherColourTypesAlone) {
    PngSpec rgba = Image(6, 5, 4, 3);
    PngSpec palette = Image(3, 5, 4, 3);
    palette.ancillary = true;  // with a tRNS chunk, which is ignored
    for (uint8_t mode :
         {ALPHA_OPAQUE, ALPHA_BLACK_KEY, ALPHA_LUMINANCE, ALPHA_70, ALPHA_MAGENTA_KEY}) {
        SCOPED_TRACE(int(mode));
        const Decoded a = Decode(WritePng(rgba), mode);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.pixels, rgba.rows);
        const Decoded p = Decode(WritePng(palette), mode);
        ASSERT_TRUE(p.ok);
        // Starts at 3 and steps by 4, so it visits only the alpha byte of each pixel.
        for (size_t i = 3; i < p.pixels.size(); i += 4) ASSERT_EQ(p.pixels[i], 255);
    }
}

// The result is compared with the source rows and not with libpng, which refuses filter types
// above 4.
TEST(PngReader, FilterTypesAboveFourAreUnfilteredAsPaeth) {
    for (uint8_t type : {0, 2, 6}) {
        PngSpec s = Image(type, 9, 6, 21);
        // The three types repeat over the six rows, so each is used once in the upper half and
        // once in the lower.
        s.filters = {9, 5, 255};  // the writer filters these rows with Paeth
        const Decoded d = Decode(WritePng(s));
        ASSERT_TRUE(d.ok);
        // RGB output has an added alpha byte, so only the three colour samples are compared; grey
        // and RGBA output equals the rows byte for byte.
        if (type == 2) {
            for (size_t i = 0; i < 9 * 6; ++i)
                for (int k = 0; k < 3; ++k) ASSERT_EQ(d.pixels[4 * i + k], s.rows[3 * i + k]);
        } else {
            EXPECT_EQ(d.pixels, s.rows);
        }
    }
    // With equal neighbours the three distances are all 0, and the result is the shared value
    // whichever way the tie is broken.
    EXPECT_EQ(PaethPredictor(7, 7, 7), 7);
    EXPECT_EQ(PaethPredictor(10, 20, 10), 20);  // pb = 0 wins when pa > 0
}

// The reader's chunk walk over damaged files.
std::vector<uint8_t> Chunk(const char* type, std::vector<uint8_t> data, bool badCrc = false) {
    std::vector<uint8_t> out;
    PutChunk(out, type, data);
    // Flips one bit in the last byte of the CRC, so the length, type and data stay intact and the
    // checksum is the only thing wrong.
    if (badCrc) out.back() ^= 1;
    return out;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Each file is put together from valid pieces with one thing changed. Chunks built here get a
// correct CRC unless the case is about the CRC, so the refusal has to come from the fault named in
// the case.
TEST(PngReader, RefusesDamagedFiles) {
    const PngSpec good = Image(2, 6, 4, 8);
    const std::vector<uint8_t> goodFile = WritePng(good);
    const std::vector<uint8_t> signature(goodFile.begin(), goodFile.begin() + 8);
    auto ihdr = [](uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace) {
        std::vector<uint8_t> d;
        PutBE32(d, w);
        PutBE32(d, h);
        d.insert(d.end(), {depth, type, 0, 0, interlace});
        return Chunk("IHDR", d);
    };
    const std::vector<uint8_t> zdata = ZlibOf(FilterRows(good), 6);
    const std::vector<uint8_t> idat = Chunk("IDAT", zdata);
    const std::vector<uint8_t> iend = Chunk("IEND", {});
    // An empty body stands for the good image data, so a file without any IDAT cannot be made
    // through this helper and is joined by hand in the table.
    auto with = [&](std::vector<uint8_t> header, std::vector<uint8_t> body = {}) {
        return Join({signature, header, body.empty() ? idat : body, iend});
    };
    std::vector<uint8_t> badIhdrCrc = goodFile;
    // 8 bytes of signature, 8 of length and type and 13 of data come first, so this is the first
    // byte of the IHDR checksum.
    badIhdrCrc[8 + 8 + 13] ^= 1;
    // The last header byte, the interlace method, is left out, while the chunk's length and CRC
    // agree with the 12 bytes that remain.
    std::vector<uint8_t> shortIhdr =
        Join({signature, Chunk("IHDR", {0, 0, 0, 6, 0, 0, 0, 4, 8, 2, 0, 0}), idat, iend});
    // A full IDAT comes first, then a chunk header that claims 0xFFFFFFF0 bytes. Adding that
    // length to an offset in 32 bits would wrap, so the bounds check must not do so.
    std::vector<uint8_t> longChunk =
        with(ihdr(6, 4, 8, 2, 0), Join({idat, {0xFF, 0xFF, 0xFF, 0xF0, 'I', 'D', 'A', 'T'}}));
    PngSpec palette = Image(3, 4, 4, 2);
    PngSpec noPalette = palette;
    noPalette.palette.clear();
    // Half of a valid stream inside a chunk with a correct CRC: the shortage shows only when
    // inflating yields too few scanline bytes.
    std::vector<uint8_t> lostHalf(zdata.begin(), zdata.begin() + zdata.size() / 2);

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // Widths go up to 16384, so 16385 fails on its own, while 16384 x 16384 fails because the data
    // are far too few: the good stream inflates to 4 x 19 = 76 bytes. The palette of 257 entries
    // is 771 bytes and is refused even though an RGB image does not need one.
    const Case cases[] = {
        {"empty", {}},
        {"signature only", signature},
        {"IHDR with a bad CRC", badIhdrCrc},
        {"IHDR of 12 bytes", shortIhdr},
        {"width 0", with(ihdr(0, 4, 8, 2, 0))},
        {"height 0", with(ihdr(6, 0, 8, 2, 0))},
        {"width 16385", with(ihdr(16385, 4, 8, 2, 0))},
        {"16384 x 16384 from a few bytes", with(ihdr(16384, 16384, 8, 6, 0))},
        {"4294967295 x 4294967295", with(ihdr(0xFFFFFFFF, 0xFFFFFFFF, 8, 2, 0))},
        {"bit depth 16", with(ihdr(6, 4, 16, 2, 0))},
        {"bit depth 4", with(ihdr(6, 4, 4, 2, 0))},
        {"interlaced", with(ihdr(6, 4, 8, 2, 1))},
        {"colour type 4", with(ihdr(6, 4, 8, 4, 0))},
        {"colour type 7", with(ihdr(6, 4, 8, 7, 0))},
        {"palette of 257 entries",
         with(ihdr(6, 4, 8, 2, 0), Join({Chunk("PLTE", std::vector<uint8_t>(771, 1)), idat}))},
        {"palette image without a palette", WritePng(noPalette)},
        {"image data that inflate short", with(ihdr(6, 4, 8, 2, 0), Chunk("IDAT", lostHalf))},
        {"image data with a bad CRC", with(ihdr(6, 4, 8, 2, 0), Chunk("IDAT", zdata, true))},
        {"no image data", Join({signature, ihdr(6, 4, 8, 2, 0), iend})},
        {"image data not zlib",
         with(ihdr(6, 4, 8, 2, 0), Chunk("IDAT", std::vector<uint8_t>(40, 0xFF)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectCleared(Decode(c.file));
    }
    // A chunk whose length runs past the end of the file is not read; the data
    // before it are whole, so the file still decodes.
    EXPECT_TRUE(Decode(longChunk).ok);
    EXPECT_TRUE(Decode(goodFile).ok);
    // Null data with a non-zero size must be refused without being read, and the image must be
    // left empty.
    ExpectCleared([] {
        Decoded d;
        d.ok = DecodePng(nullptr, 10, &d.image, 0);
        return d;
    }());
    // The same bytes decoded just above, so the missing output image is the sole reason for this
    // refusal.
    EXPECT_FALSE(DecodePng(goodFile.data(), goodFile.size(), nullptr, 0));
}

TEST(PngReader, ChunkWalk) {
    const PngSpec spec = Image(6, 20, 10, 4);
    const std::vector<uint8_t> z = ZlibOf(FilterRows(spec), 9);
    std::vector<uint8_t> header = WritePng(spec);
    // IHDR takes 25 bytes: 4 of length, 4 of type, 13 of data and 4 of CRC. The image data that
    // WritePng added are cut off, so the test can lay out its own chunks.
    header.resize(8 + 25);  // signature and IHDR
    const std::vector<uint8_t> iend = Chunk("IEND", {});

    // Many one-byte chunks, an IDAT with a bad CRC between them (dropped), and an
    // unknown chunk ending in "D" before the data.
    std::vector<uint8_t> file = Join({header, Chunk("zzzD", std::vector<uint8_t>(3000, 7))});
    size_t halfEnd = 0;  // the end of the chunk holding the middle byte of the data
    for (size_t i = 0; i < z.size(); ++i) {
        const std::vector<uint8_t> one = Chunk("IDAT", {z[i]});
        file.insert(file.end(), one.begin(), one.end());
        if (i == z.size() / 2) halfEnd = file.size();
        // Placed after the fourth byte of the stream, where inflating has begun. If its four bytes
        // reached the inflater they would shift all that follows, and the pixels would not match.
        if (i == 3) {
            const std::vector<uint8_t> junk = Chunk("IDAT", {1, 2, 3, 4}, true);
            file.insert(file.end(), junk.begin(), junk.end());
        }
    }
    const size_t dataEnd = file.size();
    file.insert(file.end(), iend.begin(), iend.end());
    const Decoded whole = Decode(file);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.pixels, spec.rows);

    // Every cut: refused while image data are missing, decoded once they are
    // whole (the end of the stream and its checksum are not needed).
    for (size_t cut = 0; cut < file.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Decoded d = Decode(std::vector<uint8_t>(file.begin(), file.begin() + cut));
        if (cut < halfEnd) ExpectCleared(d);
        // From here on all IDAT chunks are whole, and only IEND is cut or missing, which must not
        // stop the decode.
        if (cut >= dataEnd) {
            EXPECT_TRUE(d.ok);
        }
        if (d.ok) {
            EXPECT_EQ(d.pixels, spec.rows);
        } else {
            ExpectCleared(d);
        }
    }
}

TEST(LoadPng, ReadsAFileAndRefusesAMissingOneAFolderAndAPipe) {
    // Grey, 10 x 3, so the decoded image is the 30 bytes compared below.
    const PngSpec spec = Image(0, 10, 3, 6);
    const std::vector<uint8_t> file = WritePng(spec);
    const std::string path = testing::TempDir() + "load_png_test.png";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    DecodedImage image{};
    ASSERT_TRUE(LoadPng(path.c_str(), &image, ALPHA_OPAQUE));
    EXPECT_EQ(image.isGrey, 1u);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + 30), spec.rows);
    std::free(image.pixels);
    // Removing the file also sets up the next check, which loads the same path and must find
    // nothing.
    std::remove(path.c_str());

    // Junk again, so that the cleared fields below are the work of the failed load.
    image = DecodedImage{reinterpret_cast<uint8_t*>(&image), 1, 1, 1, 1};
    EXPECT_FALSE(LoadPng(path.c_str(), &image, ALPHA_OPAQUE));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0u);
    EXPECT_FALSE(LoadPng(testing::TempDir().c_str(), &image, ALPHA_OPAQUE));  // a folder

    // Opening a named pipe waits for a writer: a reader that tried would hang,
    // and the alarm ends the test instead.
    const std::string pipe = testing::TempDir() + "load_png_test_pipe.png";
    std::remove(pipe.c_str());  // left by an earlier run that the alarm ended
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // SIGALRM ends the process by default, so a load that blocks on the pipe fails after 20
    // seconds; the alarm is cancelled as soon as the call returns.
    alarm(20);
    EXPECT_FALSE(LoadPng(pipe.c_str(), &image, ALPHA_OPAQUE));
    alarm(0);
    EXPECT_EQ(image.pixels, nullptr);
    std::remove(pipe.c_str());
}

}  // namespace
