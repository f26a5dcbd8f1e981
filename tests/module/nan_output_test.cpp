// NaN output through the exported functions: one quiet NaN, 0x7FC00000, whatever made it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "module_host.h"
#include "reference_model.h"
#include "tests/common/bits.h"
#include "tests/common/param_sets.h"
#include "tests/common/test_signals.h"

namespace {

using modtest::LoadedModule;
using murmelix_test::bitsOf;
using murmelix_test::defaultParams;
using murmelix_test::defaultsWith;
using murmelix_test::floatOf;
using murmelix_test::ParamArray;
using namespace murmelix;  // the parameters' index constants

constexpr uint32_t kQuietNaN = 0x7FC00000u;
constexpr int kFrames = 60000;

// NaNs of either sign, with payloads, signalling ones included, and the
// infinities that make NaN where they meet a zero gain or each other.
const uint32_t kOddInputs[] = {0x7FC00000u, 0xFFC00000u, 0x7FC12345u, 0xFFFFFFFFu,
                               0x7F800001u, 0xFF800001u, 0x7F800000u, 0xFF800000u};

struct NaNCase {
    const char* name;
    ParamArray params;
    bool oddInput;  // kOddInputs spread over the input
    int minNaNSamples;
};

void PrintTo(const NaNCase& c, std::ostream* os) { *os << c.name; }

std::vector<float> makeInput(bool oddInput) {
    std::vector<float> input = murmelix_test::makeNoiseAndSweep(kFrames, 31);
    if (oddInput) {
        int next = 0;
        for (size_t i = 1001; i < input.size(); i += 9973)
            input[i] = floatOf(kOddInputs[next++ % 8]);
    }
    return input;
}

std::vector<float> renderModule(const NaNCase& c, const std::vector<float>& input,
                                int blockFrames) {
    LoadedModule module;
    module.init(44100.0);
    module.setParams(c.params);
    std::vector<float> out = input;
    module.processInBlocks(out, blockFrames);
    return out;
}

// The plain implementation, whose NaNs carry whatever the CPU and the compiler
// gave them: it matches the module in every finite sample and in where NaNs are.
std::vector<float> renderModel(const NaNCase& c, const std::vector<float>& input) {
    auto model = std::make_unique<refmodel::Model>();
    refmodel::loadModel(*model);
    for (int i = 0; i < kParamCount; ++i) model->knob[i] = c.params[i];
    refmodel::initModel(*model, 44100.0);
    std::vector<float> out = input;
    refmodel::processModel(*model, out.data(), kFrames, 2);
    return out;
}

class NaNOutput : public ::testing::TestWithParam<NaNCase> {};

TEST_P(NaNOutput, EveryNaNIsTheQuietNaNAndEveryOtherSampleAsBefore) {
    const NaNCase& c = GetParam();
    const std::vector<float> input = makeInput(c.oddInput);
    const std::vector<float> model = renderModel(c, input);
    // Blocks of one frame take the frame-by-frame mix, longer ones the run mix.
    for (int block : {1, 37, 512, kFrames}) {
        SCOPED_TRACE(block);
        const std::vector<float> out = renderModule(c, input, block);
        int nanSamples = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (std::isnan(out[i])) {
                ++nanSamples;
                ASSERT_EQ(bitsOf(out[i]), kQuietNaN) << "sample " << i;
            }
            ASSERT_TRUE(murmelix_test::sameBitsOrBothNaN(out[i], model[i]))
                << "sample " << i << ": module " << out[i] << ", model " << model[i];
        }
        EXPECT_GE(nanSamples, c.minNaNSamples) << "the run made too few NaNs to show anything";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NaNOutput,
    ::testing::Values(
        NaNCase{"pan_beyond", defaultsWith({{kPanScramble, 1.7f}, {kDensity, 6}}), false, 3969},
        NaNCase{"pan_beyond_dry_only",
                defaultsWith({{kPanScramble, 1.7f}, {kDensity, 6}, {kMix, 0}}), false, 3969},
        NaNCase{"nan_input", defaultParams(), true, 6},
        NaNCase{"nan_input_wet_only", defaultsWith({{kMix, 1}}), true, 1},
        NaNCase{"pan_beyond_nan_input",
                defaultsWith({{kPanScramble, -1.5f}, {kDensity, 6}, {kGrainRateHz, 30}}), true,
                3969},
        NaNCase{"pitch_nan", defaultsWith({{kPitchScramble, NAN}, {kDensity, 4}}), false, 1000}),
    [](const ::testing::TestParamInfo<NaNCase>& info) { return std::string(info.param.name); });

}  // namespace
