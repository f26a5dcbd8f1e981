// The command lines of `murmelix live`, parsed without a server: a table of lines and what each
// asks for.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/live/control_line.h"
#include "include/murmelix_params.h"
#include "instance/errors.h"
#include "tests/common/param_sets.h"
#include "tests/common/temp_folder.h"

using host::live::ControlCommand;
using host::live::ControlKind;
using host::live::parseControlLine;

namespace {

using namespace murmelix;  // the parameters' index constants

// What a line sets: the parameters named, or every one (a preset, `reset`).
enum class Sets { kNamed, kEvery };

// One line and the command it must parse to. A row that gives no description expects an empty one.
struct LineCase {
    const char* name;
    std::string line;
    ControlKind kind;
    std::map<int, float> values;  // for kSet; with Sets::kEvery, the ones off their default
    Sets sets = Sets::kNamed;
    const char* description = "";
    // A shipped preset whose file's values, over the defaults, the line sets.
    const char* presetFile = nullptr;
};

// Rows of a kind other than kSet list no values, so the test demands that they set no parameter.
// LaterWinsInOneLine lists kMix once, as 0.9: a parser that kept the first value, 0.1, would fail.
const LineCase kLineCases[] = {
    {"Empty", "", ControlKind::kNothing, {}},
    {"Blanks", " \t ", ControlKind::kNothing, {}},
    {"Comment", "# mix=1", ControlKind::kNothing, {}},
    {"Quit", "quit", ControlKind::kQuit, {}},
    {"ExitIsQuit", "  exit ", ControlKind::kQuit, {}},
    {"Show", "show", ControlKind::kShow, {}},
    {"Help", "help", ControlKind::kHelp, {}},
    {"Reset", "reset", ControlKind::kSet, {}, Sets::kEvery, "reset"},
    {"OneByIdentifier", "mix=0.25", ControlKind::kSet, {{kMix, 0.25f}}},
    {"BlanksAroundTheValue", "mix= 0.25", ControlKind::kSet, {{kMix, 0.25f}}},
    {"SeveralTogether",
     "grainSizeMs=80 density=3 2=0.4",
     ControlKind::kSet,
     {{kGrainSizeMs, 80.0f}, {kDensity, 3.0f}, {kRateJitter, 0.4f}}},
    {"DisplayNamesWithBlanks",
     "Grain Size ms=55 pitch scramble=7",
     ControlKind::kSet,
     {{kGrainSizeMs, 55.0f}, {kPitchScramble, 7.0f}}},
    {"LaterWinsInOneLine", "mix=0.1 mix=0.9", ControlKind::kSet, {{kMix, 0.9f}}},
    {"ShippedPresetByName",
     "preset privacy",
     ControlKind::kSet,
     {},
     Sets::kEvery,
     "preset privacy",
     "privacy.preset"},
    {"ShippedPresetWithBlanks",
     "preset   light-blur ",
     ControlKind::kSet,
     {},
     Sets::kEvery,
     "preset light-blur",
     "light-blur.preset"},
};

class ControlLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ControlLines, AskForWhatTheySay) {
    const LineCase& c = GetParam();
    const ControlCommand command = parseControlLine(c.line, "input line 1");
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.description, c.description);
    if (c.presetFile) {
        // The expected values are read from the shipped file itself, so the row needs no copy of
        // its numbers.
        const murmelix_test::ParamArray expected = murmelix_test::readPresetParams(
            std::string(MURMELIX_PRESET_FOLDER) + "/" + c.presetFile);
        for (int index = 0; index < kParamCount; ++index)
            EXPECT_EQ(command.values[index], expected[index]) << kParamList[index].identifier;
        return;
    }
    for (int index = 0; index < kParamCount; ++index) {
        // Each index has one of three outcomes: listed in the row, at its default under
        // Sets::kEvery, or unset. `mix=0.25` takes the first for kMix and the last for the rest;
        // `reset` lists nothing and takes the second throughout.
        const auto expected = c.values.find(index);
        if (expected != c.values.end()) {
            EXPECT_EQ(command.values[index], expected->second) << kParamList[index].identifier;
        } else if (c.sets == Sets::kEvery) {
            EXPECT_EQ(command.values[index], kParamList[index].defaultValue)
                << kParamList[index].identifier;
        } else {
            // A parameter the line does not name must test false, so that a line for one parameter
            // leaves the others alone.
            EXPECT_FALSE(command.values[index]) << kParamList[index].identifier;
        }
    }
}

// The row's name becomes part of the test's name, so gtest needs it unique within the table and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Lines, ControlLines, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    std::string line;
    const char* message;  // a part of the error
};

const ErrorCase kErrorCases[] = {
    {"UnknownWord", "louder", "input line 7: unknown command \"louder\"; type help"},
    {"NameWithoutValue", "mix", "unknown command \"mix\""},
    {"CommandWithArgument", "quit now", "input line 7: quit takes nothing after it"},
    {"ResetWithArgument", "reset mix", "reset takes nothing after it"},
    {"UnknownParameter", "loudness=3", "loudness"},
    {"NotANumber", "mix=much", "is not a finite number"},
    {"OneBadOfSeveral", "mix=0.5 density=", "density"},
    {"CommandWordAsName", "show=1", "show"},
    {"UnknownPresetName", "preset privcy",
     "no shipped preset of that name; shipped: light-blur, privacy, reversed-chatter, "
     "unintelligible"},
    {"MissingPresetFile", "preset /nonexistent/x.preset", "cannot open preset file"},
};

class ControlLineErrors : public ::testing::TestWithParam<ErrorCase> {};

// A thrown error means that no command is returned, so the caller gets nothing of the line to
// apply.
TEST_P(ControlLineErrors, NameTheLineAndApplyNothing) {
    const ErrorCase& c = GetParam();
    try {
        parseControlLine(c.line, "input line 7");
        FAIL() << "no error for \"" << c.line << "\"";
    } catch (const std::runtime_error& error) {
        // Only a part of the message is looked for, so the wording around it is free. An exception
        // that is not a runtime_error passes the catch by and fails the test in gtest.
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ControlLineErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A preset file by its path: the defaults, then what it sets.
TEST(ControlLine, PresetFileSetsEveryParameter) {
    // Its destructor removes the preset file at the end of the test, also when an ASSERT returns
    // early.
    const murmelix_test::TempFolder folder;
    const std::string path = folder / "mine.preset";
    FILE* file = std::fopen(path.c_str(), "w");
    // An ASSERT, since writing to a null file would be undefined.
    ASSERT_NE(file, nullptr);
    std::fputs("# Mine: a test\nmix=0.5\ndensity=2\n", file);
    // Closing flushes the buffered text, which has to be in the file before parseControlLine opens
    // it.
    std::fclose(file);
    const ControlCommand command = parseControlLine("preset " + path, "input line 1");
    EXPECT_EQ(command.kind, ControlKind::kSet);
    EXPECT_EQ(command.description, "preset " + path);
    murmelix_test::ParamArray expected =
        murmelix_test::defaultsWith({{kMix, 0.5f}, {kDensity, 2.0f}});
    // The file's two values must come through, and every other index must hold its default.
    for (int index = 0; index < kParamCount; ++index)
        EXPECT_EQ(command.values[index], expected[index]) << kParamList[index].identifier;
}

}  // namespace
