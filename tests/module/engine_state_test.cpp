// Engine-level tests of the state, its reset, the random source and the block loop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/block_loop.h"
#include "engine/engine_state.h"
#include "engine_probe.h"
#include "include/murmelix.h"
#include "module/param_store.h"
#include "tests/common/bits.h"
#include "tests/common/test_signals.h"

namespace {

using namespace murmelix;
using modtest::EngineSnapshot;

// Drives the linked engine through its module calls, then reads its globals to check the state at
// load, what init resets, the random sequence, the timing of triggers, the derived block settings
// and the block loop. All tests share that one set of globals, and init keeps the parameters, so a
// test either starts from the fixture's defaults or sets and puts back what it touches. The random
// state doubles as a probe: a trigger takes at least one draw, so a changed state shows that one
// came. Most floats are compared by their bits, which also tells 0 from -0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Taken before main, before any test touches the engine.
const EngineSnapshot kAtLoad = EngineSnapshot::take();

class Engine : public modtest::EngineFixture {
protected:
    // At 40 Hz a trigger comes about every 1103 frames, so the sixth falls near frame 6620, and a
    // 400 ms grain lasts 17640 frames, so none has ended by frame 9000. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void fillAllSixVoices() {
        setParams(modtest::kSixRepeatingVoices);
        std::vector<float> audio = murmelix_test::makeNoiseAndSweep(9000, 1);
        run(audio, 512);
        ASSERT_EQ(activeVoices(), 6);
    }
};

// An idle voice is not all zeros: step is 1 and both gains are 0.7, so a reset that only cleared
// the memory would fail here.
void expectIdleVoice(const Voice& v) {
    EXPECT_EQ(v.active, 0);
    EXPECT_TRUE(murmelix_test::sameFloatBits(v.pos, 0.0f));
    EXPECT_TRUE(murmelix_test::sameFloatBits(v.startPos, 0.0f));
    EXPECT_TRUE(murmelix_test::sameFloatBits(v.step, 1.0f));
    EXPECT_EQ(v.length, 0);
    EXPECT_EQ(v.age, 0);
    EXPECT_TRUE(murmelix_test::sameFloatBits(v.gainL, 0.7f));
    EXPECT_TRUE(murmelix_test::sameFloatBits(v.gainR, 0.7f));
}

// Checks the copy made during static initialisation, not the live globals, so the result does not
// depend on which tests ran before.
TEST(EngineAtLoad, EveryValueAsDocumented) {
    EXPECT_EQ(kAtLoad.sampleRate, 44100.0);
    for (size_t i = 0; i < kAtLoad.ring.size(); ++i)
        ASSERT_TRUE(murmelix_test::sameFloatBits(kAtLoad.ring[i], 0.0f)) << i;
    EXPECT_EQ(kAtLoad.writePos, 0);
    EXPECT_TRUE(murmelix_test::sameFloatBits(kAtLoad.grainPhase, 0.0f));
    EXPECT_EQ(kAtLoad.rngState, kRandomSeed);
    // Zero is the one state xorshift cannot leave: every shift and XOR of 0 gives 0 again.
    EXPECT_NE(kAtLoad.rngState, 0u);
    for (const Voice& v : kAtLoad.voices) expectIdleVoice(v);
    for (int i = 0; i < kParamCount; ++i)
        EXPECT_TRUE(murmelix_test::sameFloatBits(kAtLoad.params[i], kParamList[i].defaultValue));
}

