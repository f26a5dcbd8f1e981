// Voice renderer for one frame: windowed, interpolated, panned grains summed into the wet pair.
#pragma once

#include <cstdint>

#include "engine/block_settings.h"
#include "engine/capture_ring.h"
#include "engine/engine_state.h"
#include "engine/hann_window.h"

namespace murmelix {

struct WetPair {
    float left;
    float right;
};

// A voice that has used up its length: one draw decides repeat or retire.
// Out of line because it happens once per grain, not once per frame.
__attribute__((noinline)) inline void endGrainPass(Voice& voice, float repeatChance) {
    if (repeatChance > nextRandom()) {
        voice.pos = voice.startPos;
        voice.age = 0;
    } else {
        voice.active = 0;
    }
}

// Renders one frame of every active voice, in voice order, and repeats or
// retires the voices that reach their end (one draw each, in voice order).
inline WetPair renderVoices(const BlockSettings& s) {
    WetPair wet = {0.0f, 0.0f};
    for (Voice& voice : gVoices) {
        if (!voice.active) continue;
        const int32_t age = voice.age;
        const int32_t length = voice.length;
        const float pos = voice.pos;
        const float w = cachedHannWindow(age, length);
        const float v = readRing(pos) * w;
        wet.left = wet.left + v * voice.gainL;
        wet.right = wet.right + v * voice.gainR;

        voice.pos = advancePosition(pos, voice.step);
        voice.age = age + 1;
        if (__builtin_expect(age + 1 >= length, 0)) endGrainPass(voice, s.params.repeatChance);
    }
    return wet;
}

}  // namespace murmelix
