// Engine-level tests of the grain scheduler and the voice renderer, on state set up by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/block_loop.h"
#include "engine/engine_state.h"
#include "engine/grain_scheduler.h"
#include "engine/voice_renderer.h"
#include "engine_probe.h"
#include "include/murmelix.h"
#include "module/param_store.h"
#include "tests/common/bits.h"
#include "tests/common/test_signals.h"

namespace {

using namespace murmelix;
using modtest::drawsBetween;
using murmelix_test::sameFloatBits;

// Puts voices, clock, write position and ring samples into the engine's globals by hand, then runs
// the scheduler or the renderer alone, or whole frames where their order matters. The tests
// predict each draw by stepping their own xorshift from the current random state. A trigger takes
// one draw for the jitter and, if a grain starts, four more; the renderer takes one for each voice
// that ends. Expected values repeat the engine's float operations in the same order, so that they
// can be compared by bits.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Gain is 1 on the left and 0 on the right, so the left output is the window times the sample
// read. startPos equals pos, so a repeat comes back to the position given here.
Voice sounding(float pos, float step, int32_t length, int32_t age) {
    Voice v{};
    v.active = 1;
    v.pos = pos;
    v.startPos = pos;
    v.step = step;
    v.length = length;
    v.age = age;
    v.gainL = 1.0f;
    v.gainR = 0.0f;
    return v;
}

class Grains : public modtest::EngineFixture {
protected:
    // The parameters are global, so odd values set here would otherwise reach the tests of other
    // suites.
    void TearDown() override { setParams(murmelix_test::defaultParams()); }
    // One scheduler run as the block loop makes it when the clock is due.
    int trigger() {
        const uint32_t before = gRngState;
        // Only raises the clock: a test that set 1.25 keeps it and can check what is left after
        // the trigger.
        if (gGrainPhase < 1.0f) gGrainPhase = 1.0f;
        runGrainScheduler(deriveBlockSettings(takeParamSnapshot()));
        return drawsBetween(before, gRngState);
    }
    // Runs the renderer without the scheduler or the clock, so every draw counted here comes from
    // a voice that ended.
    WetPair renderOnce(int* draws = nullptr) {
        const uint32_t before = gRngState;
        const WetPair wet = renderVoices(deriveBlockSettings(takeParamSnapshot()));
        if (draws != nullptr) *draws = drawsBetween(before, gRngState);
        return wet;
    }
};

// ---- scheduler: draws and voice choice ----

TEST_F(Grains, AllVoicesBusyTakesTheJitterDrawOnly) {
    qulm_mod_set_param(kDensity, 6.0f);
    // Each voice gets its own position and age, so a voice overwritten or mixed up with another
    // would show.
    for (int i = 0; i < kVoiceCount; ++i) gVoices[i] = sounding(100.0f * i, 1.0f, 5000, i);
    const modtest::EngineSnapshot before = modtest::EngineSnapshot::take();
    gGrainPhase = 1.25f;
    qulm_mod_set_param(kRateJitter, 0.0f);
    // The jitter draw is taken even at jitter 0, so the parameter does not shift the random
    // sequence.
    EXPECT_EQ(trigger(), 1);
    EXPECT_TRUE(sameFloatBits(gGrainPhase, 0.25f)) << "jitter 0 lowers the clock by exactly 1";
    for (int i = 0; i < kVoiceCount; ++i)
        EXPECT_TRUE(modtest::sameVoice(gVoices[i], before.voices[i])) << i;
}

TEST_F(Grains, DensityLimitReachedTakesOneDrawWithFiveVoicesFree) {
    qulm_mod_set_param(kDensity, 1.0f);
    // The limit counts sounding voices wherever they sit: one in slot 3 is enough to block density
    // 1.
    gVoices[3] = sounding(10.0f, 1.0f, 5000, 0);
    EXPECT_EQ(trigger(), 1);
    EXPECT_EQ(activeVoices(), 1);
    qulm_mod_set_param(kDensity, 2.0f);
    // With the limit at 2 and one voice sounding, the same trigger now starts a grain.
    EXPECT_EQ(trigger(), 5);
    EXPECT_EQ(gVoices[0].active, 1) << "the lowest free voice takes the grain";
}

TEST_F(Grains, StartedGrainTakesFiveDrawsOnTheLowestFreeVoice) {
    qulm_mod_set_param(kDensity, 6.0f);
    gVoices[0] = sounding(1.0f, 1.0f, 5000, 0);
    gVoices[1] = sounding(2.0f, 1.0f, 5000, 0);
    gVoices[3] = sounding(3.0f, 1.0f, 5000, 0);
    const modtest::EngineSnapshot before = modtest::EngineSnapshot::take();
    EXPECT_EQ(trigger(), 5);
    EXPECT_EQ(gVoices[2].active, 1);
    for (int i : {0, 1, 3, 4, 5})
        EXPECT_TRUE(modtest::sameVoice(gVoices[i], before.voices[i])) << i;
}

TEST_F(Grains, JitterOneLowersTheClockByHalfToOneAndAHalfFlooredAtZero) {
    qulm_mod_set_param(kRateJitter, 1.0f);
    qulm_mod_set_param(kDensity, 1.0f);
    gVoices[0] = sounding(1.0f, 1.0f, 5000, 0);  // no grain starts, so one draw per trigger
    int floored = 0, left = 0;
    for (int k = 0; k < 400; ++k) {
        gGrainPhase = 1.0f;
        // Worked out before the trigger, which moves the random state on.
        const float u = modtest::drawFrom(modtest::xorshiftStep(gRngState));
        trigger();
        // A draw of 0 gives 0.5, one of 0.5 gives 1 and one of 1 gives 1.5. From a clock of
        // exactly 1, amounts of 1 and more end at the floor.
        const float amount = ((u + u) - 1.0f) * 0.5f + 1.0f;
        ASSERT_TRUE(amount >= 0.5f && amount <= 1.5f);
        if (amount >= 1.0f) {
            ASSERT_TRUE(sameFloatBits(gGrainPhase, 0.0f)) << k;
            ++floored;
        } else {
            ASSERT_TRUE(sameFloatBits(gGrainPhase, 1.0f - amount)) << k;
            ++left;
        }
    }
    // About half of the 400 triggers should fall on each side; both counts are checked so that
    // neither branch goes untested.
    EXPECT_GT(floored, 100);
    EXPECT_GT(left, 100);
}

// Lowering density stops nothing: six voices go on, repeating, and the next
// grain waits for a trigger with every voice idle.
TEST_F(Grains, LoweringDensityStopsNoSoundingVoice) {
    setParams(modtest::kSixRepeatingVoices);
    std::vector<float> audio = murmelix_test::makeNoiseAndSweep(9000, 21);
    run(audio, 512);
    ASSERT_EQ(activeVoices(), 6);
    qulm_mod_set_param(kDensity, 1.0f);
    // 60000 frames are more than three lengths of 17640, so every voice has to come through the
    // repeat choice several times.
    audio = murmelix_test::makeNoiseAndSweep(60000, 22);
    run(audio, 512);
    EXPECT_EQ(activeVoices(), 6) << "repeat chance 1 keeps every voice going";

    // Each voice now retires at its next end, at most 17640 frames on. The 40000 frames below
    // leave ample time for a new grain after that.
    qulm_mod_set_param(kRepeatChance, 0.0f);
    float frame[2] = {0.1f, -0.1f};
    int previous = activeVoices(), sawIdle = 0;
    for (int f = 0; f < 40000; ++f) {
        qulm_mod_process(frame, 1, 2);
        const int now = activeVoices();
        if (now > previous) {
            // With density 1 the count may only rise from 0, and only to 1.
            ASSERT_EQ(previous, 0) << "a grain started while a voice was sounding, frame " << f;
            ASSERT_EQ(now, 1);
            EXPECT_EQ(gVoices[0].active, 1);
            sawIdle = 1;
        }
        previous = now;
    }
    // Without this the loop would also pass if no grain ever started.
    EXPECT_EQ(sawIdle, 1) << "no grain started after the voices retired";
}

// ---- scheduler: geometry ----

struct LengthCase {
    float grainSizeMs;
    double sampleRateHz;
    int32_t frames;
};
class GrainLength : public Grains, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(GrainLength, FromSizeAndRateWithinTheBounds) {
    // Only the sample rate changes with init; the size is set after it and read when the trigger
    // derives its settings.
    qulm_mod_init(GetParam().sampleRateHz);
    qulm_mod_set_param(kGrainSizeMs, GetParam().grainSizeMs);
    // Five draws mean that a grain started, and after init the lowest free voice is 0.
    ASSERT_EQ(trigger(), 5);
    EXPECT_EQ(gVoices[0].length, GetParam().frames);
}

// Frames are ms * rate / 1000, cut to a whole number and held between 32 and 131072, half the
// ring. 20 ms at 44100 Hz gives 882; 2972 ms gives 131065.2, so 131065; 2973 ms would be 131109
// and meets the upper bound. NaN and a rate of 0 end at 32.
INSTANTIATE_TEST_SUITE_P(
    Scheduler, GrainLength,
    ::testing::Values(LengthCase{20, 44100, 882}, LengthCase{400, 44100, 17640},
                      LengthCase{90, 48000, 4320}, LengthCase{0.5f, 44100, 32},
                      LengthCase{0, 44100, 32}, LengthCase{-50, 44100, 32},
                      LengthCase{2972, 44100, 131065}, LengthCase{2973, 44100, 131072},
                      LengthCase{1e30f, 44100, 131072}, LengthCase{kInf, 44100, 131072},
                      LengthCase{-kInf, 44100, 32}, LengthCase{kNaN, 44100, 32},
                      LengthCase{90, 0.0, 32},
                      LengthCase{90, std::numeric_limits<double>::infinity(), 131072}),
    [](const ::testing::TestParamInfo<LengthCase>& info) {
        // Both size and rate go into the name, since 90 ms appears with several rates and names
        // must be unique.
        return modtest::caseName(info.param.grainSizeMs) + "ms_at_" +
               modtest::caseName(static_cast<float>(info.param.sampleRateHz));
    });

struct SliceCase {
    int32_t writePos;
    float grainSizeMs;  // at 44100 Hz; 0 gives 32 frames
    bool backwards;
    float firstRead;
};
class SliceStart : public Grains, public ::testing::WithParamInterface<SliceCase> {};

TEST_P(SliceStart, ForwardFromTheSliceStartBackwardFromItsEnd) {
    const SliceCase c = GetParam();
    // Depth 0 makes the offset 0 whatever is drawn, so the slice ends right at the write position.
    qulm_mod_set_param(kScrambleDepthMs, 0.0f);
    qulm_mod_set_param(kReverseChance, c.backwards ? 1.0f : 0.0f);
    qulm_mod_set_param(kGrainSizeMs, c.grainSizeMs);
    // Moved by hand after init, so the slice can be placed across the seam of the ring.
    gWritePos = c.writePos;
    ASSERT_EQ(trigger(), 5) << "the offset draw is taken at depth 0 too";
    EXPECT_TRUE(sameFloatBits(gVoices[0].pos, c.firstRead)) << gVoices[0].pos;
    EXPECT_TRUE(sameFloatBits(gVoices[0].startPos, c.firstRead));
    EXPECT_EQ(gVoices[0].step < 0.0f, c.backwards);
}

// The slice starts at the write position less the length, wrapped into 262144 frames; a backward
// grain starts on its last frame. 1000 - 882 = 118 forward, and 118 + 881 = 999 backward. 28 - 32
// = -4 wraps to 262140, and 262140 + 31 wraps to 27.
INSTANTIATE_TEST_SUITE_P(
    Scheduler, SliceStart,
    ::testing::Values(SliceCase{1000, 20, false, 118.0f}, SliceCase{1000, 20, true, 999.0f},
                      SliceCase{32, 0, false, 0.0f},
                      SliceCase{32, 0, true, 31.0f},  // slice at index 0
                      SliceCase{28, 0, false, 262140.0f},
                      SliceCase{28, 0, true, 27.0f},  // slice at 262140
                      SliceCase{10, 0, false, 262122.0f}, SliceCase{0, 0, true, 262143.0f},
                      SliceCase{0, 1e9f, false, 131072.0f}, SliceCase{0, 1e9f, true, 262143.0f}),
    [](const ::testing::TestParamInfo<SliceCase>& info) {
        return std::string(info.param.backwards ? "backward" : "forward") + "_write_" +
               std::to_string(info.param.writePos) + "_size_" +
               modtest::caseName(info.param.grainSizeMs);
    });

// Products that are no 32-bit integer give offset 0; a negative depth reaches
// past the write position.
TEST_F(Grains, OffsetFromTheDrawAndItsUnrepresentableCases) {
    qulm_mod_set_param(kReverseChance, 0.0f);
    qulm_mod_set_param(kGrainSizeMs, 20.0f);  // 882 frames
    for (float depth : {0.0f, kNaN, kInf, -kInf, 1e12f, -1e12f}) {
        // Init restarts the random sequence, so each depth meets the same draws.
        qulm_mod_init(44100.0);
        qulm_mod_set_param(kScrambleDepthMs, depth);
        gWritePos = 5000;
        // The second draw sets the offset; the first went to the jitter.
        const float u2 = modtest::drawFrom(modtest::xorshiftStep(modtest::xorshiftStep(gRngState)));
        const float product = ((u2 * depth) * 0.001f) * 44100.0f;
        // Written as a negated comparison so that a NaN product passes as well.
        ASSERT_TRUE(depth == 0.0f || !(std::fabs(product) < 2147483648.0f))
            << "pick a case whose product is unrepresentable";
        ASSERT_EQ(trigger(), 5);
        // 5000 - 882 = 4118, the slice start without any offset.
        EXPECT_TRUE(sameFloatBits(gVoices[0].pos, 4118.0f))
            << "depth " << depth << ": " << gVoices[0].pos;
    }
    for (float depth : {150.0f, -150.0f}) {
        qulm_mod_init(44100.0);
        qulm_mod_set_param(kScrambleDepthMs, depth);
        gWritePos = 5000;
        const uint32_t afterJitter = modtest::xorshiftStep(gRngState);
        const float u2 = modtest::drawFrom(modtest::xorshiftStep(afterJitter));
        const float product = ((u2 * depth) * 0.001f) * 44100.0f;
        ASSERT_EQ(trigger(), 5);
        const int32_t offset = static_cast<int32_t>(product);
        // The offset reaches up to 150 ms, or 6615 frames, so at positive depth the start can fall
        // below 0 and the mask wraps it.
        EXPECT_TRUE(
            sameFloatBits(gVoices[0].pos, static_cast<float>((5000 - 882 - offset) & kRingMask)))
            << "depth " << depth << ": " << gVoices[0].pos;
        // A negative depth makes the offset negative and the start later, at most 4118 + 6615,
        // which does not reach the end of the ring.
        if (depth < 0) {
            EXPECT_GT(gVoices[0].pos, 4118.0f);
        }
    }
}

TEST_F(Grains, RatioAndGainsAtZeroScramble) {
    qulm_mod_set_param(kPitchScramble, 0.0f);
    qulm_mod_set_param(kPanScramble, 0.0f);
    qulm_mod_set_param(kDensity, 6.0f);
    qulm_mod_set_param(kReverseChance, 0.5f);
    int backwards = 0;
    for (int k = 0; k < 60; ++k) {
        // Frees the voice by hand, so the next trigger picks voice 0 again and no grain has to
        // play to its end.
        gVoices[0].active = 0;
        ASSERT_EQ(trigger(), 5);
        const Voice& v = gVoices[0];
        // Without scramble only the direction is left to chance, so the step is exactly 1 or -1,
        // and both sides get the centre gain.
        ASSERT_TRUE(sameFloatBits(v.step, 1.0f) || sameFloatBits(v.step, -1.0f)) << v.step;
        backwards += v.step < 0.0f;
        ASSERT_TRUE(sameFloatBits(v.gainL, sqrtf(0.5f)));
        ASSERT_TRUE(sameFloatBits(v.gainR, sqrtf(0.5f)));
    }
    // About 30 of 60 are expected at chance 0.5; the wide bounds only rule out a choice that
    // hardly varies.
    EXPECT_GT(backwards, 10);
    EXPECT_LT(backwards, 50);
}

TEST_F(Grains, EqualPowerPanAndDetuneWithinItsRange) {
    qulm_mod_set_param(kPitchScramble, 24.0f);
    qulm_mod_set_param(kPanScramble, 1.0f);
    qulm_mod_set_param(kReverseChance, 0.0f);
    float widest = 0.0f;
    for (int k = 0; k < 500; ++k) {
        gVoices[0].active = 0;
        ASSERT_EQ(trigger(), 5);
        const Voice& v = gVoices[0];
        // The squares of the two gains add up to 1 at every pan position; the tolerance is for
        // float rounding.
        ASSERT_NEAR(v.gainL * v.gainL + v.gainR * v.gainR, 1.0f, 3e-7f);
        // 24 semitones are two octaves, so the ratio runs from 2^-2 = 0.25 to 2^2 = 4.
        ASSERT_TRUE(v.step >= 0.25f && v.step <= 4.0f) << v.step;
        widest = std::fmax(widest, std::fabs(v.gainL - v.gainR));
    }
    EXPECT_GT(widest, 0.95f) << "pans should reach near the edges";
}

// ---- renderer ----

class Render : public Grains {
protected:
    void SetUp() override {
        // Has to come first: its init clears the ring and would wipe the samples written below.
        Grains::SetUp();
        // Three different values around the seam, so the result tells which two neighbours were
        // read and in what proportion.
        gCaptureBuf[262143] = 2.0f;
        gCaptureBuf[0] = 4.0f;
        gCaptureBuf[1] = 8.0f;
    }
};

TEST_F(Render, AllIdleGivesSilenceAndNoDraw) {
    int draws = -1;
    const WetPair wet = renderOnce(&draws);
    EXPECT_TRUE(sameFloatBits(wet.left, 0.0f) && sameFloatBits(wet.right, 0.0f));
    EXPECT_EQ(draws, 0);
}

TEST_F(Render, FirstFrameIsSilentButAdvances) {
    // At age 0 the window is 0, so nothing is heard; the right gain is raised as well, so that
    // silence there comes from the window.
    gVoices[2] = sounding(0.0f, 1.5f, 100, 0);
    gVoices[2].gainR = 1.0f;
    const WetPair wet = renderOnce();
    EXPECT_TRUE(sameFloatBits(wet.left, 0.0f) && sameFloatBits(wet.right, 0.0f));
    EXPECT_TRUE(sameFloatBits(gVoices[2].pos, 1.5f));
    EXPECT_EQ(gVoices[2].age, 1);
}

TEST_F(Render, ThirtyTwoFrameGrainEndsAfterThirtyTwoFramesWithOneDraw) {
    qulm_mod_set_param(kRepeatChance, 0.0f);
    gVoices[0] = sounding(500.0f, 1.0f, 32, 0);
    // The first 31 frames must neither draw nor end the voice; the repeat choice belongs to the
    // last frame alone.
    for (int f = 1; f < 32; ++f) {
        int draws = -1;
        renderOnce(&draws);
        ASSERT_EQ(draws, 0) << f;
        ASSERT_EQ(gVoices[0].active, 1) << f;
    }
    int draws = -1;
    renderOnce(&draws);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(gVoices[0].active, 0);
}

// Age 2 of 4 puts the window at exactly 1, so the wet value is the read itself.
struct WrapCase {
    const char* name;
    float pos;
    float step;
    float read;
    float next;
};
class RenderWrap : public Render, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(RenderWrap, ReadsInsideTheRingAndWrapsOnce) {
    const WrapCase c = GetParam();
    gVoices[0] = sounding(c.pos, c.step, 4, 2);
    const WetPair wet = renderOnce();
    EXPECT_TRUE(sameFloatBits(wet.left, c.read)) << wet.left;
    EXPECT_TRUE(sameFloatBits(wet.right, 0.0f));
    EXPECT_TRUE(sameFloatBits(gVoices[0].pos, c.next)) << gVoices[0].pos;
}

// Just below 262144 floats are 1/64 apart. 0.25 - 0.2578125 + 262144 falls halfway between the
// last of them and 262144 and rounds to 262144 itself, and so does a tiny negative position. A
// position may therefore equal the ring size, and it then reads index 0. The huge step is wrapped
// only once and stays far outside.
INSTANTIATE_TEST_SUITE_P(
    Renderer, RenderWrap,
    ::testing::Values(
        WrapCase{"forward_across_the_top", 262143.5f, 1.0f, 3.0f, 0.5f},  // 0.5*4 + 0.5*2
        WrapCase{"forward_onto_the_top", 262143.75f, 0.25f, 3.5f, 0.0f},  // 0.75*4 + 0.25*2
        WrapCase{"backward_below_zero", 0.25f, -1.0f, 5.0f, 262143.25f},  // 0.25*8 + 0.75*4
        WrapCase{"backward_to_exactly_the_top", 0.25f, -0.2578125f, 5.0f, 262144.0f},
        WrapCase{"tiny_negative_rounds_up", 0.0f, -1e-7f, 4.0f, 262144.0f},
        WrapCase{"top_reads_index_zero", 262144.0f, -0.5f, 4.0f, 262143.5f},
        WrapCase{"huge_step_leaves_the_ring", 10.0f, 1e9f, 0.0f, 1e9f + 10.0f - 262144.0f}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// A step beyond the ring's size (pitchScramble far out of range) can leave a
// position below 0 after the one wrap; it still reads inside the ring, with
// the fraction taken from the floor.
TEST_F(Render, NegativePositionOutsideTheRing) {
    gCaptureBuf[48587] = 2.0f;  // -737845 & 0x3FFFF
    gCaptureBuf[48588] = 4.0f;
    // With step 0 the one wrap is the only movement, and the position is still below 0 after it.
    gVoices[0] = sounding(-737845.5f, 0.0f, 4, 2);
    const WetPair wet = renderOnce();
    EXPECT_TRUE(sameFloatBits(wet.left, 3.0f)) << wet.left;  // 0.5*4 + 0.5*2
    EXPECT_TRUE(sameFloatBits(gVoices[0].pos, -737845.5f + 262144.0f));
}

// Positions no integer can hold read index 0 (defined, inside the ring); their
// fraction is NaN, so is the read, on both sides.
TEST_F(Render, NonFinitePositionsReadWithoutFault) {
    for (float pos : {kNaN, kInf, -kInf}) {
        gVoices[0] = sounding(pos, 1.0f, 4, 2);
        const WetPair wet = renderOnce();
        // The right side is NaN even though its gain is 0, since 0 times NaN is NaN.
        EXPECT_TRUE(std::isnan(wet.left) && std::isnan(wet.right)) << pos;
        // The voice still ages, so it reaches its end like any other.
        EXPECT_EQ(gVoices[0].age, 3);
    }
}

TEST_F(Render, RepeatReplaysTheSamePositionsFromTheStart) {
    // Half as many stereo frames as the ring has places give one sample for each place.
    std::vector<float> noise = murmelix_test::makeNoiseAndSweep(kRingFrames / 2, 23);
    for (int i = 0; i < kRingFrames; ++i) gCaptureBuf[i] = noise[i];
    qulm_mod_set_param(kRepeatChance, 1.0f);
    // The fourth read is at 262140.75 + 3 * 1.25 = 262144.5, wrapped to 0.5, so the pass crosses
    // the seam.
    gVoices[4] = sounding(262140.75f, 1.25f, 9, 0);
    gVoices[4].gainR = 0.5f;
    std::vector<float> pass[2];
    std::vector<float> positions[2];
    for (int p = 0; p < 2; ++p) {
        for (int f = 0; f < 9; ++f) {
            // Recorded before rendering, which moves the position on.
            positions[p].push_back(gVoices[4].pos);
            const WetPair wet = renderOnce();
            pass[p].push_back(wet.left);
            pass[p].push_back(wet.right);
        }
        ASSERT_EQ(gVoices[4].active, 1);
        // The ninth frame ends the grain and the repeat has already put the age back to 0.
        ASSERT_EQ(gVoices[4].age, 0);
    }
    EXPECT_TRUE(sameFloatBits(positions[0][0], 262140.75f));
    EXPECT_TRUE(sameFloatBits(positions[0][3], 0.5f)) << "wrapped across the top";
    EXPECT_TRUE(murmelix_test::sameBits(positions[0], positions[1]));
    EXPECT_TRUE(murmelix_test::sameBits(pass[0], pass[1]));
    EXPECT_TRUE(sameFloatBits(pass[1][0], 0.0f)) << "the repeat starts at window 0 again";
}

// A draw of exactly 1 never passes a chance of 1: the comparisons are strict.
TEST_F(Render, RepeatChanceZeroAndOne) {
    // Age 3 of 4, so the next frame is the last and takes the repeat draw.
    gVoices[0] = sounding(100.0f, 1.0f, 4, 3);
    qulm_mod_set_param(kRepeatChance, 1.0f);
    renderOnce();
    EXPECT_EQ(gVoices[0].active, 1);
    // A repeat goes back to startPos instead of on to 101.
    EXPECT_TRUE(sameFloatBits(gVoices[0].pos, 100.0f));

    gVoices[0] = sounding(100.0f, 1.0f, 4, 3);
    qulm_mod_set_param(kRepeatChance, 0.0f);
    renderOnce();
    EXPECT_EQ(gVoices[0].active, 0);

    gVoices[0] = sounding(100.0f, 1.0f, 4, 3);
    qulm_mod_set_param(kRepeatChance, 1.0f);
    uint32_t wanted = 0x5AFFFFFFu;  // low 24 bits set: the draw is exactly 1
    uint32_t x = wanted;
    // Undoes the shifts by 5, 17 and 13, last one first, to find the state whose next draw is the
    // wanted one.
    x = x ^ (x << 5) ^ (x << 10) ^ (x << 15) ^ (x << 20) ^ (x << 25) ^ (x << 30);
    x = x ^ (x >> 17);
    x = x ^ (x << 13) ^ (x << 26);
    gRngState = x;
    ASSERT_EQ(modtest::xorshiftStep(x), wanted);
    renderOnce();
    // The voice repeats only while the draw is below the chance; 1 < 1 is false, so it ends even
    // at chance 1.
    EXPECT_EQ(gVoices[0].active, 0);
}

// Voices that end in one frame draw in voice order, after the scheduler's draw.
TEST_F(Render, DrawOrderWithinAFrame) {
    qulm_mod_set_param(kRateJitter, 0.0f);
    qulm_mod_set_param(kDensity, 6.0f);
    // With all six voices busy the scheduler takes its jitter draw and starts nothing, so the next
    // draws belong to the voices.
    for (int i = 0; i < kVoiceCount; ++i) gVoices[i] = sounding(1000.0f + i, 1.0f, 5000, 100);
    // Age 4999 of 5000 makes voices 1 and 4 end in this very frame.
    gVoices[1].age = 4999;
    gVoices[4].age = 4999;
    gGrainPhase = 1.0f;                                    // due in this frame
    const uint32_t s1 = modtest::xorshiftStep(gRngState);  // scheduler
    const uint32_t s2 = modtest::xorshiftStep(s1);         // voice 1
    const uint32_t s3 = modtest::xorshiftStep(s2);         // voice 4
    const float u2 = modtest::drawFrom(s2), u3 = modtest::drawFrom(s3);
    ASSERT_NE(u2, u3);
    // The chance lies midway between the two draws, so exactly one voice repeats, and which one
    // shows who drew first. With draws of 0.2 and 0.6 it would be 0.4: voice 1 goes on and voice 4
    // ends.
    const float chance = 0.5f * (u2 + u3);
    qulm_mod_set_param(kRepeatChance, chance);
    float frame[2] = {0.0f, 0.0f};
    qulm_mod_process(frame, 1, 2);
    // Exactly three draws in the frame, so the four other voices took none.
    EXPECT_EQ(gRngState, s3);
    EXPECT_EQ(gVoices[1].active, chance > u2 ? 1 : 0);
    EXPECT_EQ(gVoices[4].active, chance > u3 ? 1 : 0);
    EXPECT_EQ(gVoices[1].active + gVoices[4].active, 1);
}

}  // namespace
