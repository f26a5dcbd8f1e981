// Drives a loaded Murmelix.so over every kind of block the real-time checks
// need: all parameter sets, grains that start, end and repeat, block sizes
// from 1 to 4096. Calls nothing but the module while it renders.
#pragma once

#include <cstdint>
#include <limits>

#include "tests/common/bits.h"
#include "tests/common/loaded_module.h"
#include "tests/common/param_sets.h"
#include "tests/common/test_signals.h"

namespace rt {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
using murmelix_test::defaultsWith;
using murmelix_test::ParamArray;
using murmelix_test::withOverrides;
using namespace murmelix;  // the parameters' index constants

// The settings every check runs through: usual, extreme, out of range, non-finite.
constexpr ParamArray kParamSets[] = {
    murmelix_test::defaultParams(),
    // Six voices.
    defaultsWith(
        {{kGrainSizeMs, 400.0f}, {kGrainRateHz, 40.0f}, {kRepeatChance, 0.9f}, {kDensity, 6.0f}}),
    // Maxima, with the shortest grains, always repeating.
    withOverrides(murmelix_test::maximumParams(), {{kGrainSizeMs, 20.0f}}),
    murmelix_test::minimumParams(),
    // Out of range.
    defaultsWith({{kGrainSizeMs, 0.1f},
                  {kGrainRateHz, 40.0f},
                  {kScrambleDepthMs, -900.0f},
                  {kReverseChance, 0.5f},
                  {kPitchScramble, 300.0f},
                  {kRepeatChance, 0.5f},
                  {kPanScramble, 1.7f},
                  {kDensity, 6.0f},
                  {kMix, 1.0f}}),
    // Non-finite and far out of range.
    defaultsWith({{kGrainSizeMs, 5000.0f},
                  {kGrainRateHz, kInf},
                  {kRateJitter, kNaN},
                  {kScrambleDepthMs, 1e9f},
                  {kReverseChance, 0.5f},
                  {kPitchScramble, kNaN},
                  {kRepeatChance, kNaN},
                  {kPanScramble, -3.0f},
                  {kDensity, kInf},
                  {kMix, -1.0f}}),
    // Short grains, repeating.
    defaultsWith(
        {{kGrainSizeMs, 35.0f}, {kGrainRateHz, 40.0f}, {kRepeatChance, 0.5f}, {kDensity, 6.0f}}),
};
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
    for (const ParamArray& set : kParamSets) {
        for (int blockFrames : kBlockSizes) {
            m.setParams(set);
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
    m.setParams(murmelix_test::defaultParams());
    return hash.value;
}

}  // namespace rt
