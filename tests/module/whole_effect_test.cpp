// The complete effect through the exported functions: mix ends, determinism, block splits, long
// runs, NaN behaviours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "module_host.h"
#include "tests/common/bits.h"
#include "tests/common/param_sets.h"
#include "tests/common/test_signals.h"

namespace {

using modtest::LoadedModule;
using murmelix_test::defaultParams;
using murmelix_test::defaultsWith;
using murmelix_test::ParamArray;
using namespace murmelix;  // the parameters' index constants

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each call loads its own module and works on a copy, so two renders start from the same state and
// the caller's input stays intact for comparison.
std::vector<float> render(const ParamArray& params, double rateHz, const std::vector<float>& input,
                          int blockFrames) {
    LoadedModule module;
    module.init(rateHz);
    module.setParams(params);
    std::vector<float> out = input;
    module.processInBlocks(out, blockFrames);
    return out;
}

// Frames in which the output differs from the input scaled by the dry gain
// alone; nonzero exactly when grains are sounding.
int wetFrames(const std::vector<float>& out, const std::vector<float>& in, float dryGain) {
    // Counts a frame once even if both sides differ. The comparison is exact, so dryGain has to
    // carry the very bits the effect uses, and a NaN output counts as different.
    int count = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
        if (out[i] != dryGain * in[i] || out[i + 1] != dryGain * in[i + 1]) ++count;
    }
    return count;
}

TEST(Mix, ZeroGivesTheInputBackWhileTheEngineKeepsRunning) {
    const std::vector<float> input = murmelix_test::makeNoiseAndSweep(60000, 11);
    const ParamArray dryThenWet = defaultsWith({{kMix, 0.0f}});
    const ParamArray wetAllAlong = defaultParams();

    LoadedModule a;
    a.init(44100.0);
    a.setParams(dryThenWet);
    std::vector<float> outA = input;
    // 40000 stereo frames are 80000 samples, the range the loop below checks.
    a.process(outA.data(), 40000, 2);
    for (int i = 0; i < 80000; ++i) {
        ASSERT_EQ(outA[i], input[i]) << "sample " << i;  // in value: -0.0 may come back as +0.0
    }
    // Only the mix changes, with no init in between, so the ring, clock, voices and random state
    // carry over into the last 20000 frames.
    a.setParam(kMix, wetAllAlong[kMix]);
    a.process(outA.data() + 80000, 20000, 2);

    // Had the ring, clock or voices paused under mix 0, the wet tail would differ.
    const std::vector<float> outB = render(wetAllAlong, 44100.0, input, 40000);
    ASSERT_GT(wetFrames(outB, input, 0.2f), 1000);
    EXPECT_EQ(std::memcmp(outA.data() + 80000, outB.data() + 80000, 40000 * sizeof(float)), 0);
}

TEST(Mix, OneIsTheWetSignalAlone) {
    // The ring holds the mono sum, so swapping the input channels leaves the
    // wet signal as it was: with mix 1 nothing of the dry side may show.
    std::vector<float> input = murmelix_test::makeNoiseAndSweep(50000, 12);
    std::vector<float> swapped = input;
    // Exchanges left and right in each frame; the mono sum is the same in either order, down to
    // the bit.
    for (size_t i = 0; i < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    const ParamArray params = defaultsWith({{kMix, 1.0f}});
    const std::vector<float> out = render(params, 44100.0, input, 256);
    const std::vector<float> outSwapped = render(params, 44100.0, swapped, 256);
    EXPECT_TRUE(murmelix_test::sameBits(out, outSwapped));
    // Silent (+0.0) until the first grain, which starts in frame 3676.
    for (int i = 0; i < 2 * 3675; ++i) {
        // The sign is checked apart from the value because -0.0 compares equal to 0.0.
        ASSERT_EQ(std::signbit(out[i]), false) << i;
        ASSERT_EQ(out[i], 0.0f) << i;
    }
    // With a dry gain of 0 this counts the frames that are not silent.
    EXPECT_GT(wetFrames(out, input, 0.0f), 20000);
}

// Before the first grain the wet side is +0.0, so the output is the scaled
// input with a -0.0 turned into +0.0 by the addition.
TEST(Mix, BeforeTheFirstGrainTheOutputIsTheScaledInput) {
    // At 44100 Hz the default 12 grains per second make a period of 3675 frames, so the input ends
    // where the first grain is due.
    std::vector<float> input = murmelix_test::makeNoiseAndSweep(3675, 19);
    // The step is odd, so the negative zeros land on both channels in turn.
    for (size_t i = 0; i < input.size(); i += 97) input[i] = -0.0f;
    // Neither init nor setParams is called: the test relies on the state and defaults of a fresh
    // load.
    LoadedModule module;
    std::vector<float> out = input;
    module.processInBlocks(out, 128);
    // Computed by the same float subtraction as the effect's dry gain, since the byte comparison
    // below would catch a difference in the last bit.
    const float dryGain = 1.0f - defaultParams()[kMix];
    for (size_t i = 0; i < out.size(); ++i) {
        // An input zero of either sign must come out as +0.0, and memcmp tells the two apart where
        // == would not.
        const float expected = input[i] == 0.0f ? 0.0f : dryGain * input[i];
        ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof expected), 0)
            << "sample " << i << ": " << out[i];
    }
}

