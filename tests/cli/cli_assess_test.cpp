// STOI from the command line: `murmelix assess`, `process --assess`, the
// shipped presets' readings, and the warning for a frozen grain cloud.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/common/cli_harness.h"
#include "tests/common/sanitized.h"

namespace clitest {
namespace {

const std::string kSpeech = std::string(kPresetFolder) + "/../speech.wav";

// The speech example as interleaved frames, mono.
std::vector<float> speechSamples() { return readAudioFile(kSpeech).samples; }

// Mono to stereo with both sides equal.
std::vector<float> doubled(const std::vector<float>& mono) {
    std::vector<float> stereo;
    for (float sample : mono) stereo.insert(stereo.end(), {sample, sample});
    return stereo;
}

struct AssessCase {
    const char* name;
    // Writes the processed file into the folder; the reference is the speech example.
    void (*makeProcessed)(const std::string& path);
    const char* expected;  // in the one line on standard output
};

const AssessCase kAssessCases[] = {
    // The reference against itself, through another container.
    {"itself",
     [](const std::string& path) {
         writeAudioFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, speechSamples());
     },
     "STOI 1.000, best 1.000 at 0 ms: followable"},
    // Stereo at 48 kHz against mono at 44.1 kHz: the mono sum at 10 kHz is measured.
    {"stereo_at_another_rate",
     [](const std::string& path) {
         const std::vector<float> mono = speechSamples();
         std::vector<float> resampled;
         // Linear interpolation is enough for a signal that STOI sees at 10 kHz.
         for (double at = 0; at + 1 < mono.size(); at += 44100.0 / 48000.0) {
             const size_t i = static_cast<size_t>(at);
             resampled.push_back(static_cast<float>(mono[i] + (at - i) * (mono[i + 1] - mono[i])));
         }
         writeAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, doubled(resampled));
     },
     ": followable"},
    // Delayed by 200 ms, as grains replay the past: found by the delay search.
    {"delayed",
     [](const std::string& path) {
         std::vector<float> delayed(8820, 0.0f);
         const std::vector<float> mono = speechSamples();
         delayed.insert(delayed.end(), mono.begin(), mono.end());
         writeAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, delayed);
     },
     "best 1.000 at 200 ms: followable"},
};

class Assess : public ::testing::TestWithParam<AssessCase> {};

