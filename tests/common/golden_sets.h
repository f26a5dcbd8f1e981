// The golden regression's cases: one fixed input through the presets and a few sets made here.
#pragma once

#include <string>
#include <vector>

#include "tests/common/param_sets.h"

namespace murmelix_test {

constexpr double kGoldenRateHz = 44100.0;
constexpr int kGoldenFrames = 4 * 44100;
constexpr int kGoldenBlockFrames = 512;

struct GoldenSet {
    std::string name;
    ParamArray params;
};

// In the order of tests/module/golden.sha256. Throws what reading a preset throws.
std::vector<GoldenSet> goldenSets();

// The interleaved stereo input every set processes: noise plus a sweep.
std::vector<float> goldenInput();

}  // namespace murmelix_test
