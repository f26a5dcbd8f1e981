// STOI on real speech: the values the measure is known to give, and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/stoi.h"
#include "tests/analysis/analysis_signals.h"

namespace {

using murmelix::analysis::AnalysisError;
using murmelix::analysis::kStoiRateHz;
using murmelix::analysis::stoi;

constexpr uint32_t kNoiseSeed = 20110701;

TEST(Stoi, ASignalAgainstItselfGivesOne) {
    analysis_test::TempFolder folder;
    for (const auto& speech :
         {analysis_test::shippedSpeech(), analysis_test::espeakSpeech(folder)}) {
        EXPECT_NEAR(stoi(speech, speech), 1.0, 1e-9);
    }
}

// Speech in white noise. The expected values are those STOI is known to give
// for white noise at these SNRs (Taal et al.'s figures and the published
// implementations agree on them to about ±0.03 across speakers and noise
// draws); ±0.06 covers this clip's own speaker and pauses.
struct NoiseCase {
    const char* name;
    double snrDb;
    double expected;
};

constexpr NoiseCase kNoiseCases[] = {
    {"snr_0_dB", 0.0, 0.73},
    {"snr_minus_5_dB", -5.0, 0.63},
    {"snr_minus_10_dB", -10.0, 0.54},
};

class StoiInWhiteNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(StoiInWhiteNoise, GivesTheKnownValue) {
    const auto& speech = analysis_test::shippedSpeech();
    const double got = stoi(speech, analysis_test::withNoise(speech, GetParam().snrDb, kNoiseSeed));
    std::printf("speech + white noise at %g dB SNR: expected %.2f, got %.4f\n", GetParam().snrDb,
                GetParam().expected, got);
    EXPECT_NEAR(got, GetParam().expected, 0.06);
}

INSTANTIATE_TEST_SUITE_P(Snr, StoiInWhiteNoise, ::testing::ValuesIn(kNoiseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Stoi, NoiseAloneStaysAboveZeroThroughTheClipping) {
    const auto& speech = analysis_test::shippedSpeech();
    const double got = stoi(speech, analysis_test::whiteNoise(speech, 0.0, kNoiseSeed));
    std::printf("white noise alone: expected 0.39, got %.4f\n", got);
    EXPECT_NEAR(got, 0.39, 0.06);
}

// Falls with the SNR, for both voices, over a finer table than the one above.
TEST(Stoi, FallsAsTheSnrFalls) {
    analysis_test::TempFolder folder;
    for (const auto& speech :
         {analysis_test::shippedSpeech(), analysis_test::espeakSpeech(folder)}) {
        double previous = 1.0;
        for (double snr : {20.0, 10.0, 5.0, 0.0, -5.0, -10.0, -15.0}) {
            const double got = stoi(speech, analysis_test::withNoise(speech, snr, kNoiseSeed));
            EXPECT_LT(got, previous) << "at " << snr << " dB";
            previous = got;
        }
    }
}

// The longer signal is cut to the shorter one's length, whichever it is.
TEST(Stoi, UsesTheShorterLength) {
    const auto& speech = analysis_test::shippedSpeech();
    const std::vector<float> noisy = analysis_test::withNoise(speech, 0.0, kNoiseSeed);
    const std::vector<float> shortSpeech(speech.begin(), speech.begin() + 50000);
    const std::vector<float> shortNoisy(noisy.begin(), noisy.begin() + 50000);
    const double expected = stoi(shortSpeech, shortNoisy);
    EXPECT_EQ(stoi(shortSpeech, noisy), expected);
    EXPECT_EQ(stoi(speech, shortNoisy), expected);
}

std::string messageOf(const std::vector<float>& reference, const std::vector<float>& processed) {
    try {
        stoi(reference, processed);
    } catch (const AnalysisError& e) {
        return e.what();
    }
    return "no error";
}

TEST(Stoi, RefusesWhatItCannotMeasure) {
    const auto& speech = analysis_test::shippedSpeech();
    // 0.3 s of speech: 22 frames.
    const std::vector<float> clip(speech.begin() + 20000, speech.begin() + 23000);
    EXPECT_EQ(messageOf(clip, clip),
              "too short: 0.29 s of speech after silence is removed, STOI needs at least 0.41 s");
    // Long enough, but the speech in it is 0.25 s long, between two seconds of silence.
    std::vector<float> padded(2 * kStoiRateHz, 0.0f);
    padded.insert(padded.end(), clip.begin(), clip.begin() + 2500);
    padded.insert(padded.end(), 2 * kStoiRateHz, 0.0f);
    EXPECT_EQ(messageOf(padded, padded),
              "too short: 0.28 s of speech after silence is removed, STOI needs at least 0.41 s");
    const std::vector<float> silence(speech.size(), 0.0f);
    EXPECT_EQ(messageOf(silence, speech), "the reference is silent");
}

}  // namespace
