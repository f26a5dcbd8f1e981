// Drives a loaded Murmelix.so over every kind of block the real-time checks
// need: all parameter sets, grains that start, end and repeat, block sizes
// from 1 to 4096. Calls nothing but the module while it renders.
#pragma once

#include <cstdint>
#include <limits>

#include "tests/common/bits.h"
#include "tests/common/loaded_module.h"
#include "tests/common/test_signals.h"

namespace rt {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kDefaults[10] = {90.0f, 12.0f, 0.4f, 150.0f, 0.3f, 7.0f, 0.25f, 0.6f, 3.0f, 0.8f};

struct ParamSet {
    float values[10];
};

// Parameter sets in index order: grainSizeMs, grainRateHz, rateJitter,
// scrambleDepthMs, reverseChance, pitchScramble, repeatChance, panScramble,
// density, mix.
constexpr ParamSet kParamSets[] = {
    {{90.0f, 12.0f, 0.4f, 150.0f, 0.3f, 7.0f, 0.25f, 0.6f, 3.0f, 0.8f}},   // defaults
    {{400.0f, 40.0f, 0.4f, 150.0f, 0.3f, 7.0f, 0.9f, 0.6f, 6.0f, 0.8f}},   // six voices
    {{20.0f, 40.0f, 1.0f, 500.0f, 1.0f, 24.0f, 1.0f, 1.0f, 6.0f, 1.0f}},   // maxima, always repeat
    {{20.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}},       // minima
    {{0.1f, 40.0f, 0.4f, -900.0f, 0.5f, 300.0f, 0.5f, 1.7f, 6.0f, 1.0f}},  // out of range
    {{5000.0f, kInf, kNaN, 1e9f, 0.5f, kNaN, kNaN, -3.0f, kInf, -1.0f}},   // non-finite
    {{35.0f, 40.0f, 0.4f, 150.0f, 0.3f, 7.0f, 0.5f, 0.6f, 6.0f, 0.8f}},    // short, repeating
};
constexpr int kParamSetCount = sizeof kParamSets / sizeof kParamSets[0];
constexpr int kBlockSizes[] = {1, 2, 7, 64, 333, 512, 4096};
constexpr int kMaxBlockFrames = 4096;

// Renders `frames` frames of noise per parameter set and block size, each run
// from a fresh qulm_mod_init, and returns a hash of every output sample.
// `buffer` holds 2 * kMaxBlockFrames floats. `around` is called with true just
// before and false just after each qulm_mod_process call.
template <typename Around>
uint64_t renderEverything(const murmelix_test::LoadedModule& m, float* buffer, int frames,
                          Around around) {
    murmelix_test::BitHash hash;
    murmelix_test::XorshiftNoise noise(0x1234567u);
    for (const ParamSet& set : kParamSets) {
        for (int blockFrames : kBlockSizes) {
            for (int i = 0; i < 10; ++i) m.setParam(i, set.values[i]);
            m.init(48000.0);
            for (int done = 0; done < frames; done += blockFrames) {
                for (int s = 0; s < 2 * blockFrames; ++s) buffer[s] = noise.next();
                around(true);
                m.process(buffer, blockFrames, 2);
                around(false);
                for (int s = 0; s < 2 * blockFrames; ++s) hash.add(buffer[s]);
            }
        }
    }
    for (int i = 0; i < 10; ++i) m.setParam(i, kDefaults[i]);
    return hash.value;
}

}  // namespace rt
