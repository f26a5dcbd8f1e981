// Settings changed on standard input while `murmelix live` runs: each takes effect at the period
// boundary the host reports, and rendering the recorded input offline with the change made there
// gives the recording bit for bit.
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "instance/param_names.h"
#include "tests/common/bits.h"
#include "tests/common/param_sets.h"
#include "tests/live/offline_render.h"
#include "tests/live/recording_checks.h"
#include "tests/live/scenario.h"

using namespace livetest;
using murmelix_test::ParamArray;

namespace {

// A file of the test's own: a preset that sets two parameters and leaves the rest to the
// defaults.
constexpr const char* kPartialPreset =
    "# Partial: two settings.\ngrainSizeMs=200\nreverseChance=1\n";

struct Step {
    std::string line;   // PRESET stands for the partial preset's path
    ParamArray params;  // every value from the reported frame on
    // For NAME=VALUE lines: what the applied line lists, by identifier.
    std::map<std::string, float> listed;
};

struct ChangeCase {
    const char* name;
    int periodFrames;
    std::vector<std::string> arguments;
    ParamArray initial;
    std::vector<Step> steps;
    bool warns;  // a value outside its range: a warning, and it is used
};

// Every step changes the mix, so the output differs from the very frame of the change on.
const ChangeCase kChangeCases[] = {
    {"OneParameter",
     256,
     {},
     murmelix_test::defaultParams(),
     {{"mix=0.3", murmelix_test::defaultsWith({{murmelix::kMix, 0.3f}}), {{"mix", 0.3f}}}},
     false},
    {"SeveralOnOneLineTogether",
     64,
     {},
     murmelix_test::defaultParams(),
     {{"grainSizeMs=250  mix=1\tdensity=5",
       murmelix_test::defaultsWith(
           {{murmelix::kGrainSizeMs, 250.0f}, {murmelix::kMix, 1.0f}, {murmelix::kDensity, 5.0f}}),
       {{"grainSizeMs", 250.0f}, {"mix", 1.0f}, {"density", 5.0f}}}},
     false},
    {"IndexAndAnyCaseThenASecondChange",
     128,
     {"-p", "pitchScramble=2"},
     murmelix_test::defaultsWith({{murmelix::kPitchScramble, 2.0f}}),
     {{"9=0.4 GRAINRATEHZ=20",
       murmelix_test::defaultsWith({{murmelix::kPitchScramble, 2.0f},
                                    {murmelix::kMix, 0.4f},
                                    {murmelix::kGrainRateHz, 20.0f}}),
       {{"mix", 0.4f}, {"grainRateHz", 20.0f}}},
      {"mix=0.9",
       murmelix_test::defaultsWith({{murmelix::kPitchScramble, 2.0f},
                                    {murmelix::kMix, 0.9f},
                                    {murmelix::kGrainRateHz, 20.0f}}),
       {{"mix", 0.9f}}}},
     false},
    {"OutOfRangeWarnsAndIsUsed",
     256,
     {},
     murmelix_test::defaultParams(),
     {{"mix=1.5", murmelix_test::defaultsWith({{murmelix::kMix, 1.5f}}), {{"mix", 1.5f}}}},
     true},
    // From -p values to the defaults plus the file's two settings, then to the defaults.
    {"PresetOverTheDefaultsThenReset",
     256,
     {"-p", "mix=0.2", "-p", "density=5"},
     murmelix_test::defaultsWith({{murmelix::kMix, 0.2f}, {murmelix::kDensity, 5.0f}}),
     {{"preset PRESET",
       murmelix_test::defaultsWith(
           {{murmelix::kGrainSizeMs, 200.0f}, {murmelix::kReverseChance, 1.0f}}),
       {}},
      {"mix=0.5",
       murmelix_test::defaultsWith({{murmelix::kGrainSizeMs, 200.0f},
                                    {murmelix::kReverseChance, 1.0f},
                                    {murmelix::kMix, 0.5f}}),
       {{"mix", 0.5f}}},
      {"reset", murmelix_test::defaultParams(), {}}},
     false},
};

std::string withPresetPath(std::string line, const std::string& path) {
    const std::string placeholder = "PRESET";
    const size_t at = line.find(placeholder);
    if (at != std::string::npos) line.replace(at, placeholder.size(), path);
    return line;
}

// "a=1, b=2" by identifier; fails on anything else.
::testing::AssertionResult listsExactly(const std::string& settings,
                                        const std::map<std::string, float>& expected) {
    std::map<std::string, float> listed;
    std::istringstream items(settings);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (!item.empty() && item[0] == ' ') item.erase(0, 1);
        const size_t equals = item.find('=');
        if (equals == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << item << "\" is no NAME=VALUE";
        listed[item.substr(0, equals)] = std::strtof(item.c_str() + equals + 1, nullptr);
    }
    if (listed != expected) return ::testing::AssertionFailure() << "lists \"" << settings << "\"";
    return ::testing::AssertionSuccess();
}

class LiveChange : public ::testing::TestWithParam<ChangeCase> {};

}  // namespace

