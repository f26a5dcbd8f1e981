// Voice renderer for a run of frames: each voice over the whole run, then summed per frame.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/block_settings.h"
#include "engine/capture_ring.h"
#include "engine/engine_state.h"
#include "engine/hann_window.h"
#include "engine/simd.h"
#include "engine/voice_renderer.h"

namespace murmelix {

// Frames that renderVoiceRun takes at most at once (its buffers live on the stack).
constexpr int kMaxRunFrames = 256;

// Frames from now until the first active voice reaches its end (that frame
// included), at most `limit`.
inline int framesUntilFirstGrainEnd(int limit) {
    int frames = limit;
    for (const Voice& voice : gVoices) {
        if (!voice.active) continue;
        const int32_t remaining = voice.length - voice.age;
        if (remaining < frames) frames = remaining < 1 ? 1 : remaining;
    }
    return frames;
}

// Whether the voices may render `frames` frames one voice after the other,
// after all of them have been captured, with the results of frame-by-frame
// rendering. That holds unless a voice would read, in some frame k, a slot
// that the capture writes only in a later frame j > k of the run. Slot j of the
// run is firstWritePos + j; the voice reads floor(x_k) and floor(x_k) + 1, where
// x_k, its position relative to firstWritePos, is r + k * step up to the
// rounding of k single-precision additions and wraps (below k / 32 frames for
// positions under 2^19). The run is safe when every frame reads at or behind
// its own slot (x_k + 1 <= k) or every frame reads at or beyond the run's last
// slot (x_k >= frames); both bounds are linear in k, so their ends decide.
inline bool runRendersLikeFrames(int32_t firstWritePos, int frames) {
    constexpr double kRing = kRingFrames;
    const double last = frames - 1;
    for (const Voice& voice : gVoices) {
        if (!voice.active) continue;
        const double pos = voice.pos;
        const double step = voice.step;
        // Also false for NaN: such a voice is left to frame-by-frame rendering.
        if (!(pos >= 0.0 && pos <= kRing && std::fabs(step) * frames < kRing / 8)) return false;
        double r = pos - firstWritePos;
        if (r >= kRing / 2) r -= kRing;
        if (r < -kRing / 2) r += kRing;
        const double slack = 1.0 / 32 + 1e-6;
        const bool behind = r + 1.0 + 1e-6 <= 0.0 && r + last * (step + slack) + 1.0 <= last;
        const bool beyond = r - 1e-6 >= frames && r + last * (step - slack) >= frames;
        if (!behind && !beyond) return false;
    }
    return true;
}

// Whether every position a voice takes from here on, one wrap per frame, stays
// in [+0, 262144]: true from a start in that range (-0 excluded) as long as a
// step is far smaller than the ring. Such positions are never -0 (a sum is -0
// only when both terms are), so their truncation is their floor and needs no
// range guard.
inline bool positionsStayInRing(float pos, float step) {
    return pos >= 0.0f && pos <= kRingFramesF && !std::signbit(pos) &&
           std::fabs(step) < kRingFramesF / 8;
}

// Positions of every listed voice for `frames` frames, as advancePosition
// gives them frame after frame. The voices advance side by side, so their
// chains of additions overlap instead of waiting for one another.
inline void tracePositions(float (*positions)[kMaxRunFrames], float* pos, const float* step,
                           int frames) {
    for (int k = 0; k < frames; ++k) {
        for (int i = 0; i < kVoiceCount; ++i) {
            positions[i][k] = pos[i];
            pos[i] = advancePosition(pos[i], step[i]);
        }
    }
}

// One voice of a run from its traced positions and cached window values, four
// frames at a time: lane for lane the same single-precision operations as
// readRing and the window product.
inline void renderTraced(const float* positions, const float* window, float gainL, float gainR,
                         int frames, float* outL, float* outR) {
    const simd::Int4 mask = simd::splat(kRingMask);
    const simd::Int4 oneIndex = simd::splat(int32_t{1});
    const simd::Float4 one = simd::splat(1.0f);
    const simd::Float4 left = simd::splat(gainL);
    const simd::Float4 right = simd::splat(gainR);
    int k = 0;
    for (; k + 4 <= frames; k += 4) {
        // In-ring positions are never -0 and fit an int32: truncation is floor.
        const simd::Float4 p = simd::load(positions + k);
        const simd::Int4 whole = simd::truncateToInt(p);
        const simd::Float4 frac = simd::sub(p, simd::toFloat(whole));
        const simd::Int4 lower = simd::bitAnd(whole, mask);
        const simd::Int4 upper = simd::bitAnd(simd::add(lower, oneIndex), mask);
        const simd::Float4 s0 = simd::gather(gCaptureBuf, lower);
        const simd::Float4 s1 = simd::gather(gCaptureBuf, upper);
        const simd::Float4 s = simd::add(simd::mul(s1, frac), simd::mul(simd::sub(one, frac), s0));
        const simd::Float4 v = simd::mul(s, simd::load(window + k));
        simd::store(outL + k, simd::mul(v, left));
        simd::store(outR + k, simd::mul(v, right));
    }
    for (; k < frames; ++k) {
        const float v = readRing(positions[k]) * window[k];
        outL[k] = v * gainL;
        outR[k] = v * gainR;
    }
}

// Per frame, 0 plus the first `Count` voices in voice order. With the count
// fixed, the loop over frames vectorises by itself.
template <int Count>
inline void sumVoices(const float (*voiceL)[kMaxRunFrames], const float (*voiceR)[kMaxRunFrames],
                      int frames, float* wetL, float* wetR) {
    for (int k = 0; k < frames; ++k) {
        float left = 0.0f;
        float right = 0.0f;
        for (int n = 0; n < Count; ++n) {
            left = left + voiceL[n][k];
            right = right + voiceR[n][k];
        }
        wetL[k] = left;
        wetR[k] = right;
    }
}

// Renders `frames` frames of every active voice into wetL/wetR. The caller
// guarantees what frame-by-frame rendering would see: no voice reaches its end
// before the run's last frame, and runRendersLikeFrames holds. Voices whose
// window values are all cached and whose positions stay in the ring go first,
// side by side, while the cache cannot change; the others follow one by one
// (they may fill or take over the cache). Each voice's panned values are kept
// apart and summed per frame afterwards, in voice order into one running sum
// starting at 0, as frame-by-frame rendering adds them; the end-of-grain draws
// come last, in voice order.
inline void renderVoiceRun(const BlockSettings& s, int frames, float* wetL, float* wetR) {
    float voiceL[kVoiceCount][kMaxRunFrames];
    float voiceR[kVoiceCount][kMaxRunFrames];
    float positions[kVoiceCount][kMaxRunFrames];
    float pos[kVoiceCount];
    float step[kVoiceCount];
    bool traced[kVoiceCount];
    int order[kVoiceCount];
    int rendered = 0;
    const WindowCache& cache = gWindowCache;
    for (int i = 0; i < kVoiceCount; ++i) {
        const Voice& voice = gVoices[i];
        const bool active = voice.active;
        traced[i] = active && voice.length == cache.length &&
                    voice.age + frames <= cache.filledFrames &&
                    positionsStayInRing(voice.pos, voice.step);
        pos[i] = traced[i] ? voice.pos : 0.0f;
        step[i] = traced[i] ? voice.step : 0.0f;
        if (active) order[rendered++] = i;
    }
    tracePositions(positions, pos, step, frames);
    for (int n = 0; n < rendered; ++n) {
        const int i = order[n];
        if (!traced[i]) continue;
        Voice& voice = gVoices[i];
        renderTraced(positions[i], cache.values + voice.age, voice.gainL, voice.gainR, frames,
                     voiceL[n], voiceR[n]);
        voice.pos = pos[i];
        voice.age = voice.age + frames;
    }
    for (int n = 0; n < rendered; ++n) {
        const int i = order[n];
        if (traced[i]) continue;
        Voice& voice = gVoices[i];
        const int32_t age = voice.age;
        float p = voice.pos;
        for (int k = 0; k < frames; ++k) {
            const float v = readRing(p) * cachedHannWindow(age + k, voice.length);
            voiceL[n][k] = v * voice.gainL;
            voiceR[n][k] = v * voice.gainR;
            p = advancePosition(p, voice.step);
        }
        voice.pos = p;
        voice.age = age + frames;
    }
    for (int n = 0; n < rendered; ++n) {
        Voice& voice = gVoices[order[n]];
        if (voice.age >= voice.length) endGrainPass(voice, s.params.repeatChance);
    }

    static_assert(kVoiceCount == 6, "one case per number of voices");
    switch (rendered) {
    case 0: sumVoices<0>(voiceL, voiceR, frames, wetL, wetR); break;
    case 1: sumVoices<1>(voiceL, voiceR, frames, wetL, wetR); break;
    case 2: sumVoices<2>(voiceL, voiceR, frames, wetL, wetR); break;
    case 3: sumVoices<3>(voiceL, voiceR, frames, wetL, wetR); break;
    case 4: sumVoices<4>(voiceL, voiceR, frames, wetL, wetR); break;
    case 5: sumVoices<5>(voiceL, voiceR, frames, wetL, wetR); break;
    default: sumVoices<6>(voiceL, voiceR, frames, wetL, wetR); break;
    }
}

}  // namespace murmelix
