// Float samples made safe for a file of integer samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace host {

// NaN would convert to an arbitrary integer and overs would wrap, so NaN
// becomes 0 and everything else is clipped to full scale.
inline float forIntegerFile(float sample) {
    return std::isnan(sample) ? 0.0f : std::min(1.0f, std::max(-1.0f, sample));
}

// forIntegerFile on a sample's bits, with the same result bit for bit, in
// integer operations that vectorise beside the peak measurement.
inline int32_t forIntegerFileBits(int32_t bits) {
    constexpr int32_t kMagnitudeMask = 0x7FFFFFFF;
    constexpr int32_t kOneBits = 0x3F800000;
    constexpr int32_t kInfinityBits = 0x7F800000;
    const int32_t magnitude = bits & kMagnitudeMask;
    const int32_t clipped = magnitude > kOneBits ? (bits & ~kMagnitudeMask) | kOneBits : bits;
    return magnitude > kInfinityBits ? 0 : clipped;
}

}  // namespace host
