// Live is bit-exact: what `murmelix live` recorded as its output is what the module gives offline
// for the input it recorded, whatever the period, also when the period changes mid-run.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/common/bits.h"
#include "tests/common/param_sets.h"
#include "tests/live/offline_render.h"
#include "tests/live/recording_checks.h"
#include "tests/live/scenario.h"

using namespace livetest;
using murmelix_test::ParamArray;

namespace {

struct SettingsCase {
    const char* name;
    std::vector<std::string> arguments;  // -p and --preset
    ParamArray params;
};

std::string presetPath(const char* name) {
    return std::string(clitest::kPresetFolder) + "/" + name + ".preset";
}

std::vector<SettingsCase> settingsCases() {
    return {
        {"Defaults", {}, murmelix_test::defaultParams()},
        {"PresetAndParams",
         {"--preset", presetPath("unintelligible"), "-p", "mix=0.7", "--param", "grainSizeMs=55"},
         murmelix_test::withOverrides(murmelix_test::readPresetParams(presetPath("unintelligible")),
                                      {{murmelix::kMix, 0.7f}, {murmelix::kGrainSizeMs, 55.0f}})},
    };
}

struct BitExactCase {
    int periodFrames;
    SettingsCase settings;
};

std::vector<BitExactCase> bitExactCases() {
    std::vector<BitExactCase> cases;
    for (int period : {64, 256})
        for (const SettingsCase& settings : settingsCases()) cases.push_back({period, settings});
    return cases;
}

class LiveBitExact : public ::testing::TestWithParam<BitExactCase> {};

// Recordings of a run that ended with `quit`, checked for the fed signal and read.
void finishAndRead(Scenario& scenario, Recordings& recordings) {
    scenario.live->send("quit");
    const clitest::CliResult result = scenario.live->finish();
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    ASSERT_TRUE(readRecordings(scenario.outputPath(), scenario.inputPath(),
                               murmelix_test::kServerRateHz, recordings));
    long firstFed = -1;
    EXPECT_TRUE(holdsFeedFromSomeFrame(recordings.input.samples, firstFed));
}

}  // namespace

TEST_P(LiveBitExact, OutputIsTheOfflineRenderOfTheRecordedInput) {
    const BitExactCase& test = GetParam();
    Scenario scenario(test.periodFrames);
    LiveRun& live = scenario.run(test.settings.arguments);
    EXPECT_EQ(live.running().clientName, scenario.clientName);
    EXPECT_EQ(live.running().rateHz, murmelix_test::kServerRateHz);
    EXPECT_EQ(live.running().periodFrames, test.periodFrames);
    scenario.feeder.playFor(1.5);
    Recordings recordings;
    ASSERT_NO_FATAL_FAILURE(finishAndRead(scenario, recordings));

    const std::vector<float> offline =
        renderOffline(recordings.input.samples, murmelix_test::kServerRateHz, test.settings.params);
    EXPECT_EQ(murmelix_test::firstDifferentFrame(offline, recordings.output.samples), -1)
        << "of " << recordings.frames() << " frames";
}

INSTANTIATE_TEST_SUITE_P(PeriodsAndSettings, LiveBitExact, ::testing::ValuesIn(bitExactCases()),
                         [](const auto& info) {
                             return "Period" + std::to_string(info.param.periodFrames) +
                                    info.param.settings.name;
                         });

// The offline render through the command-line host itself, as a user would check a recording.
TEST(LiveBitExactThroughProcess, ProcessOfTheRecordedInputGivesTheRecordedOutput) {
    Scenario scenario(128);
    scenario.run({"-p", "pitchScramble=12", "-p", "density=5"});
    scenario.feeder.playFor(1.0);
    Recordings recordings;
    ASSERT_NO_FATAL_FAILURE(finishAndRead(scenario, recordings));

    const std::string again = scenario.folder / "again.wav";
    const clitest::CliResult process =
        clitest::runCli({"process", scenario.inputPath(), again, "--float", "-q", "-p",
                         "pitchScramble=12", "-p", "density=5"});
    ASSERT_EQ(process.exitStatus, 0) << process.err;
    EXPECT_EQ(murmelix_test::firstDifferentFrame(clitest::readAudioFile(again).samples,
                                                 recordings.output.samples),
              -1);
}

// The server's period changes under the run, from the test's own client, as `jack_bufsize`
// would change it: the module sees blocks of a new size, and the output stays the same.
TEST(LiveBitExactPeriodChange, OutputStaysTheOfflineRenderWhenThePeriodChanges) {
    Scenario scenario(64);
    scenario.run({"-p", "grainRateHz=30"});
    scenario.feeder.playFor(0.6);
    scenario.feeder.client().setBufferSize(256);
    scenario.feeder.playFor(0.6);
    scenario.feeder.client().setBufferSize(128);
    scenario.feeder.playFor(0.6);
    EXPECT_EQ(scenario.feeder.client().bufferSize(), 128);
    Recordings recordings;
    ASSERT_NO_FATAL_FAILURE(finishAndRead(scenario, recordings));

    const std::vector<float> offline =
        renderOffline(recordings.input.samples, murmelix_test::kServerRateHz,
                      murmelix_test::defaultsWith({{murmelix::kGrainRateHz, 30.0f}}));
    EXPECT_EQ(murmelix_test::firstDifferentFrame(offline, recordings.output.samples), -1)
        << "of " << recordings.frames() << " frames";
}