TEST_P(LiveChange, TakesEffectAtTheReportedPeriodBoundary) {
    const ChangeCase& test = GetParam();
    Scenario scenario(test.periodFrames);
    const std::string preset = scenario.folder / "partial.preset";
    clitest::writeTextFile(preset, kPartialPreset);
    LiveRun& live = scenario.run(test.arguments);
    scenario.feeder.playFor(0.4);

    std::vector<AppliedLine> applied;
    for (size_t step = 0; step < test.steps.size(); ++step) {
        live.send(withPresetPath(test.steps[step].line, preset));
        ASSERT_TRUE(live.waitForApplied(step + 1, applied));
        scenario.feeder.playFor(0.4);
    }
    live.send("quit");
    const clitest::CliResult result = live.finish();
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> errors = clitest::linesOf(result.err);
    if (test.warns) {
        ASSERT_EQ(errors.size(), 1u) << result.err;
        EXPECT_NE(errors[0].find("warning"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("mix"), std::string::npos) << errors[0];
    } else {
        EXPECT_EQ(result.err, "");
    }
    Recordings recordings;
    ASSERT_TRUE(readRecordings(scenario.outputPath(), scenario.inputPath(),
                               murmelix_test::kServerRateHz, recordings));
    ASSERT_EQ(applied.size(), test.steps.size()) << result.out;

    std::vector<ParamChange> changes;
    for (size_t step = 0; step < test.steps.size(); ++step) {
        SCOPED_TRACE(test.steps[step].line);
        const long long frame = applied[step].frame;
        EXPECT_EQ(frame % test.periodFrames, 0) << "frame " << frame;
        if (!changes.empty()) {
            EXPECT_GT(frame, changes.back().frame);
        }
        EXPECT_LT(frame, recordings.frames());
        if (!test.steps[step].listed.empty()) {
            EXPECT_TRUE(listsExactly(applied[step].settings, test.steps[step].listed));
        }
        // Without this change (and what follows), the render is the recording up to its frame.
        const std::vector<float> before = renderOffline(
            recordings.input.samples, murmelix_test::kServerRateHz, test.initial, changes);
        EXPECT_EQ(murmelix_test::firstDifferentFrame(before, recordings.output.samples), frame);
        changes.push_back({frame, test.steps[step].params});
    }
    const std::vector<float> offline = renderOffline(
        recordings.input.samples, murmelix_test::kServerRateHz, test.initial, changes);
    EXPECT_EQ(murmelix_test::firstDifferentFrame(offline, recordings.output.samples), -1)
        << "of " << recordings.frames() << " frames";
}

INSTANTIATE_TEST_SUITE_P(Lines, LiveChange, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Wrong lines are answered on standard error, one line each, change nothing (not even the
// good half of a line), and the run goes on: a change after them is applied, show and help
// answer, quit ends it.
TEST(LiveControlLines, WrongLinesChangeNothingAndTheRunGoesOn) {
    const std::vector<std::string> wrongLines = {
        "bogus=1", "mix=abc", "frobnicate", "mix=0.2 bogus=1", "mix=", "preset /nonexistent.preset",
        "preset"};
    Scenario scenario(128);
    LiveRun& live = scenario.run();
    scenario.feeder.playFor(0.3);
    for (const std::string& line : wrongLines) live.send(line);
    live.send("show");
    live.send("help");
    live.send("mix=0.35");
    std::vector<AppliedLine> applied;
    ASSERT_TRUE(live.waitForApplied(1, applied));
    scenario.feeder.playFor(0.3);
    live.send("quit");
    const clitest::CliResult result = live.finish();

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> errors = clitest::linesOf(result.err);
    EXPECT_EQ(errors.size(), wrongLines.size()) << result.err;
    for (const std::string& error : errors) EXPECT_EQ(error.rfind("murmelix: ", 0), 0u) << error;
    ASSERT_EQ(applied.size(), 1u) << result.out;
    // show lists every parameter, help names the commands.
    for (int index = 0; index < murmelix::kParamCount; ++index)
        EXPECT_NE(result.out.find(murmelix::kParamList[index].identifier), std::string::npos)
            << murmelix::kParamList[index].identifier;
    for (const char* command : {"preset", "reset", "show", "quit"})
        EXPECT_NE(result.out.find(command), std::string::npos) << command;

    Recordings recordings;
    ASSERT_TRUE(readRecordings(scenario.outputPath(), scenario.inputPath(),
                               murmelix_test::kServerRateHz, recordings));
    const std::vector<float> offline = renderOffline(
        recordings.input.samples, murmelix_test::kServerRateHz, murmelix_test::defaultParams(),
        {{applied[0].frame, murmelix_test::defaultsWith({{murmelix::kMix, 0.35f}})}});
    EXPECT_EQ(murmelix_test::firstDifferentFrame(offline, recordings.output.samples), -1);
}
