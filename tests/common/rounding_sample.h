// The fixed samples of the correctly rounded functions' arguments that the
// tests hash, and the hash: shared by tests/module and bench/rounding_proof.cpp.
#pragma once

#include <cstdint>

namespace murmelix_test {

// 6.2831855f, 2*pi rounded up to single precision: the window's largest argument.
constexpr uint32_t kCosDomainEndBits = 0x40C90FDBu;

// Every 1021st float from 0 up, and the end: about a million arguments,
// tiny ones to 2*pi.
template <class Visit>
void forEachCosSample(Visit visit) {
    constexpr uint32_t kStride = 1021;
    for (uint32_t bits = 0; bits < kCosDomainEndBits; bits += kStride) visit(bits);
    visit(kCosDomainEndBits);
}

// Every 2039th bit pattern of all 2^32, both signs, NaNs and infinities
// included: about a million of them with a finite, nonzero, non-infinite power.
template <class Visit>
void forEachExp2Sample(Visit visit) {
    constexpr uint64_t kStride = 2039;
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += kStride) {
        visit(static_cast<uint32_t>(bits));
    }
}

// FNV-1a over the results' bits, in the order of the sample.
class ResultHash {
public:
    void add(uint32_t bits) {
        for (int b = 0; b < 4; ++b) {
            hash_ ^= (bits >> (8 * b)) & 0xFFu;
            hash_ *= 1099511628211ull;
        }
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 1469598103934665603ull;
};

}  // namespace murmelix_test