TEST(Determinism, SameBitsAfterInitAndAfterAFreshLoad) {
    const std::vector<float> input = murmelix_test::makeNoiseAndSweep(40000, 13);
    // The first run uses the module as loaded, the second the same module after init. Equal bits
    // need init to clear the ring, clock, voices and random state left by the first run, and a
    // fresh load to behave like an init at 44100 Hz.
    LoadedModule module;
    std::vector<float> first = input, second = input;
    module.processInBlocks(first, 333);
    module.init(44100.0);
    module.processInBlocks(second, 333);
    EXPECT_TRUE(murmelix_test::sameBits(first, second));
    EXPECT_GT(wetFrames(first, input, 0.2f), 10000);
}

struct SplitCase {
    const char* name;
    ParamArray params;
    double rateHz;
};

class BlockSplits : public ::testing::TestWithParam<SplitCase> {};

// The parameters stay fixed during a render, so reading them once per block must give the same
// result however the frames are divided. State that is lost or advanced at a block edge would show
// up here.
TEST_P(BlockSplits, AnySplitGivesTheSameBits) {
    const SplitCase& c = GetParam();
    const std::vector<float> input = murmelix_test::makeNoiseAndSweep(70000, 14);
    const std::vector<float> whole = render(c.params, c.rateHz, input, 70000);
    // Without enough wet frames the comparison would pass on the dry signal alone and prove
    // little.
    ASSERT_GT(wetFrames(whole, input, 1.0f - c.params[kMix]), 10000) << "no grains sounding";
    // From one frame per call up to 4096. Neither 37 nor 4096 divides 70000, so those runs end in
    // a short block of 33 and 368 frames.
    for (int block : {1, 37, 256, 4096}) {
        const std::vector<float> split = render(c.params, c.rateHz, input, block);
        EXPECT_TRUE(murmelix_test::sameBits(whole, split))
            << "blocks of " << block << " differ from frame "
            << murmelix_test::firstDifferentFrame(whole, split);
    }
}