TEST_F(Engine, InitRestoresTheLoadStateWithTheNewRateAndKeepsParameters) {
    // Init has to work on a state that is dirty everywhere: ring written, clock moved, draws taken
    // and all voices sounding.
    fillAllSixVoices();
    qulm_mod_set_param(9, 0.1f);
    qulm_mod_init(48000.0);
    EngineSnapshot once = EngineSnapshot::take();
    EXPECT_EQ(once.sampleRate, 48000.0);
    for (size_t i = 0; i < once.ring.size(); ++i)
        ASSERT_TRUE(murmelix_test::sameFloatBits(once.ring[i], 0.0f)) << i;
    EXPECT_EQ(once.writePos, 0);
    EXPECT_TRUE(murmelix_test::sameFloatBits(once.grainPhase, 0.0f));
    EXPECT_EQ(once.rngState, kRandomSeed);
    for (const Voice& v : once.voices) expectIdleVoice(v);
    EXPECT_TRUE(murmelix_test::sameFloatBits(qulm_mod_get_param(9), 0.1f));

    // A second init on a state that is already reset must change nothing.
    qulm_mod_init(48000.0);
    EXPECT_TRUE(modtest::sameState(once, EngineSnapshot::take()));
}

// The inverse of one xorshift step, so a test can pick what the next draw is.
uint32_t stateBefore(uint32_t next) {
    uint32_t x = next;
    // The three shifts are undone in reverse order. For the left shift by 5, the terms are the
    // multiples of 5 below 32; for the one by 13, they are 13 and 26. The right shift by 17 undoes
    // itself, since applying it twice moves bits by 34, out of the word.
    x = x ^ (x << 5) ^ (x << 10) ^ (x << 15) ^ (x << 20) ^ (x << 25) ^ (x << 30);
    x = x ^ (x >> 17);
    x = x ^ (x << 13) ^ (x << 26);
    return x;
}

TEST(RandomSource, FollowsTheXorshiftSequenceAndNeverReachesZero) {
    // No fixture here, so init puts the random state back to the seed that the expected sequence
    // starts from.
    qulm_mod_init(44100.0);
    uint32_t expected = kRandomSeed;
    for (int i = 0; i < (1 << 20); ++i) {
        expected = modtest::xorshiftStep(expected);
        const float u = nextRandom();
        ASSERT_EQ(gRngState, expected) << "draw " << i;
        ASSERT_NE(gRngState, 0u) << "draw " << i;
        ASSERT_TRUE(murmelix_test::sameFloatBits(u, modtest::drawFrom(expected))) << "draw " << i;
        // The top end is included: 24 set bits give 16777215 / 16777215, exactly 1.
        ASSERT_TRUE(u >= 0.0f && u <= 1.0f);
    }
}

TEST(RandomSource, BothEndsOfTheUnitRangeAreReached) {
    // Checks the inverse itself first, so that a mistake in it is not taken for one in the engine.
    ASSERT_EQ(modtest::xorshiftStep(stateBefore(0x12FFFFFFu)), 0x12FFFFFFu);
    gRngState = stateBefore(0x12FFFFFFu);
    EXPECT_TRUE(murmelix_test::sameFloatBits(nextRandom(), 1.0f));
    // The low 24 bits are zero but the top byte is not, so the draw is 0 while the state stays
    // valid.
    gRngState = stateBefore(0x34000000u);
    EXPECT_TRUE(murmelix_test::sameFloatBits(nextRandom(), 0.0f));
    EXPECT_EQ(gRngState, 0x34000000u);
}

// The 1-based frame in which the first trigger after init takes its draw.
int firstTriggerFrame(int limit) {
    // No voice sounds before the first trigger, so the first change of the random state can only
    // be the trigger's own draw. Blocks of one frame tell exactly which frame took it; -1 means
    // none came within the limit.
    const uint32_t seed = gRngState;
    float frame[2] = {0.0f, 0.0f};
    for (int f = 1; f <= limit; ++f) {
        qulm_mod_process(frame, 1, 2);
        if (gRngState != seed) return f;
    }
    return -1;
}

struct TriggerCase {
    const char* name;
    float rateHz;
    double sampleRateHz;
    int frame;
};

class TriggerTiming : public Engine, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerTiming, FirstTriggerAfterInit) {
    const TriggerCase c = GetParam();
    // Set before init, which keeps parameters and puts the clock back to 0, so the count starts
    // from a whole period.
    qulm_mod_set_param(1, c.rateHz);
    qulm_mod_init(c.sampleRateHz);
    EXPECT_EQ(firstTriggerFrame(c.frame + 10), c.frame);
}

