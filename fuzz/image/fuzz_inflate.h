// The decoder against zlib on the same bytes: where zlib decodes a stream to its
// end or to the output limit, the decoder must give the same bytes; where zlib
// fails, the two agree over the bytes both wrote. Either way the decoder stays
// inside its buffers and reports a status that fits where it stopped, and its
// lookup tables give what the tree walk gives.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/deflate.h"
#include "image/deflate_codes.h"

// Small enough to keep runs fast, larger than the 32 KiB window.
constexpr uint32_t kFuzzOutputLimit = 1 << 16;

struct InflateRun {
    std::vector<uint8_t> output;  // the whole output buffer afterwards
    uint32_t end = 0;
    InflateReport report;
};

inline InflateRun RunInflate(const std::vector<uint8_t>& input, bool zlibHeader, uint32_t limit) {
    InflateRun run;
    run.output.assign(limit, 0);
    g_inflateLimit = limit;
    const uint32_t size = uint32_t(input.size());
    run.end = zlibHeader ? InflateZlib(input.data(), size, run.output.data(), limit, 0, &run.report)
                         : Inflate(input.data(), size, run.output.data(), limit, 0, &run.report);
    return run;
}

// The decoder by its lookup tables and by the tree walk alone must agree on
// every byte of the output buffer, the end, the status and the stop bit.
inline InflateRun InflateBothWays(const std::vector<uint8_t>& input, bool zlibHeader,
                                  uint32_t limit) {
    InflateRun run = RunInflate(input, zlibHeader, limit);
    g_inflateByWalk = true;
    const InflateRun walk = RunInflate(input, zlibHeader, limit);
    g_inflateByWalk = false;
    if (run.end != walk.end || run.report.status != walk.report.status ||
        run.report.stopBit != walk.report.stopBit || run.output != walk.output)
        std::abort();
    return run;
}

inline void CheckInflateAgainstZlib(const uint8_t* data, size_t size, bool zlibHeader) {
    if (size > (1u << 20)) return;
    // Exactly-sized copies, so any read or write past them is caught.
    std::vector<uint8_t> input(data, data + size);
    // A second limit, taken from the input's size, cuts streams at other places.
    InflateBothWays(input, zlibHeader, uint32_t(size * 613) % kFuzzOutputLimit);
    const InflateRun run = InflateBothWays(input, zlibHeader, kFuzzOutputLimit);
    const uint32_t end = run.end;
    const InflateReport& report = run.report;
    const std::vector<uint8_t>& output = run.output;
    if (end > kFuzzOutputLimit) std::abort();
    if (report.stopBit > uint64_t(size) * 8) std::abort();
    // The limit is reported exactly when the output reached it (a final block
    // that ends right there may report done).
    if (report.status == INFLATE_LIMIT && end != kFuzzOutputLimit) std::abort();
    if (end == kFuzzOutputLimit && report.status != INFLATE_LIMIT && report.status != INFLATE_DONE)
        std::abort();

    z_stream z{};
    if (inflateInit2(&z, zlibHeader ? 15 : -15) != Z_OK) return;
    std::vector<uint8_t> reference(kFuzzOutputLimit);
    z.next_in = input.data();
    z.avail_in = uInt(size);
    z.next_out = reference.data();
    z.avail_out = kFuzzOutputLimit;
    const int ret = inflate(&z, Z_FINISH);
    const size_t produced = z.total_out;
    inflateEnd(&z);

    const bool zlibWhole =
        ret == Z_STREAM_END || (ret == Z_BUF_ERROR && produced == kFuzzOutputLimit);
    if (zlibWhole) {
        if (end != produced) std::abort();
        if (report.status != INFLATE_DONE && report.status != INFLATE_LIMIT) std::abort();
    }
    const size_t common = end < produced ? end : produced;
    if (std::memcmp(output.data(), reference.data(), common) != 0) std::abort();
}
