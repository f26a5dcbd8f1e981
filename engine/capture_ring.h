// The capture ring: writing the dry input into it, reading it at fractional positions.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace murmelix {

// The ring always holds the dry input, captured before the overwrite.
inline void captureFrame(const float* io) {
    gCaptureBuf[gWritePos] = (io[0] + io[1]) * 0.5f;
    gWritePos = (gWritePos + 1) & kRingMask;
}

// Captures `frames` frames in a row. The ring wraps between two stretches,
// never inside one, so the loop over a stretch vectorises by itself.
inline void captureFrames(const float* io, int frames) {
    while (frames > 0) {
        const int room = kRingFrames - gWritePos;
        const int stretch = frames < room ? frames : room;
        float* ring = gCaptureBuf + gWritePos;
        for (int k = 0; k < stretch; ++k) ring[k] = (io[2 * k] + io[2 * k + 1]) * 0.5f;
        gWritePos = (gWritePos + stretch) & kRingMask;
        io += 2 * stretch;
        frames -= stretch;
    }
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
