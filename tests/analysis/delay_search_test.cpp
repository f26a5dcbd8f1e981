// The delay search of assess(): the delay it finds, and that its score is STOI at that delay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/stoi.h"
#include "tests/analysis/analysis_signals.h"

namespace {

using murmelix::analysis::assess;
using murmelix::analysis::kStoiRateHz;
using murmelix::analysis::stoi;

// processed[n + d] against reference[n], as assess() compares them.
double stoiAtDelay(const std::vector<float>& reference, const std::vector<float>& processed,
                   double delaySeconds) {
    const long long d = std::llround(delaySeconds * kStoiRateHz);
    return stoi(reference, std::vector<float>(processed.begin() + d, processed.end()));
}

struct DelayCase {
    const char* name;
    long long delaySamples;  // a whole number of hops, or not
};

constexpr DelayCase kDelayCases[] = {
    {"none", 0},
    {"ten_hops_128_ms", 1280},
    {"137_ms", 1370},
    {"412_ms", 4120},
};

class DelaySearch : public ::testing::TestWithParam<DelayCase> {};

// The speech delayed, with a little noise (20 dB SNR): the delay is found to
// the millisecond, and the best score is STOI at the delay found (through the
// plain evaluation, where the search reuses frame spectra on the hop grid).
TEST_P(DelaySearch, FindsAKnownDelay) {
    const auto& speech = analysis_test::shippedSpeech();
    const long long d = GetParam().delaySamples;
    const std::vector<float> processed =
        analysis_test::withNoise(analysis_test::delayed(speech, d), 20.0, 7);
    const auto score = assess(speech, processed);
    std::printf("delayed by %lld ms: stoi %.4f, best %.4f at %.4f s\n", d / 10, score.stoi,
                score.bestStoi, score.bestDelaySeconds);
    EXPECT_NEAR(score.bestDelaySeconds, d / double(kStoiRateHz), 0.001);
    EXPECT_EQ(score.stoi, stoi(speech, processed));
    EXPECT_NEAR(score.bestStoi, stoiAtDelay(speech, processed, score.bestDelaySeconds), 1e-9);
    if (d > 0) {
        EXPECT_GT(score.bestStoi, score.stoi + 0.2);
    } else {
        EXPECT_EQ(score.bestStoi, score.stoi);
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, DelaySearch, ::testing::ValuesIn(kDelayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A scramble has no one right delay; whatever the search settles on, its
// score is STOI there, within the search range, and no worse than undelayed.
TEST(DelaySearch, BestScoreIsStoiAtTheDelayFoundForAScramble) {
    analysis_test::TempFolder folder;
    const std::vector<float> voice = analysis_test::espeakSpeech(folder);
    const std::vector<float> scrambled = analysis_test::granularScramble(voice, 3);
    const auto score = assess(voice, scrambled, 0.3);
    EXPECT_GE(score.bestStoi, score.stoi);
    EXPECT_GE(score.bestDelaySeconds, 0.0);
    EXPECT_LE(score.bestDelaySeconds, 0.3);
    EXPECT_NEAR(score.bestStoi, stoiAtDelay(voice, scrambled, score.bestDelaySeconds), 1e-9);
}

TEST(DelaySearch, ZeroRangeIsStoiAlone) {
    const auto& speech = analysis_test::shippedSpeech();
    const std::vector<float> processed = analysis_test::delayed(speech, 1370);
    const auto score = assess(speech, processed, 0.0);
    EXPECT_EQ(score.bestStoi, score.stoi);
    EXPECT_EQ(score.bestDelaySeconds, 0.0);
    EXPECT_THROW(assess(speech, processed, -0.1), murmelix::analysis::AnalysisError);
}

}  // namespace