TEST_P(Assess, PrintsTheScoreAndItsReading) {
    TempFolder folder;
    const std::string processed = folder / "processed.wav";
    GetParam().makeProcessed(processed);
    const CliResult result = runCli({"assess", kSpeech, processed});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(linesOf(result.out).size(), 1u) << result.out;
    EXPECT_NE(result.out.find(GetParam().expected), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, Assess, ::testing::ValuesIn(kAssessCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AssessErrorCase {
    const char* name;
    std::vector<float> reference;  // mono at 44.1 kHz
    int exitStatus;
    const char* message;
};

TEST(Assess, TooShortSilentOrMissingFilesAreOneLineErrors) {
    const std::vector<float> speech = speechSamples();
    const AssessErrorCase cases[] = {
        {"a tenth of a second", std::vector<float>(speech.begin(), speech.begin() + 4410), 1,
         "too short"},
        {"silence", std::vector<float>(44100, 0.0f), 1, "the reference is silent"},
    };
    TempFolder folder;
    writeAudioFile(folder / "speech.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, speech);
    for (const AssessErrorCase& c : cases) {
        writeAudioFile(folder / "reference.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1,
                       c.reference);
        const CliResult result =
            runCli({"assess", folder / "reference.wav", folder / "speech.wav"});
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.name;
        EXPECT_EQ(linesOf(result.err).size(), 1u) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.name;
    }
    const CliResult missing = runCli({"assess", folder / "none.wav", folder / "speech.wav"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("none.wav: cannot read"), std::string::npos) << missing.err;
    const CliResult oneFile = runCli({"assess", folder / "speech.wav"});
    EXPECT_EQ(oneFile.exitStatus, 2);
    EXPECT_NE(oneFile.err.find("assess needs REFERENCE and PROCESSED"), std::string::npos);
}

// Faults in the files and mismatches between them: the verdict, or the error,
// each must give. The speech example is the reference unless a case makes one.
struct MeasureCase {
    const char* name;
    // Writes the file from the speech example's mono samples at 44.1 kHz.
    void (*makeReference)(const std::string& path, std::vector<float> speech);
    void (*makeProcessed)(const std::string& path, std::vector<float> speech);
    int exitStatus;
    std::vector<const char*> out;  // each in the one line on standard output
    const char* err;               // in standard error; "" for none
};

void writeFloat(const std::string& path, std::vector<float> mono) {
    writeAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, mono);
}

template <int kMilliseconds>
void writeDelayed(const std::string& path, std::vector<float> speech) {
    std::vector<float> delayed(static_cast<size_t>(44100LL * kMilliseconds / 1000), 0.0f);
    delayed.insert(delayed.end(), speech.begin(), speech.end());
    writeFloat(path, delayed);
}

const MeasureCase kMeasureCases[] = {
    {"nan_once_a_second_is_silence", nullptr,
     [](const std::string& path, std::vector<float> speech) {
         for (size_t i = 0; i < speech.size(); i += 44100) speech[i] = NAN;
         writeFloat(path, speech);
     },
     0, {"STOI 1.000, best 1.000 at 0 ms: followable"}, "9 non-finite samples, measured as silence"},
    {"inf_in_the_reference_is_silence",
     [](const std::string& path, std::vector<float> speech) {
         speech[1000] = INFINITY;
         writeFloat(path, speech);
     },
     writeFloat, 0, {"STOI 1.000, best 1.000 at 0 ms: followable"},
     "1 non-finite sample, measured as silence"},
    {"reference_silent_but_for_inf",
     [](const std::string& path, std::vector<float> speech) {
         std::vector<float> silence(speech.size(), 0.0f);
         silence[1000] = INFINITY;
         writeFloat(path, silence);
     },
     writeFloat, 1, {},
     "the reference is silent apart from 1 non-finite sample, which counts as silence"},
    {"delay_300_ms", nullptr, writeDelayed<300>, 0,
     {"best 1.000 at 300 ms: followable", "8.29 s compared (reference 8.29 s, processed 8.59 s)"},
     ""},
    {"delay_650_ms", nullptr, writeDelayed<650>, 0, {"best 1.000 at 650 ms: followable"}, ""},
    {"delay_1_s", nullptr, writeDelayed<1000>, 0, {"best 1.000 at 1000 ms: followable"}, ""},
    {"delay_2_s", nullptr, writeDelayed<2000>, 0, {"best 1.000 at 2000 ms: followable"}, ""},
    {"delay_3_s", nullptr, writeDelayed<3000>, 0, {"best 1.000 at 3000 ms: followable"}, ""},
    {"delay_7_s_past_the_search", nullptr, writeDelayed<7000>, 0,
     {"no verdict, the processed sound starts 7.00 s after the reference's, past the 5.00 s of "
      "delay searched"},
     ""},
    {"processed_half_a_second", nullptr,
     [](const std::string& path, std::vector<float> speech) {
         writeFloat(path, std::vector<float>(speech.begin() + 88200, speech.begin() + 110250));
     },
     0,
     {"no verdict, only 0.42 s of speech compared, a reading needs 1.50 s",
      "0.50 s compared (reference 8.29 s, processed 0.50 s)"},
     ""},
    // A tiny file whose header claims 1 Hz would be 20000 s at 10 kHz.
    {"header_of_1_hz",
     [](const std::string& path, std::vector<float> speech) {
         writeAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1,
                        std::vector<float>(speech.begin(), speech.begin() + 20000));
     },
     writeFloat, 1, {}, "reference.wav: cannot measure: a sample rate of 1 Hz is too low"},
};

class Measure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(Measure, GivesTheVerdictOrErrorItMust) {
    const MeasureCase& c = GetParam();
    TempFolder folder;
    const std::vector<float> speech = speechSamples();
    (c.makeReference != nullptr ? c.makeReference : writeFloat)(folder / "reference.wav", speech);
    c.makeProcessed(folder / "processed.wav", speech);
    const CliResult result =
        runCli({"assess", folder / "reference.wav", folder / "processed.wav"});
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
    EXPECT_EQ(linesOf(result.out).size(), c.exitStatus == 0 ? 1u : 0u) << result.out;
    for (const char* part : c.out) EXPECT_NE(result.out.find(part), std::string::npos) << result.out;
    if (*c.err == '\0') {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Measure, ::testing::ValuesIn(kMeasureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The module's NaN output (a setting out of range) is measured as the
// integer file of the same run holds it, as silence: float and 16-bit OUT
// read alike.
TEST(ProcessAssess, NonFiniteOutputReadsAsTheIntegerFileOfTheRun) {
    TempFolder folder;
    const CliResult floatRun = runCli({"process", kSpeech, folder / "float.wav", "--float",
                                       "--assess", "-p", "panScramble=1.5"});
    ASSERT_EQ(floatRun.exitStatus, 0) << floatRun.err;
    EXPECT_NE(floatRun.err.find("non-finite output samples (measured as silence)"),
              std::string::npos)
        << floatRun.err;
    const CliResult integerRun =
        runCli({"process", kSpeech, folder / "integer.wav", "-p", "panScramble=1.5"});
    ASSERT_EQ(integerRun.exitStatus, 0) << integerRun.err;
    EXPECT_NE(integerRun.err.find("(written as 0)"), std::string::npos) << integerRun.err;
    const CliResult integer = runCli({"assess", kSpeech, folder / "integer.wav"});
    ASSERT_EQ(integer.exitStatus, 0) << integer.err;
    EXPECT_EQ(floatRun.out.substr(floatRun.out.find("; STOI") + 2),
              integer.out.substr(integer.out.find("STOI")));
}

// Out of memory (an address-space limit) the measure fails and OUT does not:
// a warning, status 0, OUT whole.
TEST(ProcessAssess, AMeasureOutOfMemoryIsAWarningAfterOut) {
#if MURMELIX_TEST_SANITIZED
    GTEST_SKIP() << "an address-space limit leaves the sanitizer's shadow memory no room";
#endif
    TempFolder folder;
    const CliResult result = runProgram({"prlimit", "--as=" + std::to_string(40 << 20),
                                         kCliPath, "process", kSpeech, folder / "out.wav",
                                         "--assess"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("warning: --assess: cannot measure"), std::string::npos)
        << result.err;
    EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
    EXPECT_EQ(readAudioFile(folder / "out.wav").info.frames, readAudioFile(kSpeech).info.frames);
}

// What `process --assess` says is what `assess` says of its output, and a
// measurement that cannot be made leaves the run a success.
TEST(ProcessAssess, SummaryHoldsTheScoreOfOutAgainstIn) {
    TempFolder folder;
    const CliResult processed =
        runCli({"process", kSpeech, folder / "out.wav", "--float", "--assess", "-p", "density=6"});
    ASSERT_EQ(processed.exitStatus, 0) << processed.err;
    const CliResult assessed = runCli({"assess", kSpeech, folder / "out.wav"});
    ASSERT_EQ(assessed.exitStatus, 0) << assessed.err;
    const std::string score = assessed.out.substr(assessed.out.find("STOI"));
    EXPECT_NE(processed.out.find("; " + score), std::string::npos)
        << processed.out << " vs " << assessed.out;

    const std::vector<float> speech = speechSamples();
    writeAudioFile(folder / "short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                   std::vector<float>(speech.begin(), speech.begin() + 2000));
    const CliResult tooShort =
        runCli({"process", folder / "short.wav", folder / "o2.wav", "--assess"});
    EXPECT_EQ(tooShort.exitStatus, 0) << tooShort.err;
    EXPECT_NE(tooShort.err.find("warning: --assess: cannot measure"), std::string::npos)
        << tooShort.err;
    EXPECT_EQ(readAudioFile(folder / "o2.wav").info.frames, 2000);
}

// The shipped presets keep what their names promise, by the measure on the
// speech example and on isolated words, where a dry share is heard best.
TEST(Presets, ReadAsTheirNamesPromise) {
    const std::pair<const char*, const char*> cases[] = {
        {"light-blur", ": followable"},
        {"unintelligible", ": unintelligible"},
        {"privacy", ": unintelligible"},
        {"reversed-chatter", ": unintelligible"},
    };
    TempFolder folder;
    const std::vector<std::string> inputs = {kSpeech, std::string(kPresetFolder) + "/../words.flac"};
    for (const std::string& input : inputs) {
        for (const auto& [preset, reading] : cases) {
            const CliResult result =
                runCli({"process", input, folder / "out.wav", "--assess", "--preset",
                        std::string(kPresetFolder) + "/" + preset + ".preset"});
            ASSERT_EQ(result.exitStatus, 0) << preset << ": " << result.err;
            EXPECT_NE(result.out.find(reading), std::string::npos)
                << preset << " on " << input << ": " << result.out;
        }
    }
}

TEST(Settings, ARepeatChanceOfOneOrMoreIsWarnedAbout) {
    TempFolder folder;
    writeAudioFile(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                   std::vector<float>(4410, 0.1f));
    for (const char* value : {"1", "1.5"}) {
        const CliResult result = runCli({"process", folder / "in.wav", folder / "out.wav", "-p",
                                         std::string("repeatChance=") + value});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.err.find("every grain repeats for ever and no new grain starts"),
                  std::string::npos)
            << value << ": " << result.err;
    }
    const CliResult below =
        runCli({"process", folder / "in.wav", folder / "out.wav", "-p", "repeatChance=0.99"});
    EXPECT_EQ(below.err, "");
}

}  // namespace
}  // namespace clitest
