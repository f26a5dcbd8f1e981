// Grain scheduler: on each trigger, the next interval and possibly one new grain.
#pragma once

#include <math.h>
#include <cstdint>

#include "engine/block_settings.h"
#include "engine/correctly_rounded_math.h"
#include "engine/engine_state.h"
#include "engine/safe_convert.h"

namespace murmelix {

// Grain length in frames, always 32..131072. Huge values and infinity give the
// maximum; tiny values and NaN the minimum.
inline int32_t grainLengthFrames(float grainSizeMs, float sampleRateF) {
    const float x = (grainSizeMs * 0.001f) * sampleRateF;
    if (x >= static_cast<float>(kMaxGrainFrames)) return kMaxGrainFrames;
    if (!(x >= static_cast<float>(kMinGrainFrames))) return kMinGrainFrames;
    return static_cast<int32_t>(x);
}

// Extra look-back in frames for draw `u`; 0 where the product is not a
// representable 32-bit integer.
inline int32_t grainOffsetFrames(float u, float scrambleDepthMs, float sampleRateF) {
    return truncateToInt32OrZero(((u * scrambleDepthMs) * 0.001f) * sampleRateF);
}

// First ring index of the slice. Unsigned so that any offset wraps modulo 2^32.
inline int32_t sliceStartIndex(int32_t writePos, int32_t lengthFrames, int32_t offsetFrames) {
    const uint32_t start = static_cast<uint32_t>(writePos) - static_cast<uint32_t>(lengthFrames) -
                           static_cast<uint32_t>(offsetFrames);
    return static_cast<int32_t>(start & static_cast<uint32_t>(kRingMask));
}

// Writes a new grain on `voice`. The draws come u2..u5 in this order, the
// direction before the pitch even though the direction is applied last.
inline void startGrain(Voice& voice, const BlockSettings& s) {
    const int32_t length = grainLengthFrames(s.params.grainSizeMs, s.sampleRateF);
    const int32_t offset = grainOffsetFrames(nextRandom(), s.params.scrambleDepthMs, s.sampleRateF);
    const int32_t start = sliceStartIndex(gWritePos, length, offset);

    const bool backwards = s.params.reverseChance > nextRandom();
    float ratio = correctlyRoundedExp2((bipolar(nextRandom()) * s.params.pitchScramble) / 12.0f);
    if (backwards) ratio = -ratio;
    const float pan = bipolar(nextRandom()) * s.params.panScramble;

    // A backward grain reads its slice from the last sample down.
    const int32_t first = backwards ? ((start + length - 1) & kRingMask) : start;
    voice.length = length;
    voice.age = 0;
    voice.step = ratio;
    voice.pos = static_cast<float>(first);
    voice.startPos = voice.pos;
    voice.gainL = sqrtf((1.0f - pan) * 0.5f);
    voice.gainR = sqrtf((1.0f + pan) * 0.5f);
    voice.active = 1;
}

// Runs once in each frame whose clock has reached 1. The jitter draw is taken
// on every trigger; the grain draws only when a grain starts.
inline void runGrainScheduler(const BlockSettings& s) {
    const float jitter = bipolar(nextRandom());
    gGrainPhase = gGrainPhase - ((jitter * s.params.rateJitter) * 0.5f + 1.0f);
    if (gGrainPhase < 0.0f) gGrainPhase = 0.0f;

    int sounding = 0;
    int freeVoice = -1;
    for (int i = 0; i < kVoiceCount; ++i) {
        if (gVoices[i].active) {
            ++sounding;
        } else if (freeVoice < 0) {
            freeVoice = i;
        }
    }
    if (freeVoice < 0 || sounding >= s.densityLimit) return;
    startGrain(gVoices[freeVoice], s);
}

}  // namespace murmelix
