// The library against an independent Python version of STOI's definition,
// both fed the same 10 kHz float WAV files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/stoi.h"
#include "tests/analysis/analysis_signals.h"

namespace {

struct PairCase {
    const char* name;
    double snrDb;    // white noise added at this SNR; NAN: none
    bool scrambled;  // the granular scramble instead of the speech
    bool espeak;     // espeak-ng's voice instead of the shipped clip
};

constexpr PairCase kPairs[] = {
    {"clip_10_dB", 10.0, false, false},        {"clip_0_dB", 0.0, false, false},
    {"clip_minus_10_dB", -10.0, false, false}, {"clip_scrambled", NAN, true, false},
    {"espeak_5_dB", 5.0, false, true},         {"espeak_scrambled_0_dB", 0.0, true, true},
};

class DefinitionCheck : public ::testing::TestWithParam<PairCase> {};

TEST_P(DefinitionCheck, AgreesWithThePythonVersion) {
    if (std::string(MURMELIX_PYTHON).empty()) GTEST_SKIP() << "no python3 with numpy and scipy";
    const PairCase& c = GetParam();
    analysis_test::TempFolder folder;
    const std::vector<float> reference =
        c.espeak ? analysis_test::espeakSpeech(folder) : analysis_test::shippedSpeech();
    std::vector<float> processed =
        c.scrambled ? analysis_test::granularScramble(reference, 11) : reference;
    if (!std::isnan(c.snrDb)) processed = analysis_test::withNoise(processed, c.snrDb, 5);
    analysis_test::writeFloatWav(folder / "reference.wav", reference);
    analysis_test::writeFloatWav(folder / "processed.wav", processed);

    const double got = murmelix::analysis::stoi(reference, processed);
    const std::string printed =
        analysis_test::runProgram({MURMELIX_PYTHON, MURMELIX_STOI_DEFINITION,
                                   folder / "reference.wav", folder / "processed.wav"});
    const double python = std::stod(printed);
    std::printf("%s: C++ %.9f, Python %.9f, difference %.2e\n", c.name, got, python, got - python);
    EXPECT_NEAR(got, python, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Pairs, DefinitionCheck, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
