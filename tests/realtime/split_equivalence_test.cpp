// Large blocks are rendered in runs of frames, one voice after another; a
// block of one frame is rendered frame by frame. Both must give the same bits.
#include <vector>

#include <gtest/gtest.h>

#include "module_driver.h"
#include "tests/common/bits.h"
#include "tests/common/loaded_module.h"
#include "tests/common/param_sets.h"
#include "tests/common/test_signals.h"

namespace {

using murmelix_test::defaultsWith;
using namespace murmelix;  // the parameters' index constants

// Renders the same noise through the loaded module in blocks of 1, 4096 and 333 frames for each
// set in kCases and compares the outputs sample by sample. The one-frame render is the reference
// for both larger sizes. render sets parameters, initialises the module and restarts the noise on
// each call, so that block size is the only difference between the runs compared.
struct SplitCase {
    const char* name;
    double sampleRate;
    murmelix_test::ParamArray params;
    int frames;
};

// Sets in which voices read close to, or ahead of, the capture: a negative
// scramble depth, steep upward pitch, grains longer than the head's lead, a
// ring that wraps under repeating grains, grain sizes that change.
const SplitCase kCases[] = {
    {"six voices", 48000.0,
     defaultsWith(
         {{kGrainSizeMs, 400.0f}, {kGrainRateHz, 40.0f}, {kRepeatChance, 0.9f}, {kDensity, 6.0f}}),
     400000},
    {"negative scramble", 44100.0,
     defaultsWith(
         {{kGrainRateHz, 30.0f}, {kScrambleDepthMs, -800.0f}, {kDensity, 6.0f}, {kMix, 1.0f}}),
     200000},
    {"steep pitch", 44100.0,
     defaultsWith({{kGrainSizeMs, 400.0f},
                   {kGrainRateHz, 40.0f},
                   {kRateJitter, 1.0f},
                   {kScrambleDepthMs, 0.0f},
                   {kReverseChance, 0.0f},
                   {kPitchScramble, 24.0f},
                   {kRepeatChance, 1.0f},
                   {kPanScramble, 1.0f},
                   {kDensity, 6.0f},
                   {kMix, 1.0f}}),
     300000},
    {"huge grains", 44100.0,
     defaultsWith({{kGrainSizeMs, 5000.0f},
                   {kGrainRateHz, 40.0f},
                   {kRepeatChance, 1.0f},
                   {kDensity, 6.0f},
                   {kMix, 1.0f}}),
     600000},
    {"tiny grains", 44100.0,
     defaultsWith({{kGrainSizeMs, 0.1f},
                   {kGrainRateHz, 40.0f},
                   {kScrambleDepthMs, 0.0f},
                   {kReverseChance, 0.5f},
                   {kPitchScramble, 12.0f},
                   {kRepeatChance, 0.5f},
                   {kDensity, 6.0f},
                   {kMix, 1.0f}}),
     100000},
    {"far pitch", 44100.0,
     defaultsWith({{kGrainRateHz, 40.0f},
                   {kReverseChance, 0.5f},
                   {kPitchScramble, 300.0f},
                   {kRepeatChance, 0.5f},
                   {kDensity, 6.0f},
                   {kMix, 1.0f}}),
     100000},
    {"non-finite", 44100.0,
     defaultsWith({{kGrainRateHz, 40.0f},
                   {kReverseChance, 0.5f},
                   {kPitchScramble, rt::kNaN},
                   {kRepeatChance, 0.5f},
                   {kPanScramble, 1.7f},
                   {kDensity, 6.0f},
                   {kMix, 1.0f}}),
     100000},
};

// The returned vector first holds the interleaved stereo input, then is handed to processInBlocks
// to be rendered in place.
std::vector<float> render(const murmelix_test::LoadedModule& m, const SplitCase& c,
                          int blockFrames) {
    // Parameters go in before init, the same order that renderEverything uses.
    m.setParams(c.params);
    m.init(c.sampleRate);
    std::vector<float> out(2 * static_cast<size_t>(c.frames));
    // Seeded anew on each call: a generator shared between calls would give each render different
    // input and make the comparison meaningless.
    murmelix_test::XorshiftNoise noise(0xC0FFEEu);
    for (float& sample : out) sample = noise.next();
    m.processInBlocks(out, blockFrames);
    return out;
}

TEST(SplitEquivalence, RunsGiveTheBitsOfFrameByFrameRendering) {
    const murmelix_test::LoadedModule m(MURMELIX_MODULE);
    for (const SplitCase& c : kCases) {
        const std::vector<float> byFrame = render(m, c, 1);
        // Neither size divides a frame count in kCases evenly; 400000, for one, is 97 blocks of
        // 4096 and 2688 frames over.
        for (int blockFrames : {4096, 333}) {
            const std::vector<float> byRun = render(m, c, blockFrames);
            // The size itself stands for "no difference". The loop condition tests it too, so the
            // search ends at the first mismatch.
            size_t firstDiff = byFrame.size();
            for (size_t i = 0; i < byFrame.size() && firstDiff == byFrame.size(); ++i) {
                // A plain == would report two NaN samples as different and treat +0 and -0 as the
                // same.
                if (!murmelix_test::sameBitsOrBothNaN(byFrame[i], byRun[i])) firstDiff = i;
            }
            // Samples are interleaved, so index 7 is frame 3, right. As an EXPECT, a mismatch lets
            // the remaining sizes and sets still run.
            EXPECT_EQ(firstDiff, byFrame.size())
                << c.name << ", blocks of " << blockFrames << ": first difference at frame "
                << firstDiff / 2 << (firstDiff % 2 ? " right" : " left");
        }
    }
    // Puts the defaults back, as renderEverything does, so the last set's NaN pitch does not stay
    // in force.
    m.setParams(murmelix_test::defaultParams());
}

}  // namespace
