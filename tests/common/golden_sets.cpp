// The golden regression's cases, read once for every program that renders them.
#include "tests/common/golden_sets.h"

#include "tests/common/test_signals.h"

#ifndef MURMELIX_SOURCE_DIR
#error "MURMELIX_SOURCE_DIR must name the repository root"
#endif

namespace murmelix_test {

namespace {

constexpr uint32_t kInputSeed = 20261222;

// A shipped preset, read as the command-line host reads it, over the defaults.
GoldenSet presetSet(const std::string& name) {
    return {name, readPresetParams(std::string(MURMELIX_SOURCE_DIR) + "/examples/presets/" + name +
                                   ".preset")};
}

}  // namespace

std::vector<GoldenSet> goldenSets() {
    using namespace murmelix;  // the parameters' index constants
    return {
        {"defaults", defaultParams()},
        presetSet("light-blur"),
        presetSet("reversed-chatter"),
        presetSet("unintelligible"),
        // All six voices busy most of the time, long grains reaching far back, repeats.
        {"six-voice-heavy", defaultsWith({{kGrainSizeMs, 400},
                                          {kGrainRateHz, 40},
                                          {kRateJitter, 1},
                                          {kScrambleDepthMs, 500},
                                          {kReverseChance, 0.5f},
                                          {kPitchScramble, 24},
                                          {kRepeatChance, 0.7f},
                                          {kPanScramble, 1},
                                          {kDensity, 6},
                                          {kMix, 0.9f}})},
    };
}

std::vector<float> goldenInput() { return makeNoiseAndSweep(kGoldenFrames, kInputSeed); }

}  // namespace murmelix_test
