// The loaded module against the reference model: same input, same calls, same bits.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "module_host.h"
#include "reference_model.h"
#include "tests/common/bits.h"
#include "tests/common/param_sets.h"
#include "tests/common/test_signals.h"

namespace {

using modtest::LoadedModule;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using murmelix::kParamCount;

// The model is written independently, knob by knob: a parameter added to the
// list needs a knob there, and a row of odd values below, before this runs.
static_assert(sizeof(refmodel::Model::knob) / sizeof(float) == kParamCount,
              "the reference model has a knob for every parameter");

// Small, fully defined generator so a failing case can be replayed anywhere.
class CaseRandom {
public:
    explicit CaseRandom(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float unit() { return static_cast<float>(next() >> 40) / 16777216.0f; }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

private:
    uint64_t state_;
};

float inRange(CaseRandom& rnd, int index) {
    const float lo = murmelix::kParamList[index].minValue;
    const float hi = murmelix::kParamList[index].maxValue;
    switch (rnd.below(8)) {
    case 0: return lo;
    case 1: return hi;
    default: return lo + (hi - lo) * rnd.unit();
    }
}

// Values a host might send by mistake, and the ones the engine treats specially.
float outOfRange(CaseRandom& rnd, int index) {
    static const float kCommon[] = {kNaN,  kInf,  -kInf,  -1.0f,  0.0f,
                                    -0.0f, 1e30f, -1e30f, 1e-30f, 2.5f};
    static const float kPerParam[kParamCount][4] = {
        {0.01f, 3000.0f, 5000.0f, -90.0f},   // grain length bounds and beyond
        {0.0f, 0.1f, 30000.0f, 1e6f},        // below the rate floor, clock > 1 per frame
        {1.5f, 3.0f, -1.0f, 10.0f},          // jitter beyond 1
        {-2000.0f, 1e9f, 44000.0f, -1e12f},  // negative offsets, unrepresentable ones
        {-1.0f, 2.0f, 1.0f, 1.0f},
        {48.0f, 200.0f, 2000.0f, 400.0f},  // steps so large positions leave the ring
        {1.0f, 2.0f, -1.0f, 0.999f},
        {1.5f, -2.0f, 4.0f, 1.0f},  // pans beyond the equal-power range
        {0.4f, 2.5f, 6.6f, 1e10f},  // rounding of the density limit
        {-0.5f, 2.0f, 1.0f, 0.0f},
    };
    if (rnd.below(2) == 0) return kCommon[rnd.below(10)];
    return kPerParam[index][rnd.below(4)];
}

double pickSampleRate(CaseRandom& rnd, bool odd) {
    static const double kUsual[] = {44100.0, 48000.0, 96000.0, 22050.0};
    static const double kOdd[] = {8000.0,
                                  11025.0,
                                  22050.5,
                                  192000.0,
                                  1.0,
                                  0.0,
                                  -48000.0,
                                  3e5,
                                  44100.000001,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  1e-3};
    return odd ? kOdd[rnd.below(12)] : kUsual[rnd.below(4)];
}

// Bit for bit, a NaN matching any NaN.
::testing::AssertionResult sameOutput(const float* module, const float* model, int samples) {
    for (int i = 0; i < samples; ++i) {
        if (murmelix_test::sameBitsOrBothNaN(module[i], model[i])) continue;
        return ::testing::AssertionFailure()
               << "first difference at frame " << i / 2 << (i % 2 ? " right" : " left")
               << ": module " << module[i] << ", model " << model[i];
    }
    return ::testing::AssertionSuccess();
}

struct CaseStyle {
    bool outOfRange;     // some parameters outside their table ranges
    bool oddRates;       // unusual and degenerate sample rates
    bool changeBetween;  // parameters change between blocks
    bool oddInput;       // NaN / infinity / huge samples in the input
};

class ModelMatch : public ::testing::Test {
protected:
    ModelMatch() : model_(new refmodel::Model) { refmodel::loadModel(*model_); }

    void setBoth(int index, float value) {
        module_.setParam(index, value);
        model_->knob[index] = value;
    }

    void randomParams(CaseRandom& rnd, bool allowOutOfRange) {
        for (int i = 0; i < kParamCount; ++i) {
            const bool odd = allowOutOfRange && rnd.below(4) == 0;
            setBoth(i, odd ? outOfRange(rnd, i) : inRange(rnd, i));
        }
    }