// The clock adds rate / sample rate as a float each frame and fires on reaching 1. 12 Hz needs
// 3675 additions on paper, but rounding leaves the sum just short, hence 3676; at 0.2 Hz the drift
// grows from 220500 to 220717. A sample rate of 0 makes the increment infinite, so frame 1 fires.
INSTANTIATE_TEST_SUITE_P(Clock, TriggerTiming,
                         ::testing::Values(TriggerCase{"defaults", 12.0f, 44100.0, 3676},
                                           TriggerCase{"rate_40", 40.0f, 44100.0, 1103},
                                           TriggerCase{"rate_0_acts_as_0_2", 0.0f, 44100.0, 220717},
                                           TriggerCase{"negative_rate", -5.0f, 44100.0, 220717},
                                           TriggerCase{"clock_past_1_per_frame", 1e9f, 44100.0, 1},
                                           TriggerCase{"sample_rate_0", 12.0f, 0.0, 1}),
                         [](const ::testing::TestParamInfo<TriggerCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Engine, InfiniteClockTriggersEveryFrameAndNaNClockNever) {
    qulm_mod_init(0.0);  // phaseInc is infinite
    float frame[2] = {0.25f, 0.25f};
    for (int f = 0; f < 50; ++f) {
        const uint32_t before = gRngState;
        qulm_mod_process(frame, 1, 2);
        // At least one, not an exact count: the trigger may also start a grain, and voices that
        // end in the frame draw too.
        ASSERT_GE(modtest::drawsBetween(before, gRngState), 1) << "frame " << f;
    }
    qulm_mod_init(44100.0);
    qulm_mod_set_param(1, kNaN);
    // One frame is enough to make the clock NaN. It stays so after the rate is valid again,
    // because NaN plus anything is NaN and no comparison with 1 holds; only init clears it.
    qulm_mod_process(frame, 1, 2);
    qulm_mod_set_param(1, 12.0f);
    EXPECT_TRUE(std::isnan(gGrainPhase));
    // 20000 frames would hold about five triggers at 12 Hz.
    std::vector<float> audio = murmelix_test::makeNoiseAndSweep(20000, 2);
    run(audio, 256);
    EXPECT_EQ(gRngState, kRandomSeed) << "a trigger came with the clock NaN";
}

TEST_F(Engine, IntervalsAtTwelveHertz) {
    qulm_mod_set_param(2, 1.0f);
    qulm_mod_set_param(8, 1.0f);
    float frame[2] = {0.0f, 0.0f};
    std::vector<int> intervals;
    int last = 0;
    float phase = gGrainPhase;
    for (int f = 1; intervals.size() < 150; ++f) {
        qulm_mod_process(frame, 1, 2);
        // The clock only rises between triggers, so a fall marks one. Draws would not do here,
        // since ending voices take them as well.
        if (gGrainPhase < phase) {
            // The first trigger has no earlier one to measure from.
            if (last > 0) intervals.push_back(f - last);
            last = f;
        }
        phase = gGrainPhase;
    }
    double sum = 0;
    for (int n : intervals) {
        EXPECT_LE(n, 3676);
        EXPECT_GE(n, 1830);  // half a period, give or take the clock's rounding
        sum += n;
    }
    // A trigger lowers the clock by 0.5 to 1.5, floored at 0: half of them leave 0, the others 0
    // to 0.5, so 0.125 on average. The mean interval is then 0.875 * 3675 = 3216 frames.
    EXPECT_NEAR(sum / intervals.size(), 3216.0, 3216.0 * 0.04);
}

struct DensityCase {
    float density;
    int limit;
};
class DensityLimit : public ::testing::TestWithParam<DensityCase> {};

TEST_P(DensityLimit, RoundedAndClampedWithItsWetGain) {
    qulm_mod_set_param(kDensity, GetParam().density);
    const BlockSettings s = deriveBlockSettings(takeParamSnapshot());
    EXPECT_EQ(s.densityLimit, GetParam().limit);
    // 0.9 / sqrt(limit) to three digits, indexed by the limit itself, so entry 0 is only a filler;
    // the tolerance covers the rounding of the table.
    const float wetNormApprox[7] = {0, 0.9f, 0.636f, 0.520f, 0.450f, 0.402f, 0.367f};
    EXPECT_NEAR(s.wetNorm, wetNormApprox[s.densityLimit], 0.0006f);
    // Parameters outlive the test, and this suite has no fixture to reset them.
    qulm_mod_set_param(kDensity, 3.0f);
}

// Halves round up, also where rounding to even would go down: 2.5 gives 3. NaN ends at the lower
// bound, infinities at the bound on their side.
INSTANTIATE_TEST_SUITE_P(Settings, DensityLimit,
                         ::testing::Values(DensityCase{0.4f, 1}, DensityCase{2.5f, 3},
                                           DensityCase{6.6f, 6}, DensityCase{1e10f, 6},
                                           DensityCase{kInf, 6}, DensityCase{-3.0f, 1},
                                           DensityCase{kNaN, 1}, DensityCase{-kInf, 1},
                                           DensityCase{0.5f, 1}, DensityCase{1.4999999f, 1},
                                           DensityCase{1.5f, 2}, DensityCase{3.5f, 4},
                                           DensityCase{5.5f, 6}, DensityCase{6.0f, 6},
                                           DensityCase{4.0f, 4}, DensityCase{-1e30f, 1}),
                         [](const ::testing::TestParamInfo<DensityCase>& info) {
                             // Nine digits keep any two different floats apart, so 1.4999999f does
                             // not share a test name with 1.5f.
                             return modtest::caseName(info.param.density);
                         });

TEST(BlockSettings, ExactValuesWhereTheyAreExact) {
    for (int i = 0; i < kParamCount; ++i) qulm_mod_set_param(i, kParamList[i].defaultValue);
    qulm_mod_init(44100.0);
    BlockSettings s = deriveBlockSettings(takeParamSnapshot());
    EXPECT_TRUE(murmelix_test::sameFloatBits(s.phaseInc, static_cast<float>(12.0 / 44100.0)));
    EXPECT_TRUE(murmelix_test::sameFloatBits(s.sampleRateF, 44100.0f));
    // Written as the subtraction because 1.0f - 0.8f and 0.2f differ in their last bits.
    EXPECT_TRUE(murmelix_test::sameFloatBits(s.dryGain, 1.0f - 0.8f));
    // Densities 1 and 4 have exact square roots, so 0.9 / 1 and 0.9 / 2 can be compared by bits.
    qulm_mod_set_param(kDensity, 1.0f);
    EXPECT_TRUE(
        murmelix_test::sameFloatBits(deriveBlockSettings(takeParamSnapshot()).wetNorm, 0.9f));
    qulm_mod_set_param(kDensity, 4.0f);
    EXPECT_TRUE(
        murmelix_test::sameFloatBits(deriveBlockSettings(takeParamSnapshot()).wetNorm, 0.45f));
    qulm_mod_set_param(kGrainRateHz, 0.0f);
    EXPECT_TRUE(murmelix_test::sameFloatBits(deriveBlockSettings(takeParamSnapshot()).phaseInc,
                                             0.2f / 44100.0f));
    qulm_mod_set_param(kGrainRateHz, kNaN);
    EXPECT_TRUE(std::isnan(deriveBlockSettings(takeParamSnapshot()).phaseInc));
    // Puts the rate back too; left at NaN it would stop the clock for later tests.
    for (int i = 0; i < kParamCount; ++i) qulm_mod_set_param(i, kParamList[i].defaultValue);
}

// Rates beyond float's range become infinities as IEEE conversion gives them,
// without the conversion that C++ leaves undefined (UBSan does not see it).
TEST(BlockSettings, SampleRateBeyondFloatRange) {
    struct RateCase {
        double hz;
        float expected;
    };
    // 0x1.ffffffp127 lies halfway between the largest float and 2^128, and the tie goes to even,
    // so to infinity. The next double below it rounds down to the largest float.
    const RateCase cases[] = {
        {1e300, kInf},
        {-1e300, -kInf},
        {0x1.ffffffp127, kInf},
        {0x1.fffffefffffffp127, 0x1.fffffep127f},
        {3.4028234e38, 3.4028234e38f},
        {48000.0, 48000.0f},
        {0.0, 0.0f},
    };
    for (const RateCase& c : cases) {
        qulm_mod_init(c.hz);
        EXPECT_TRUE(murmelix_test::sameFloatBits(
            deriveBlockSettings(takeParamSnapshot()).sampleRateF, c.expected))
            << c.hz;
    }
    qulm_mod_init(44100.0);
}

// Calls that must leave the buffer and every piece of state exactly alone,
// made in the middle of a run with all six voices sounding.
TEST_F(Engine, OddCallsChangeNeitherBufferNorState) {
    fillAllSixVoices();
    // Taken once for all calls, so a small change in any of them would still show in the later
    // ones.
    const EngineSnapshot before = EngineSnapshot::take();
    struct Call {
        int frames, channels;
    };
    for (Call call : {Call{100, 1}, Call{100, 6}, Call{100, 0}, Call{100, -2}, Call{0, 2},
                      Call{-1, 2}, Call{std::numeric_limits<int>::min(), 2}}) {
        // 300 stereo frames are 600 samples, so even 100 frames of 6 channels would lie inside the
        // buffer.
        std::vector<float> buffer = murmelix_test::makeNoiseAndSweep(300, 3);
        const std::vector<float> copy = buffer;
        qulm_mod_process(buffer.data(), call.frames, call.channels);
        EXPECT_TRUE(murmelix_test::sameBits(buffer, copy))
            << call.frames << " frames, " << call.channels << " channels";
        EXPECT_TRUE(modtest::sameState(before, EngineSnapshot::take()))
            << call.frames << " frames, " << call.channels << " channels";
    }
    qulm_mod_shutdown();
    EXPECT_TRUE(modtest::sameState(before, EngineSnapshot::take())) << "shutdown";
}

TEST_F(Engine, BlockSplitsGiveTheSameOutputAndState) {
    const std::vector<float> input = murmelix_test::makeNoiseAndSweep(30000, 4);
    std::vector<float> reference = input;
    run(reference, 30000);
    const EngineSnapshot referenceState = EngineSnapshot::take();
    // Equal output would prove little if no grain had started.
    ASSERT_GT(activeVoices(), 0);
    // None of these but 1 divides 30000, so the other two also end on a shorter block: 37 leaves
    // 30 frames, 256 leaves 48.
    for (int block : {1, 37, 256}) {
        qulm_mod_init(44100.0);
        std::vector<float> split = input;
        run(split, block);
        EXPECT_TRUE(murmelix_test::sameBits(reference, split)) << block;
        EXPECT_TRUE(modtest::sameState(referenceState, EngineSnapshot::take())) << block;
    }
}

// The mix touches only the output: ring, clock, voices and random state run on.
TEST_F(Engine, MixZeroKeepsTheEngineRunning) {
    const std::vector<float> input = murmelix_test::makeNoiseAndSweep(30000, 5);
    std::vector<float> wet = input;
    run(wet, 512);
    const EngineSnapshot withMix = EngineSnapshot::take();
    qulm_mod_set_param(kMix, 0.0f);
    qulm_mod_init(44100.0);
    std::vector<float> dry = input;
    run(dry, 512);
    EngineSnapshot withoutMix = EngineSnapshot::take();
    // The mix is the one parameter that was changed on purpose, so it is evened out before
    // comparing the rest.
    withoutMix.params[kMix] = withMix.params[kMix];
    EXPECT_TRUE(modtest::sameState(withMix, withoutMix));
    // Compared by value, not by bits, so a zero may change its sign.
    for (size_t i = 0; i < dry.size(); ++i) ASSERT_EQ(dry[i], input[i]) << i;
}

}  // namespace
