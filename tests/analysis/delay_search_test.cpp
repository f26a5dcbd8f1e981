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

// Delays past where the effect's grains reach, as leading silence one file
// lacks gives them: found where the search reaches (5 s by default), and at
// its end flagged, since the best may lie further.
struct LongDelayCase {
    const char* name;
    double delaySeconds;
    bool atSearchEnd;
};

constexpr LongDelayCase kLongDelayCases[] = {
    {"300_ms", 0.3, false}, {"650_ms", 0.65, false}, {"1_s", 1.0, false},
    {"2_s", 2.0, false},    {"3_s", 3.0, false},     {"5_s_the_end", 5.0, true},
};

class LongDelay : public ::testing::TestWithParam<LongDelayCase> {};

TEST_P(LongDelay, IsFoundOrFlaggedAtTheEnd) {
    const auto& speech = analysis_test::shippedSpeech();
    const long long d = std::llround(GetParam().delaySeconds * kStoiRateHz);
    std::vector<float> processed(static_cast<size_t>(d), 0.0f);
    processed.insert(processed.end(), speech.begin(), speech.end());
    processed = analysis_test::withNoise(processed, 20.0, 9);
    const auto score = assess(speech, processed);
    std::printf("delayed by %.2f s: best %.4f at %.4f s, speech %.2f s\n",
                GetParam().delaySeconds, score.bestStoi, score.bestDelaySeconds,
                score.speechSeconds);
    EXPECT_NEAR(score.bestDelaySeconds, GetParam().delaySeconds, 0.001);
    EXPECT_GT(score.bestStoi, 0.9);
    EXPECT_TRUE(score.reliable());
    EXPECT_EQ(score.bestAtSearchEnd, GetParam().atSearchEnd);
    EXPECT_DOUBLE_EQ(score.processedSeconds, score.referenceSeconds + d / double(kStoiRateHz));
}

INSTANTIATE_TEST_SUITE_P(Delays, LongDelay, ::testing::ValuesIn(kLongDelayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// White noise against excerpts of speech: with at least
// kReliableSpeechSeconds of speech in them it reads below "hard to follow"
// (0.55) at the best of every delay; with less the score says it is not
// reliable, as noise can read higher there.
TEST(DelaySearch, NoiseAloneReadsUnintelligibleWhereTheReadingIsReliable) {
    const auto& speech = analysis_test::shippedSpeech();
    int reliable = 0;
    int unreliable = 0;
    for (long long start = 0; start + 30000 < static_cast<long long>(speech.size());
         start += 6100) {
        for (const long long length : {12000LL, 16000LL, 21000LL}) {
            const std::vector<float> excerpt(speech.begin() + start,
                                             speech.begin() + start + length);
            const auto score = assess(excerpt, analysis_test::whiteNoise(excerpt, 0.0, 31));
            if (score.reliable()) {
                ++reliable;
                EXPECT_LT(score.bestStoi, 0.55)
                    << "at " << start << ", " << score.speechSeconds << " s of speech";
            } else {
                ++unreliable;
                EXPECT_LT(score.speechSeconds, murmelix::analysis::kReliableSpeechSeconds);
            }
        }
    }
    std::printf("%d reliable readings, %d not\n", reliable, unreliable);
    EXPECT_GT(reliable, 5);
    EXPECT_GT(unreliable, 2);
}

// Non-finite samples count as 0, as the integer formats write them.
TEST(DelaySearch, NonFiniteSamplesAreSilence) {
    const auto& speech = analysis_test::shippedSpeech();
    std::vector<float> withNaN = speech;
    std::vector<float> withZeros = speech;
    for (size_t i = 0; i < speech.size(); i += kStoiRateHz) {
        withNaN[i] = i % 2 == 0 ? NAN : INFINITY;
        withZeros[i] = 0.0f;
    }
    const auto nonFinite = assess(speech, withNaN);
    const auto zeros = assess(speech, withZeros);
    EXPECT_EQ(nonFinite.stoi, zeros.stoi);
    EXPECT_EQ(nonFinite.bestStoi, zeros.bestStoi);
    EXPECT_GT(nonFinite.bestStoi, 0.99);
    std::vector<float> silence(speech.size(), 0.0f);
    silence[1000] = INFINITY;
    try {
        assess(silence, speech);
        ADD_FAILURE() << "a silent reference was measured";
    } catch (const murmelix::analysis::AnalysisError& error) {
        EXPECT_STREQ(error.what(),
                     "the reference is silent apart from 1 non-finite sample, which counts as "
                     "silence");
    }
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
