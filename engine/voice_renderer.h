// Voice renderer: windowed, interpolated, panned grains summed into the wet pair.
#pragma once

#include <math.h>
#include <cstdint>

#include "engine/block_loop.h"
#include "engine/engine_state.h"
#include "engine/safe_convert.h"

namespace murmelix {

constexpr float kTwoPi = 6.2831855f;  // 2*pi rounded to single precision

struct WetPair {
    float left;
    float right;
};

// Hann window at `age` of `length`: 0 at age 0, 1 half-way.
inline float hannWindow(int32_t age, int32_t length) {
    const float c = cosf((static_cast<float>(age) / static_cast<float>(length)) * kTwoPi);
    return 0.5f - (c * 0.5f);
}

// Linear interpolation at a fractional ring position. Both indices are masked,
// so even a position outside the ring reads inside it.
inline float readRing(float pos) {
    const uint32_t i0 = static_cast<uint32_t>(truncateToInt32OrZero(pos)) & kRingMask;
    const uint32_t i1 = (i0 + 1u) & kRingMask;
    const float frac = pos - floorf(pos);
    return (gCaptureBuf[i1] * frac) + ((1.0f - frac) * gCaptureBuf[i0]);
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

// Renders one frame of every active voice, in voice order, and repeats or
// retires the voices that reach their end (one draw each, in voice order).
inline WetPair renderVoices(const BlockSettings& s) {
    WetPair wet = {0.0f, 0.0f};
    for (Voice& voice : gVoices) {
        if (!voice.active) continue;
        const float w = hannWindow(voice.age, voice.length);
        const float v = readRing(voice.pos) * w;
        wet.left = wet.left + v * voice.gainL;
        wet.right = wet.right + v * voice.gainR;

        voice.pos = advancePosition(voice.pos, voice.step);
        voice.age = voice.age + 1;
        if (voice.age >= voice.length) {
            if (s.repeatChance > nextRandom()) {
                voice.pos = voice.startPos;
                voice.age = 0;
            } else {
                voice.active = 0;
            }
        }
    }
    return wet;
}

}  // namespace murmelix
