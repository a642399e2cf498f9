/*
 * Mixes values with a random salt drawn on first use; the function-local static makes its
 * initialisation thread-safe and gives later calls the same salt.
 */
#include "model/salted_hash.h"

#include <random>

namespace {

uint64_t ProcessSalt() {
    static const uint64_t salt = [] {
        std::random_device device;
        return uint64_t(device()) << 32 ^ uint64_t(device());
    }();
    return salt;
}

}  // namespace

uint64_t SaltedMix(uint64_t value) {
    // The finaliser of splitmix64.
    uint64_t z = value ^ ProcessSalt();
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
