// Floats and rendered buffers compared by their bits, and a hash of the bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace murmelix_test {

inline uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float floatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Bit for bit, so a signed zero or a NaN's payload counts as a difference.
inline bool sameFloatBits(float a, float b) { return bitsOf(a) == bitsOf(b); }

// Bit for bit, except that every NaN matches every NaN: for comparisons with
// code whose NaNs are not made one, such as the reference model, where which
// operand's payload a NaN result carries is the compiler's choice of operand
// order and the CPU's default NaN. The module writes every NaN as 0x7FC00000.
inline bool sameBitsOrBothNaN(float a, float b) {
    return sameFloatBits(a, b) || (std::isnan(a) && std::isnan(b));
}

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Index of the first sample whose bits differ, or -1 when both buffers have
// the same length and the same bits; a shorter buffer differs where it ends.
inline long long firstDifferentSample(const std::vector<float>& a, const std::vector<float>& b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i)
        if (!sameFloatBits(a[i], b[i])) return static_cast<long long>(i);
    return a.size() == b.size() ? -1 : static_cast<long long>(common);
}

// The same for interleaved stereo, counted in frames.
inline long firstDifferentFrame(const std::vector<float>& a, const std::vector<float>& b) {
    const long long sample = firstDifferentSample(a, b);
    return sample < 0 ? -1 : static_cast<long>(sample / 2);
}

// 64-bit FNV-1a over the bits of every float added, in order. Real-time
// safe, so it can follow the module's output inside a filtered child.
struct BitHash {
    uint64_t value = 1469598103934665603ull;

    void add(float sample) { value = (value ^ bitsOf(sample)) * 1099511628211ull; }
};

}  // namespace murmelix_test
