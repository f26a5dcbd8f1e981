// The Hann window of the grains and its cache by age.
#pragma once

#include <cstdint>

#include "engine/correctly_rounded_math.h"
#include "engine/engine_state.h"

namespace murmelix {

constexpr float kTwoPi = 6.2831855f;  // 2*pi rounded to single precision

// Hann window at `age` of `length`: 0 at age 0, 1 half-way.
inline float hannWindow(int32_t age, int32_t length) {
    const float c =
        correctlyRoundedCos((static_cast<float>(age) / static_cast<float>(length)) * kTwoPi);
    return 0.5f - (c * 0.5f);
}

// The window for an age the cache does not hold yet. A voice whose age is next
// in line computes and stores it, so younger voices of its length only read;
// any other voice computes it directly, so no frame computes more than one
// cosine per voice. A grain of another length takes the cache over when it
// starts or repeats (age 0). Out of line: it keeps the cosine call, and the
// register spills around it, off the per-frame path.
__attribute__((noinline)) inline float computeWindowMiss(int32_t age, int32_t length) {
    WindowCache& cache = gWindowCache;
    if (length == cache.length) {
        if (age != cache.filledFrames) return hannWindow(age, length);
    } else {
        if (age != 0) return hannWindow(age, length);
        cache.length = length;
        cache.filledFrames = 0;
    }
    const float w = hannWindow(age, length);
    // Ages stay below length <= kMaxGrainFrames; the guard keeps the store
    // inside the table even if that ever stopped holding.
    if (static_cast<uint32_t>(age) < static_cast<uint32_t>(kMaxGrainFrames)) {
        cache.values[age] = w;
        cache.filledFrames = age + 1;
    }
    return w;
}

// The same value as hannWindow, computed at most once per (age, length) while
// the cache follows that length.
inline float cachedHannWindow(int32_t age, int32_t length) {
    const WindowCache& cache = gWindowCache;
    if (__builtin_expect(length == cache.length && age < cache.filledFrames, 1)) {
        return cache.values[age];
    }
    return computeWindowMiss(age, length);
}

}  // namespace murmelix
