// Output samples measured, and made safe for a file of integer samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

namespace detail {

// Peak and non-finite count sample by sample, and for an integer file the
// safe samples written back. The running values stay in locals, not in the
// caller's figures: the compiler cannot tell those from the floats being
// written, so they would be loaded and stored for every sample. The peak is
// kept as the bits of the magnitude, whose order as integers is the order of
// the non-negative floats they encode; NaN and the infinities are the
// patterns from 0x7F800000.
template <bool kForIntegerFile>
void measureEachSample(float* samples, int count, float& peak, long long& nonFiniteSamples) {
    constexpr int32_t kMagnitudeMask = 0x7FFFFFFF;
    constexpr int32_t kInfinityBits = 0x7F800000;
    int32_t peakBits;
    std::memcpy(&peakBits, &peak, sizeof peakBits);
    int32_t nonFinite = 0;
    for (int i = 0; i < count; ++i) {
        int32_t bits;
        std::memcpy(&bits, &samples[i], sizeof bits);
        const int32_t magnitude = bits & kMagnitudeMask;
        const int32_t finite = magnitude < kInfinityBits;
        peakBits = std::max(peakBits, magnitude * finite);
        nonFinite += 1 - finite;
        if (kForIntegerFile) {
            const int32_t safe = forIntegerFileBits(bits);
            std::memcpy(&samples[i], &safe, sizeof safe);
        }
    }
    std::memcpy(&peak, &peakBits, sizeof peakBits);
    nonFiniteSamples += nonFinite;
}

// The largest magnitude among samples[0, count), NaN passed over, and
// whether any sample is not finite, in four lanes (GCC's and Clang's vector
// types, SIMD on every target that has it). The maximum of numbers is the
// same in any order; x * 0 is NaN exactly for the infinities and NaN, and
// NaN stays in a sum.
inline float largestMagnitude(const float* samples, int count, bool& nonFinite) {
    using Floats = float __attribute__((vector_size(16)));
    using Ints = int32_t __attribute__((vector_size(16)));
    const Ints magnitudeMask = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    Floats largest = {0.0f, 0.0f, 0.0f, 0.0f};
    Floats check = {0.0f, 0.0f, 0.0f, 0.0f};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        Floats x;
        std::memcpy(&x, samples + i, sizeof x);
        const Floats magnitude =
            reinterpret_cast<Floats>(reinterpret_cast<Ints>(x) & magnitudeMask);
        largest = magnitude > largest ? magnitude : largest;
        check += x * 0.0f;
    }
    float result = 0.0f;
    float checkSum = 0.0f;
    for (int k = 0; k < 4; ++k) {
        result = largest[k] > result ? largest[k] : result;
        checkSum += check[k];
    }
    for (; i < count; ++i) {
        const float magnitude = std::fabs(samples[i]);
        result = magnitude > result ? magnitude : result;
        checkSum += samples[i] * 0.0f;
    }
    nonFinite = std::isnan(checkSum);
    return result;
}

}  // namespace detail

// Raises `peak` to the largest magnitude among the finite samples of the
// block and counts the others; for an integer file, makes each sample
// forIntegerFile of itself. Most blocks are finite and, for an integer file,
// within full scale: they are only read, in one fast pass; the others are
// done sample by sample.
inline void measureAndCondition(float* samples, int count, bool floatOutput, float& peak,
                                long long& nonFiniteSamples) {
    bool nonFinite;
    const float largest = detail::largestMagnitude(samples, count, nonFinite);
    if (!nonFinite && (floatOutput || largest <= 1.0f)) {
        peak = std::max(peak, largest);
    } else if (floatOutput) {
        detail::measureEachSample<false>(samples, count, peak, nonFiniteSamples);
    } else {
        detail::measureEachSample<true>(samples, count, peak, nonFiniteSamples);
    }
}

}  // namespace host
