// A seeded start against the reference model started from the state the warm-up promises.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "instance/seeded_start.h"
#include "module_host.h"
#include "reference_model.h"
#include "tests/common/bits.h"
#include "tests/common/param_sets.h"
#include "tests/common/test_signals.h"

namespace {

using murmelix::instance::kSeedCycleDraws;
using murmelix::instance::kSeedCycleFrames;
using murmelix::instance::seedCycles;
using murmelix::instance::warmUpForSeed;

// The same three shifts as the model's draw, without the conversion to float: only the state
// matters here.
uint32_t advanced(uint32_t state, long long draws) {
    for (long long n = 0; n < draws; ++n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
    }
    return state;
}

struct SeedCase {
    const char* name;
    uint32_t seed;
    double rateHz;
    murmelix_test::ParamArray params;
};

using namespace murmelix;  // the parameters' index constants

const SeedCase kCases[] = {
    {"Seed0Defaults", 0, 44100.0, murmelix_test::defaultParams()},
    {"Seed1Defaults", 1, 44100.0, murmelix_test::defaultParams()},
    {"LargestSeed16k", 0xFFFFFFFFu, 16000.0, murmelix_test::defaultParams()},
    {"Seed4096OddRate", 4096, 22050.5, murmelix_test::defaultParams()},
    {"DenseRepeating48k", 12345, 48000.0,
     murmelix_test::defaultsWith({{kGrainSizeMs, 400.0f},
                                  {kGrainRateHz, 30.0f},
                                  {kRateJitter, 1.0f},
                                  {kScrambleDepthMs, 500.0f},
                                  {kReverseChance, 0.5f},
                                  {kPitchScramble, 24.0f},
                                  {kRepeatChance, 0.6f},
                                  {kDensity, 6.0f},
                                  {kMix, 1.0f}})},
    // Values the warm-up replaces, outside their ranges: they must come back unchanged.
    {"OutOfRangeValuesBack", 77, 44100.0,
     murmelix_test::defaultsWith({{kGrainRateHz, 0.0f},
                                  {kRateJitter, 3.0f},
                                  {kGrainSizeMs, 5000.0f},
                                  {kDensity, -3.0f},
                                  {kRepeatChance, 0.999f},
                                  {kPanScramble, 1.5f}})},
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const SeedCase& c, std::ostream* out) { *out << c.name; }

class SeededStart : public ::testing::TestWithParam<SeedCase> {};

// After the warm-up the module runs exactly as the model does from a reset
// whose random source stands 37 draws per cycle further on and whose write
// position has moved by the warm-up's frames: the ring is silent, the clock
// at 0 and no grain sounds.
TEST_P(SeededStart, RunsAsAResetFurtherAlongTheRandomSequence) {
    const SeedCase& c = GetParam();
    modtest::LoadedModule module;
    module.init(c.rateHz);
    // Set before the warm-up, since the loop below checks that the warm-up hands these same values
    // back, compared by bits.
    module.setParams(c.params);
    warmUpForSeed(module.instance(), c.rateHz, c.seed);
    for (int i = 0; i < kParamCount; ++i)
        EXPECT_TRUE(murmelix_test::sameFloatBits(module.getParam(i), c.params[i]))
            << "parameter " << i;

    auto model = std::make_unique<refmodel::Model>();
    refmodel::loadModel(*model);
    // This resets the noise state and the head, so both are set after it. It does not touch the
    // knobs.
    refmodel::initModel(*model, c.rateHz);
    for (int i = 0; i < kParamCount; ++i) model->knob[i] = c.params[i];
    // Held as long long so that the two products below are not computed in 32 bits.
    const long long cycles = seedCycles(c.seed);
    model->noise = advanced(refmodel::kSeed, cycles * kSeedCycleDraws);
    // The head indexes the ring directly, so it has to be reduced below kRing.
    model->head = static_cast<int32_t>((cycles * kSeedCycleFrames) % refmodel::kRing);

    // Three seconds, with a fractional rate cut first: 22050.5 gives 66150 frames.
    const int frames = 3 * static_cast<int>(c.rateHz);
    std::vector<float> viaModule = murmelix_test::makeNoiseAndSweep(frames, 5);
    std::vector<float> viaModel = viaModule;
    module.processInBlocks(viaModule, 512);
    // The model gets the same blocks of 512 frames as the module. The last may be shorter: 66150
    // frames leave 102 after 129 full blocks. The buffer is interleaved, hence 2 * at.
    for (int at = 0; at < frames; at += 512)
        refmodel::processModel(*model, viaModel.data() + 2 * at, std::min(512, frames - at), 2);
    for (size_t i = 0; i < viaModule.size(); ++i)
        ASSERT_TRUE(murmelix_test::sameBitsOrBothNaN(viaModule[i], viaModel[i]))
            << "frame " << i / 2 << ": module " << viaModule[i] << ", model " << viaModel[i];
}

INSTANTIATE_TEST_SUITE_P(Cases, SeededStart, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts within 1 to kSeedCycles, with as many distinct values as seeds, mean that each count
// belongs to exactly one seed of the first round.
TEST(SeedCycles, SeedsBelow4096AllDifferAndLaterOnesRepeatThem) {
    std::set<uint32_t> seen;
    for (uint32_t seed = 0; seed < murmelix::instance::kSeedCycles; ++seed) {
        const uint32_t cycles = seedCycles(seed);
        EXPECT_GE(cycles, 1u);
        EXPECT_LE(cycles, murmelix::instance::kSeedCycles);
        seen.insert(cycles);
        // One full round further on, the seed must give the same count again.
        EXPECT_EQ(seedCycles(seed + murmelix::instance::kSeedCycles), cycles);
    }
    EXPECT_EQ(seen.size(), murmelix::instance::kSeedCycles);
}

}  // namespace
