// The capture ring: writing the dry input into it, reading it at fractional positions.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/engine_state.h"

namespace murmelix {

// The ring always holds the dry input, captured before the overwrite.
inline void captureFrame(const float* io) {
    gCaptureBuf[gWritePos] = (io[0] + io[1]) * 0.5f;
    gWritePos = (gWritePos + 1) & kRingMask;
}

// Captures the frames after the first of a run, four at a time where the ring
// does not wrap inside them.
inline void captureRest(const float* io, int frames) {
    int k = 1;
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f);
    while (k + 4 <= frames && gWritePos + 4 <= kRingFrames) {
        const __m128 a = _mm_loadu_ps(io + 2 * k);
        const __m128 b = _mm_loadu_ps(io + 2 * k + 4);
        const __m128 left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(gCaptureBuf + gWritePos, _mm_mul_ps(_mm_add_ps(left, right), half));
        gWritePos = (gWritePos + 4) & kRingMask;
        k += 4;
    }
#endif
    for (; k < frames; ++k) captureFrame(io + 2 * k);
}

// Where a fractional ring position falls: the lower of the two slots that
// interpolation reads, and the fraction between them.
struct RingPoint {
    uint32_t index;  // truncated position, masked into the ring
    float frac;      // pos - floor(pos)
};

// One truncation serves both the index and the fraction. The fraction equals
// pos - floorf(pos) bit for bit for every float: inside the 32-bit range the
// truncated value t is exact and pos - t is the exact fractional part, so for a
// negative non-integer (pos - t) + 1 rounds the same real number as
// pos - (t - 1) = pos - floor(pos); adding +0 turns the -0 of pos = -0 into the
// +0 that floorf gives; outside that range floorf(pos) is pos itself (integers,
// infinities, NaN), which is what t holds there. A NaN or out-of-range position
// gives index 0, as the guarded truncation does.
inline RingPoint locateInRing(float pos) {
    int32_t whole = 0;
    float wholeF = pos;
    if (pos >= -2147483648.0f && pos < 2147483648.0f) {
        whole = static_cast<int32_t>(pos);
        wholeF = static_cast<float>(whole);
    }
    float frac = pos - wholeF;
    if (frac < 0.0f) frac = frac + 1.0f;
    frac = frac + 0.0f;
    return {static_cast<uint32_t>(whole) & kRingMask, frac};
}

// Linear interpolation at a fractional ring position. Both indices are masked,
// so even a position outside the ring reads inside it.
inline float readRing(float pos) {
    const RingPoint at = locateInRing(pos);
    const uint32_t i1 = (at.index + 1u) & kRingMask;
    return (gCaptureBuf[i1] * at.frac) + ((1.0f - at.frac) * gCaptureBuf[at.index]);
}

// Moves a read position by one step with a single wrap: a tiny negative
// position wraps to exactly 262144, which reads as index 0.
inline float advancePosition(float pos, float step) {
    float p = pos + step;
    if (p >= kRingFramesF) {
        p = p - kRingFramesF;
    } else if (p < 0.0f) {
        p = p + kRingFramesF;
    }
    return p;
}

}  // namespace murmelix
