// The delay search against an exhaustive one on the module's own wet output,
// and the measure on signals past what memory holds.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/downsampler.h"
#include "analysis/signal_store.h"
#include "analysis/stoi.h"
#include "tests/analysis/analysis_signals.h"
#include "tests/common/loaded_module.h"
#include "tests/common/param_sets.h"

namespace {

using murmelix::analysis::AnalysisError;
using murmelix::analysis::assess;
using murmelix::analysis::kStoiRateHz;
using murmelix::analysis::MonoDownsampler;
using murmelix::analysis::SignalStore;
using murmelix::analysis::stoi;

const std::string kExamples = MURMELIX_EXAMPLES;

// A sentence through the real module with a shipped preset and a few of its
// settings changed, a second of silence after it so that grains ring out, at
// 10 kHz as STOI takes it.
std::vector<float> scrambled(const std::string& input, const std::string& preset, float grainMs,
                             float density, float depthMs) {
    SF_INFO info{};
    SNDFILE* file = sf_open(input.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << input;
    if (file == nullptr) return {};
    std::vector<float> mono(static_cast<size_t>(info.frames));
    sf_readf_float(file, mono.data(), info.frames);
    sf_close(file);
    mono.resize(mono.size() + static_cast<size_t>(info.samplerate), 0.0f);
    std::vector<float> stereo;
    for (const float sample : mono) stereo.insert(stereo.end(), {sample, sample});

    murmelix_test::ParamArray params =
        murmelix_test::readPresetParams(kExamples + "/presets/" + preset + ".preset");
    params[murmelix::kGrainSizeMs] = grainMs;
    params[murmelix::kDensity] = density;
    params[murmelix::kScrambleDepthMs] = depthMs;
    const murmelix_test::LoadedModule module(MURMELIX_MODULE_PATH);
    module.init(info.samplerate);
    module.setParams(params);
    module.processInBlocks(stereo, 512);
    module.shutdown();
    MonoDownsampler downsampler(info.samplerate);
    downsampler.push(stereo.data(), static_cast<long long>(mono.size()), 2);
    return downsampler.finish().samples();
}

struct WetCase {
    const char* name;
    int sentence;
    const char* preset;
    float grainMs, density, depthMs;
};

// Wet-only pairs on which a search that took exact STOI only at the three
// hops whose envelopes matched best, then climbed in 1 ms steps, reported
// 0.07 to 0.105 less than the best delay has.
const WetCase kWetCases[] = {
    {"privacy_120ms_six_voices", 3, "privacy", 120, 6, 300},
    {"unintelligible_90ms_four_voices", 2, "unintelligible", 90, 4, 300},
    {"privacy_60ms_far_reaching", 2, "privacy", 60, 4, 500},
};

class WetScramble : public ::testing::TestWithParam<WetCase> {};

// Every 1 ms step from 0 to 600 ms, each through stoi() on the pair cut
// there: the search's best is never below it.
TEST_P(WetScramble, BestIsNoLowerThanAnExhaustiveSearch) {
    const WetCase& c = GetParam();
    const std::string sentence =
        kExamples + "/sentences/sentence-" + std::to_string(c.sentence) + ".flac";
    const std::vector<float> reference = analysis_test::readAt10kHz(sentence);
    const std::vector<float> processed =
        scrambled(sentence, c.preset, c.grainMs, c.density, c.depthMs);
    const auto score = assess(reference, processed, 0.6);
    double exhaustive = -1.0;
    long long at = 0;
    for (long long d = 0; d <= 6000; d += 10) {
        const double value =
            stoi(reference, std::vector<float>(processed.begin() + d, processed.end()));
        if (value > exhaustive) {
            exhaustive = value;
            at = d;
        }
    }
    std::printf("%s: search %.4f at %.1f ms, every 1 ms %.4f at %.1f ms\n", c.name,
                score.bestStoi, 1000.0 * score.bestDelaySeconds, exhaustive, at / 10.0);
    EXPECT_GE(score.bestStoi, exhaustive);
}

INSTANTIATE_TEST_SUITE_P(Pairs, WetScramble, ::testing::ValuesIn(kWetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal past what the store keeps in memory goes to a temporary file;
// read back it is the same, and so is every figure measured on it.
TEST(LongSignal, MeasuresTheSameFromTheTemporaryFile) {
    const std::vector<float>& speech = analysis_test::shippedSpeech();
    std::vector<float> reference;
    while (reference.size() <= SignalStore::kMemorySamples)
        reference.insert(reference.end(), speech.begin(), speech.end());
    const std::vector<float> processed =
        analysis_test::withNoise(analysis_test::delayed(reference, 2345), 5.0, 3);
    SignalStore spilledReference, spilledProcessed;
    for (size_t at = 0; at < reference.size(); at += 100000) {
        const size_t n = std::min<size_t>(100000, reference.size() - at);
        spilledReference.append(reference.data() + at, n);
        spilledProcessed.append(processed.data() + at, n);
    }
    ASSERT_EQ(spilledReference.samples(), reference);

    const auto inMemory = assess(reference, processed);
    const auto fromFile = assess(spilledReference, spilledProcessed);
    std::printf("%.0f s: stoi %.4f, best %.4f at %.1f ms\n", inMemory.referenceSeconds,
                inMemory.stoi, inMemory.bestStoi, 1000.0 * inMemory.bestDelaySeconds);
    EXPECT_EQ(fromFile.stoi, inMemory.stoi);
    EXPECT_EQ(fromFile.bestStoi, inMemory.bestStoi);
    EXPECT_EQ(fromFile.bestDelaySeconds, inMemory.bestDelaySeconds);
    EXPECT_NEAR(inMemory.bestDelaySeconds, 0.2345, 0.001);
}

// Appends 4 MiB under a file-size limit of 1 MiB; exits 0 with the store's
// error on standard error, 1 without one.
[[noreturn]] void appendPastAFileSizeLimit() {
    const rlimit limit{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::vector<float> piece(1 << 18, 0.25f);
    SignalStore store;
    try {
        for (int i = 0; i < 16; ++i) store.append(piece.data(), piece.size());
    } catch (const AnalysisError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::exit(0);
    }
    std::exit(1);
}

// Under a file-size limit the store's temporary file would end the program
// by SIGXFSZ; the store refuses to write past it instead.
TEST(LongSignal, AFileSizeLimitIsAnErrorNotASignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(appendPastAFileSizeLimit(), ::testing::ExitedWithCode(0),
                "past the file-size limit of 1048576 bytes");
}

}  // namespace
