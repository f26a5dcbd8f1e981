// STOI from the command line: `murmelix assess`, `process --assess`, the
// shipped presets' readings, and the warning for a frozen grain cloud.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/common/cli_harness.h"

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
// speech example.
TEST(Presets, ReadAsTheirNamesPromise) {
    const std::pair<const char*, const char*> cases[] = {
        {"light-blur", ": followable"},
        {"unintelligible", ": unintelligible"},
        {"privacy", ": unintelligible"},
    };
    TempFolder folder;
    for (const auto& [preset, reading] : cases) {
        const CliResult result =
            runCli({"process", kSpeech, folder / "out.wav", "--assess", "--preset",
                    std::string(kPresetFolder) + "/" + preset + ".preset"});
        ASSERT_EQ(result.exitStatus, 0) << preset << ": " << result.err;
        EXPECT_NE(result.out.find(reading), std::string::npos) << preset << ": " << result.out;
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
