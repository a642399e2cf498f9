// Hashes of keys that come from files (group ids, node ids, frame numbers,
// positions). The hash is salted once per process, so that a file cannot pick
// keys that all land in one bucket of an index and make its lookups linear.
// Only where entries lie in memory depends on it; no result does.
#pragma once

#include <cstddef>
#include <cstdint>

// A strong 64-bit mix of the value with the process's salt.
uint64_t SaltedMix(uint64_t value);

// The mix of several values, in order.
inline uint64_t SaltedCombine(uint64_t seed, uint64_t value) {
    return SaltedMix(seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)));
}

struct SaltedHash {
    size_t operator()(uint32_t value) const { return size_t(SaltedMix(value)); }
};
