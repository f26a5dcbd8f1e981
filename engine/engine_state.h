// Grain engine state (capture ring, voice pool, clock) and its random source.
#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>

// The output is defined bit for bit in IEEE single precision, evaluated in the
// order written: refuse builds that would change either.
#if defined(__FAST_MATH__)
#error "Murmelix must not be built with -ffast-math"
#endif
#if FLT_EVAL_METHOD != 0
#error "Murmelix needs float arithmetic without excess precision (e.g. -msse2 -mfpmath=sse)"
#endif
static_assert(std::numeric_limits<float>::is_iec559, "IEEE 754 single precision");

namespace murmelix {

constexpr int kRingFrames = 262144;  // about 5.94 s at 44.1 kHz
constexpr int kRingMask = kRingFrames - 1;
constexpr float kRingFramesF = 262144.0f;
constexpr int kVoiceCount = 6;
constexpr int kMinGrainFrames = 32;
constexpr int kMaxGrainFrames = kRingFrames / 2;
constexpr double kDefaultSampleRateHz = 44100.0;
// Any fixed nonzero value: xorshift never leaves the nonzero states.
constexpr uint32_t kRandomSeed = 0x9E3779B9u;

// One grain player. Starting a grain writes every field.
struct Voice {
    uint8_t active;
    float pos;       // fractional read index into the ring
    float startPos;  // where a repeat rewinds to
    float step;      // playback ratio, negative when backwards
    int32_t length;  // frames per pass, 32..131072 once started
    int32_t age;     // frames rendered in this pass
    float gainL;
    float gainR;
};

// Window values already computed for one grain length, by age. Grains of one
// setting share a length, so after the first of them every later one only
// reads. Filled strictly in age order: values[0..filledFrames) are valid.
struct WindowCache {
    int32_t length;  // 0: holds nothing
    int32_t filledFrames;
    float values[kMaxGrainFrames];
};

// Owned by the audio thread and by qulm_mod_init; never touched concurrently.
extern double gSampleRate;
extern float gCaptureBuf[kRingFrames];
extern int32_t gWritePos;
extern float gGrainPhase;
extern uint32_t gRngState;
extern Voice gVoices[kVoiceCount];
extern WindowCache gWindowCache;

// Restores everything above except gSampleRate to its load-time value; the
// window cache is emptied, not cleared.
void resetEngine();

// One draw, in [0, 1] with both ends reachable. Every random decision of the
// engine is exactly one call, so the call order fixes the output.
inline float nextRandom() {
    uint32_t x = gRngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    gRngState = x;
    return static_cast<float>(x & 0xFFFFFFu) / 16777215.0f;
}

// Maps a draw in [0, 1] onto [-1, 1].
inline float bipolar(float u) { return (u + u) - 1.0f; }

}  // namespace murmelix
