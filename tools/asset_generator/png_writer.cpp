/*
 * Encodes an image as a PNG held in memory. FilterImage predicts each row from its neighbours so
 * that it compresses better, ZlibCompress packs all filtered rows into one stream, and EncodePng
 * spreads that stream over IDAT chunks between the header and the end chunk. WriteChunk frames
 * every chunk with its length and CRC.
 */
#include "png_writer.h"

#include <array>
#include <cstdlib>

#include "checksums.h"
#include "deflate_writer.h"

namespace assets {
namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The array type admits only a four-character literal with its terminating zero, which is not
// written. The CRC covers type and data but not the length, hence the start noted after the length
// is out.
void WriteChunk(ByteBuffer& out, const char (&type)[5], const uint8_t* data, size_t size) {
    PutU32BE(out, uint32_t(size));
    const size_t typeStart = out.size();
    PutText(out, std::string_view(type, 4));
    PutBytes(out, data, size);
    PutU32BE(out, Crc32(out.data() + typeStart, size + 4));
}

// Returns the neighbour closest to left + up - upLeft. Ties go to left, then up, an order a
// decoder must share. For 10, 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and up
// is chosen.
uint8_t Paeth(int left, int up, int upLeft) {
    const int p = left + up - upLeft;
    const int pa = std::abs(p - left);
    const int pb = std::abs(p - up);
    const int pc = std::abs(p - upLeft);
    if (pa <= pb && pa <= pc) return uint8_t(left);
    if (pb <= pc) return uint8_t(up);
    return uint8_t(upLeft);
}

// The row filtered with filter type `type`; prior is null for the first row.
void FilterRow(int type, const uint8_t* row, const uint8_t* prior, size_t length, size_t bpp,
               uint8_t* out) {
    for (size_t x = 0; x < length; ++x) {
        // Neighbours outside the image count as 0; bpp steps back a whole pixel, so each channel
        // is predicted from itself.
        const int left = x >= bpp ? row[x - bpp] : 0;
        const int up = prior ? prior[x] : 0;
        const int upLeft = (prior && x >= bpp) ? prior[x - bpp] : 0;
        int predictor = 0;
        switch (type) {
            case 1:
                predictor = left;
                break;
            case 2:
                predictor = up;
                break;
            case 3:
                predictor = (left + up) >> 1;
                break;
            case 4:
                predictor = Paeth(left, up, upLeft);
                break;
            default:
                break;
        }
        // The difference wraps modulo 256, which a decoder undoes by adding: 5 - 10 is stored as
        // 251.
        out[x] = uint8_t(row[x] - predictor);
    }
}

// Rows with their filter bytes, each row's filter chosen by the smallest sum of
// the filtered bytes taken as signed values; ties go to the lower type.
ByteBuffer FilterImage(const Image& image) {
    const size_t bpp = image.channels;
    const size_t length = size_t(image.width) * bpp;
    ByteBuffer filtered;
    filtered.reserve((length + 1) * image.height);
    ByteBuffer candidate(length);
    ByteBuffer best(length);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = &image.pixels[y * length];
        // Prediction uses the original row above, not its filtered form, as a decoder has that row
        // restored by then.
        const uint8_t* prior = y > 0 ? row - length : nullptr;
        long bestCost = -1;
        int bestType = 0;
        for (int type = 0; type <= 4; ++type) {
            FilterRow(type, row, prior, length, bpp, candidate.data());
            long cost = 0;
            // A byte of 251 stands for -5 and costs 5.
            for (uint8_t b : candidate) cost += b < 128 ? b : 256 - b;
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                bestType = type;
                // The swap keeps the winner without copying; the old best becomes scratch space
                // that the next FilterRow overwrites entirely.
                best.swap(candidate);
            }
        }
        filtered.push_back(uint8_t(bestType));
        PutBytes(filtered, best);
    }
    return filtered;
}

}  // namespace

ByteBuffer EncodePng(const Image& image) {
    ByteBuffer out(kSignature.begin(), kSignature.end());

    ByteBuffer header;
    PutU32BE(header, image.width);
    PutU32BE(header, image.height);
    PutU8(header, 8);                            // bit depth
    PutU8(header, image.channels == 1 ? 0 : 2);  // colour type: grey or RGB
    PutU8(header, 0);                            // compression: DEFLATE
    PutU8(header, 0);                            // filter method: adaptive
    PutU8(header, 0);                            // no interlacing
    WriteChunk(out, "IHDR", header.data(), header.size());

    const ByteBuffer stream = ZlibCompress(FilterImage(image));
    const size_t half = (stream.size() + 1) / 2;
    // Half is rounded up, so a stream below the limit gives two chunks: 101 bytes split into 51
    // and 50. Decoders join the pieces, so a cut may fall anywhere.
    const size_t piece = half < kMaxIdatBytes ? half : kMaxIdatBytes;
    for (size_t pos = 0; pos < stream.size(); pos += piece) {
        const size_t size = stream.size() - pos < piece ? stream.size() - pos : piece;
        WriteChunk(out, "IDAT", stream.data() + pos, size);
    }

    WriteChunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace assets
