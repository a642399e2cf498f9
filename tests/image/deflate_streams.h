// Helpers for the DEFLATE tests: a bit writer for hand-made streams, canonical
// codes for a test encoder, and zlib as the reference compressor and decoder.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Writes bits least significant first, as DEFLATE packs them.
class BitWriter {
public:
    void Bits(uint32_t value, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Bit((value >> i) & 1);
    }
    // A Huffman code, its most significant bit first.
    void Code(uint32_t code, uint32_t length) {
        for (uint32_t i = length; i-- > 0;) Bit((code >> i) & 1);
    }
    void AlignToByte() {
        while (bit_ % 8 != 0) Bit(0);
    }
    void Byte(uint8_t value) { Bits(value, 8); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Fixed-code symbols of the format.
    void FixedLiteral(uint32_t symbol) {
        if (symbol < 144)
            Code(0x30 + symbol, 8);
        else if (symbol < 256)
            Code(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            Code(symbol - 256, 7);
        else
            Code(0xC0 + symbol - 280, 8);
    }
    void FixedDistance(uint32_t symbol) { Code(symbol, 5); }

    // A stored block holding the bytes of text; nlen is normally ~len.
    void Stored(bool final, const std::string& text, bool badNlen = false) {
        Bits(final ? 1 : 0, 1);
        Bits(0, 2);
        AlignToByte();
        const uint32_t len = uint32_t(text.size());
        Bits(len, 16);
        Bits(badNlen ? 0x1234 : (~len & 0xFFFF), 16);
        for (char c : text) Byte(uint8_t(c));
    }

private:
    void Bit(uint32_t b) {
        if (bit_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() |= uint8_t(b << (bit_ % 8));
        ++bit_;
    }
    std::vector<uint8_t> bytes_;
    uint64_t bit_ = 0;
};

// Canonical codes (most significant bit first) for the given lengths.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint32_t>& lengths) {
    uint32_t count[16] = {}, next[16] = {};
    for (uint32_t len : lengths)
        if (len) ++count[len];
    uint32_t code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

// A dynamic block header giving literal/length and distance code lengths. The
// code-length code is complete: symbols 0-12 of 4 bits, 13-18 of 5 bits. Only
// literal code lengths 0-15 are written (no runs) unless `prefix` holds code-length
// symbols (with their extra bits) to write first.
struct DynamicCodes {
    std::vector<uint32_t> literal, literalCodes, distance, distanceCodes;
};
inline DynamicCodes DynamicHeader(BitWriter& w, bool final, std::vector<uint32_t> literal,
                                  std::vector<uint32_t> distance) {
    w.Bits(final ? 1 : 0, 1);
    w.Bits(2, 2);
    w.Bits(uint32_t(literal.size() - 257), 5);
    w.Bits(uint32_t(distance.size() - 1), 5);
    w.Bits(19 - 4, 4);
    std::vector<uint32_t> clLengths(19);
    for (int s = 0; s < 19; ++s) clLengths[s] = s <= 12 ? 4 : 5;
    const std::vector<uint32_t> clCodes = CanonicalCodes(clLengths);
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int i = 0; i < 19; ++i) w.Bits(clLengths[order[i]], 3);
    for (uint32_t len : literal) w.Code(clCodes[len], clLengths[len]);
    for (uint32_t len : distance) w.Code(clCodes[len], clLengths[len]);
    DynamicCodes codes{literal, {}, distance, {}};
    std::vector<uint32_t> litForCodes(literal.begin(),
                                      literal.begin() + std::min<size_t>(literal.size(), 286));
    std::vector<uint32_t> distForCodes(distance.begin(),
                                       distance.begin() + std::min<size_t>(distance.size(), 30));
    codes.literalCodes = CanonicalCodes(litForCodes);
    codes.distanceCodes = CanonicalCodes(distForCodes);
    return codes;
}

// zlib's compression of data; windowBits -15 gives a raw stream, 15 a zlib stream.
inline std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data, int level, int strategy,
                                         int windowBits) {
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, windowBits, 8, strategy);
    std::vector<uint8_t> out(deflateBound(&s, uLong(data.size())) + 64);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = uInt(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// zlib's decoding of a stream into at most `capacity` bytes: the bytes it wrote
// (also when it fails) and whether it reached the stream's end.
struct ZlibDecode {
    std::vector<uint8_t> bytes;
    bool complete = false;
};
inline ZlibDecode ZlibInflate(const uint8_t* data, size_t size, size_t capacity, int windowBits) {
    z_stream s{};
    inflateInit2(&s, windowBits);
    ZlibDecode result;
    result.bytes.resize(capacity + 1);
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = uInt(size);
    s.next_out = result.bytes.data();
    s.avail_out = uInt(capacity);
    const int ret = inflate(&s, Z_FINISH);
    result.complete = ret == Z_STREAM_END;
    result.bytes.resize(s.total_out);
    inflateEnd(&s);
    return result;
}