// The dense set starts a 2880-frame grain about every 1200 frames, so voices overlap and run
// backwards. The long set has 8820-frame grains due about every 2756 frames but only two voices
// allowed, so many triggers find no room, and grains repeat almost without end.
INSTANTIATE_TEST_SUITE_P(Sets, BlockSplits,
                         ::testing::Values(SplitCase{"defaults", defaultParams(), 44100.0},
                                           SplitCase{"dense_reversed",
                                                     defaultsWith({{kGrainSizeMs, 60},
                                                                   {kGrainRateHz, 40},
                                                                   {kRateJitter, 1},
                                                                   {kScrambleDepthMs, 500},
                                                                   {kReverseChance, 1},
                                                                   {kPitchScramble, 24},
                                                                   {kRepeatChance, 0.5f},
                                                                   {kPanScramble, 1},
                                                                   {kDensity, 6},
                                                                   {kMix, 1}}),
                                                     48000.0},
                                           SplitCase{"long_repeating",
                                                     defaultsWith({{kGrainSizeMs, 400},
                                                                   {kGrainRateHz, 8},
                                                                   {kRateJitter, 0},
                                                                   {kScrambleDepthMs, 0},
                                                                   {kReverseChance, 0},
                                                                   {kPitchScramble, 0},
                                                                   {kRepeatChance, 1},
                                                                   {kPanScramble, 0},
                                                                   {kDensity, 2},
                                                                   {kMix, 0.5f}}),
                                                     22050.0}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             // Becomes part of the test's name, so case names are limited to
                             // letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Longer than the ring at 48 kHz: the capture wraps twice and grains keep
// reading from wherever the ring holds audio.
TEST(LongRun, FifteenSecondsAt48kHzStayFiniteAndKeepSounding) {
    // 720000 frames against a ring of 262144, about 2.7 times its length.
    const int frames = 15 * 48000;
    const std::vector<float> input = murmelix_test::makeNoiseAndSweep(frames, 15);
    const ParamArray params = defaultsWith({{kGrainSizeMs, 200},
                                            {kGrainRateHz, 20},
                                            {kRateJitter, 0.5f},
                                            {kScrambleDepthMs, 500},
                                            {kReverseChance, 0.5f},
                                            {kPitchScramble, 12},
                                            {kRepeatChance, 0.4f},
                                            {kPanScramble, 1},
                                            {kDensity, 6},
                                            {kMix, 1}});
    const std::vector<float> out = render(params, 48000.0, input, 512);
    // The wet signal must still be there in the last second.
    int lastSecondWet = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        // The pan scramble of 1 is the largest that keeps both gains real, so no NaN is expected
        // here.
        ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
        // The last 2 * 48000 samples are one second of stereo; more than half of them must be
        // nonzero.
        if (i >= out.size() - 2 * 48000 && out[i] != 0.0f) ++lastSecondWet;
    }
    EXPECT_GT(lastSecondWet, 48000);
    const std::vector<float> again = render(params, 48000.0, input, 4096);
    EXPECT_TRUE(murmelix_test::sameBits(out, again));
}

// A NaN rate stops the clock until init; the grains already sounding end as usual.
TEST(NonFinite, NaNRateStopsNewGrainsUntilInit) {
    LoadedModule module;
    module.init(44100.0);
    // No repeats: every grain ends after 3969 frames.
    module.setParams(defaultsWith({{kGrainSizeMs, 90},
                                   {kGrainRateHz, 40},
                                   {kRateJitter, 0},
                                   {kScrambleDepthMs, 0},
                                   {kReverseChance, 0},
                                   {kPitchScramble, 0},
                                   {kRepeatChance, 0},
                                   {kPanScramble, 0},
                                   {kDensity, 6},
                                   {kMix, 1}}));
    std::vector<float> audio = murmelix_test::makeNoiseAndSweep(44100, 16);
    // At 40 grains per second one starts every 1102.5 frames and lasts 3969, so several overlap
    // when this call ends, and the youngest still has well over 100 frames to go.
    module.process(audio.data(), 20000, 2);

    module.setParam(kGrainRateHz, kNaN);
    // A single frame is enough: the NaN increment enters the clock and stays there.
    module.process(audio.data() + 40000, 1, 2);
    // With a valid rate back in place, continued silence shows that it is the clock that holds the
    // NaN, not the parameter.
    module.setParam(kGrainRateHz, 40.0f);
    // Starts at frame 20001, after the 20000 frames and the one with the NaN rate.
    std::vector<float> tail(audio.begin() + 40002, audio.end());
    module.process(tail.data(), static_cast<int>(tail.size() / 2), 2);

    int lastSound = -1;
    for (size_t f = 0; f < tail.size() / 2; ++f) {
        if (tail[2 * f] != 0.0f || tail[2 * f + 1] != 0.0f) lastSound = static_cast<int>(f);
    }
    EXPECT_GT(lastSound, 100) << "the sounding grains were cut off";
    // 90 * 441 / 10 is 3969, a whole grain. Those still sounding began before the tail, so they
    // must fall silent sooner than that.
    EXPECT_LT(lastSound, 90 * 441 / 10) << "a grain started after the rate went NaN";

    // Init keeps the parameters, so the rate of 40 and the mix of 1 still hold for the fresh
    // audio.
    module.init(44100.0);
    std::vector<float> fresh = murmelix_test::makeNoiseAndSweep(10000, 17);
    module.process(fresh.data(), 10000, 2);
    // The input is made again from the same seed because process has overwritten the first copy.
    EXPECT_GT(wetFrames(fresh, murmelix_test::makeNoiseAndSweep(10000, 17), 0.0f), 1000)
        << "init did not restart the clock";
}

// With panScramble beyond 1, a grain panned past the edge has one NaN gain:
// that side is NaN at any mix while the grain sounds, the other side is not.
TEST(NonFinite, PanBeyondOneMakesOneSideNaN) {
    const std::vector<float> input = murmelix_test::makeNoiseAndSweep(60000, 18);
    // At mix 0 the wet side is multiplied by 0, but NaN times 0 is still NaN, so it reaches the
    // output there as well.
    for (float mix : {0.0f, 0.5f}) {
        SCOPED_TRACE(mix);
        // One voice at a time; one grain lasts 3969 frames.
        const ParamArray params =
            defaultsWith({{kGrainSizeMs, 90}, {kPanScramble, 4}, {kDensity, 1}, {kMix, mix}});
        const std::vector<float> out = render(params, 44100.0, input, 256);
        int leftNaN = 0, rightNaN = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            const bool l = std::isnan(out[i]), r = std::isnan(out[i + 1]);
            // One pan value can pass only one edge, and with a density of 1 no second grain can
            // spoil the other side at the same time.
            ASSERT_FALSE(l && r) << "both sides NaN at frame " << i / 2;
            leftNaN += l;
            rightNaN += r;
            // With no wet share, the side that is not NaN must equal the input exactly.
            if (mix == 0.0f) {
                if (!l) {
                    ASSERT_EQ(out[i], input[i]) << "frame " << i / 2;
                }
                if (!r) {
                    ASSERT_EQ(out[i + 1], input[i + 1]) << "frame " << i / 2;
                }
            }
        }
        // More than one grain's length, so a single pass of one grain is not enough. With a
        // scramble of 4 the pan passes an edge whenever the two-sided draw exceeds a quarter in
        // size, about three times in four.
        EXPECT_GT(leftNaN + rightNaN, 3969) << "no grain was panned past the edge";
    }
}

}  // namespace