    // Runs one case: init, parameters, then the input in random blocks, with
    // no-op calls (wrong channel count, no frames) mixed in.
    void runCase(uint64_t seed, const CaseStyle& style, int frames) {
        CaseRandom rnd(seed);
        const double rate = pickSampleRate(rnd, style.oddRates);
        ASSERT_EQ(module_.init(rate), 1);
        refmodel::initModel(*model_, rate);
        randomParams(rnd, style.outOfRange);

        std::vector<float> input =
            murmelix_test::makeNoiseAndSweep(frames, static_cast<uint32_t>(seed));
        if (style.oddInput) {
            const float kOddSamples[] = {kNaN, kInf, -kInf, 1e38f, -0.0f, 1e-45f};
            for (int k = 0; k < 8; ++k)
                input[rnd.below(static_cast<int>(input.size()))] = kOddSamples[rnd.below(6)];
        }
        std::vector<float> viaModule = input;
        std::vector<float> viaModel = input;
        static const int kBlockSizes[] = {1, 2, 3, 7, 37, 64, 256, 511, 1024, 4096};

        int at = 0;
        while (at < frames) {
            if (style.changeBetween && rnd.below(6) == 0) {
                const int index = rnd.below(kParamCount);
                setBoth(index, style.outOfRange && rnd.below(3) == 0 ? outOfRange(rnd, index)
                                                                     : inRange(rnd, index));
            }
            if (rnd.below(10) == 0) {
                // Calls that must change nothing, on either side.
                float scratch[6 * 8];
                for (float& x : scratch) x = 0.5f;
                const int channels = rnd.below(2) == 0 ? 1 : 6;
                module_.process(scratch, 8, channels);
                for (float x : scratch) ASSERT_EQ(x, 0.5f) << "channels " << channels;
                module_.process(viaModule.data() + 2 * at, rnd.below(2) == 0 ? 0 : -5, 2);
            }
            int n = kBlockSizes[rnd.below(10)];
            if (n > frames - at) n = frames - at;
            module_.process(viaModule.data() + 2 * at, n, 2);
            refmodel::processModel(*model_, viaModel.data() + 2 * at, n, 2);
            ASSERT_TRUE(sameOutput(viaModule.data() + 2 * at, viaModel.data() + 2 * at, 2 * n))
                << "block of " << n << " frames starting at frame " << at;
            at += n;
        }
    }

    void runCases(uint64_t firstSeed, int count, const CaseStyle& style, int frames) {
        for (int c = 0; c < count; ++c) {
            const uint64_t seed = firstSeed + static_cast<uint64_t>(c);
            SCOPED_TRACE(::testing::Message() << "case seed " << seed);
            runCase(seed, style, frames);
            if (HasFatalFailure()) return;
        }
    }

    LoadedModule module_;
    std::unique_ptr<refmodel::Model> model_;
};

TEST_F(ModelMatch, ProcessingBeforeAnyInitIsProcessingAt44100) {
    std::vector<float> viaModule = murmelix_test::makeNoiseAndSweep(30000, 7);
    std::vector<float> viaModel = viaModule;
    module_.processInBlocks(viaModule, 300);
    for (int at = 0; at < 30000; at += 300)
        refmodel::processModel(*model_, viaModel.data() + 2 * at, 300, 2);
    EXPECT_TRUE(sameOutput(viaModule.data(), viaModel.data(), 60000));
}

TEST_F(ModelMatch, InRangeParameterSets) {
    runCases(1000, 300, {false, false, false, false}, 20000);
}

TEST_F(ModelMatch, InRangeParametersChangingBetweenBlocks) {
    runCases(2000, 200, {false, false, true, false}, 30000);
}

TEST_F(ModelMatch, OutOfRangeAndNonFiniteParameters) {
    runCases(3000, 400, {true, false, true, false}, 20000);
}

TEST_F(ModelMatch, OddSampleRates) { runCases(4000, 240, {true, true, true, false}, 12000); }

TEST_F(ModelMatch, NonFiniteInputSamples) {
    runCases(5000, 100, {false, false, false, true}, 12000);
}

// Longer than the ring at 48 kHz, with grains reaching far back and repeating,
// so wrapped writes and reads near the write head are both exercised.
TEST_F(ModelMatch, FifteenSecondsAt48kHz) {
    ASSERT_EQ(module_.init(48000.0), 1);
    refmodel::initModel(*model_, 48000.0);
    using namespace murmelix;  // the parameters' index constants
    const murmelix_test::ParamArray params =
        murmelix_test::defaultsWith({{kGrainSizeMs, 400.0f},
                                     {kGrainRateHz, 30.0f},
                                     {kRateJitter, 1.0f},
                                     {kScrambleDepthMs, 500.0f},
                                     {kReverseChance, 0.5f},
                                     {kPitchScramble, 24.0f},
                                     {kRepeatChance, 0.6f},
                                     {kPanScramble, 1.0f},
                                     {kDensity, 6.0f},
                                     {kMix, 1.0f}});
    for (int i = 0; i < kParamCount; ++i) setBoth(i, params[i]);
    std::vector<float> viaModule = murmelix_test::makeNoiseAndSweep(15 * 48000 + 123, 99);
    std::vector<float> viaModel = viaModule;
    module_.processInBlocks(viaModule, 480);
    const int frames = static_cast<int>(viaModel.size() / 2);
    for (int at = 0; at < frames; at += 480) {
        refmodel::processModel(*model_, viaModel.data() + 2 * at,
                               frames - at < 480 ? frames - at : 480, 2);
    }
    EXPECT_TRUE(sameOutput(viaModule.data(), viaModel.data(), 2 * frames));
}

}  // namespace
