// Shipped presets: --preset NAME where the build and an installed tree keep
// them, `murmelix presets`, and the readings stored with them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/common/cli_harness.h"

using namespace clitest;

namespace {

// Checks that a preset's name leads to the right file and that the program's reports agree with
// what the file holds. The first suite runs the shipped presets by name and by path and compares
// the listing and the measured reading with the file's text. PresetLookup starts the program in a
// separate working folder, where a file may shadow a shipped name. InstalledTree copies the
// program and the module into a temporary bin, lib and share layout, so that lookup starts from
// the copy's own place.
const std::vector<std::string> kShippedNames = {"light-blur", "privacy", "reversed-chatter",
                                                "unintelligible"};

std::string shippedFile(const std::string& name) {
    return std::string(kPresetFolder) + "/" + name + ".preset";
}

std::string exampleSpeech() { return std::string(kPresetFolder) + "/../speech.wav"; }

// The text after "# Reading:" in a preset file, or "".
std::string storedReading(const std::string& path) {
    // A file that cannot be opened also gives "", because the first getline fails.
    std::ifstream file(path);
    std::string line;
    const std::string mark = "# Reading: ";
    while (std::getline(file, line))
        if (line.compare(0, mark.size(), mark) == 0) return line.substr(mark.size());
    return "";
}

std::string writeInput(const TempFolder& folder) {
    const std::string input = folder / "in.wav";
    writeAudioFile(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   murmelix_test::makeToneAndNoiseBursts(44100, 2, 44100));
    return input;
}

class ShippedPreset : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedPreset, ByNameEqualsItsFile) {
    TempFolder folder;
    const std::string input = writeInput(folder);
    const CliResult byName =
        runCli({"process", input, folder / "by-name.wav", "--preset", GetParam(), "--float"});
    ASSERT_EQ(byName.exitStatus, 0) << byName.err;
    const CliResult byFile = runCli(
        {"process", input, folder / "by-file.wav", "--preset", shippedFile(GetParam()), "--float"});
    ASSERT_EQ(byFile.exitStatus, 0) << byFile.err;
    // The comparison covers the whole files, header included, so the two runs may differ in
    // nothing but how the preset is given.
    EXPECT_EQ(fileBytes(folder / "by-name.wav"), fileBytes(folder / "by-file.wav"));
}

// The reading `murmelix presets` shows is what --assess measures today.
TEST_P(ShippedPreset, StoredReadingIsWhatAssessMeasures) {
    const std::string reading = storedReading(shippedFile(GetParam()));
    // An empty reading would leave just "; " to look for below, so a preset without one stops
    // here.
    ASSERT_NE(reading, "") << shippedFile(GetParam()) << " holds no \"# Reading:\" line";
    TempFolder folder;
    const CliResult result = runCli(
        {"process", exampleSpeech(), folder / "out.wav", "--preset", GetParam(), "--assess"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 1u) << result.out;
    // The reading must end the summary line. The size test comes first because the subtraction is
    // unsigned: on a shorter line it would wrap to a position past the end, and compare would
    // throw.
    const std::string ending = "; " + reading;
    EXPECT_TRUE(lines[0].size() > ending.size() &&
                lines[0].compare(lines[0].size() - ending.size(), ending.size(), ending) == 0)
        << lines[0] << "\nstored: " << reading
        << "\nstore what --assess says now after \"# Reading: \" in " << shippedFile(GetParam());
}

TEST_P(ShippedPreset, IsListedWithItsParametersAndReading) {
    const CliResult result = runCli({"presets"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::ifstream file(shippedFile(GetParam()));
    std::string firstLine;
    std::getline(file, firstLine);
    // Skips the colon and the space after it: "# Quiet room: a test preset" gives "a test preset".
    // In the listing the preset's name takes the place of the title before the colon.
    const std::string description = firstLine.substr(firstLine.find(':') + 2);
    EXPECT_NE(result.out.find(GetParam() + ": " + description + "\n"), std::string::npos)
        << result.out;
    // Goes on from the second line, as the first is already consumed. What is neither blank nor a
    // comment is a parameter line and must appear in the listing as it is written in the file.
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line[0] != '#') {
            EXPECT_NE(result.out.find(line), std::string::npos) << line;
        }
    }
    EXPECT_NE(result.out.find("  " + storedReading(shippedFile(GetParam())) + "\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Names, ShippedPreset, ::testing::ValuesIn(kShippedNames),
                         [](const auto& info) {
                             std::string name = info.param;
                             // googletest takes only letters, digits and underscores in a
                             // parameterized test's name, so "light-blur" becomes "light_blur".
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// How a --preset word is resolved, run in a folder that may hold a file of that name.
struct LookupCase {
    const char* name;
    const char* preset;
    const char* fileInWorkingFolder;  // a preset file of the --preset word's name, or nullptr
    int exitStatus;
    const char* error;                    // a part of the one error line; "" for success
    std::vector<std::string> equivalent;  // options that give the same output on success
};

// A bare word is looked up as a file first and as a shipped name second; if both fail, the status
// is 2 and the message lists the shipped names. A word with a slash or the .preset extension is
// taken as a path, so a missing file gives status 1 and no list.
const LookupCase kLookupCases[] = {
    {"FileOfThatNameWins", "privacy", "mix=0\n", 0, "", {"-p", "mix=0"}},
    {"ShippedWhenNoSuchFile", "privacy", nullptr, 0, "", {"--preset", "@privacy"}},
    {"UnknownNameListsShipped",
     "privcy",
     nullptr,
     2,
     "no preset file \"privcy\" and no shipped preset of that name; shipped: light-blur, "
     "privacy, reversed-chatter, unintelligible",
     {}},
    {"MissingPathIsNoName", "./privacy.preset", nullptr, 1, "cannot open preset file", {}},
    {"ExtensionMakesAPath", "privacy.preset", nullptr, 1, "cannot open preset file", {}},
};

// googletest finds this overload through the argument's namespace, so it has to stay in the same
// one as LookupCase.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class PresetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(PresetLookup, FindsTheRightFileOrSaysWhy) {
    const LookupCase& c = GetParam();
    // IN and OUT live apart from the folder the program runs in, so the listing of the first
    // folder can show that a failed run left nothing beside in.wav.
    TempFolder folder, workingFolder;
    const std::string input = writeInput(folder);
    // The file gets exactly the --preset word as its name, without an extension: "privacy" holding
    // mix=0 must win over the shipped privacy preset.
    if (c.fileInWorkingFolder) writeTextFile(workingFolder / c.preset, c.fileInWorkingFolder);
    const pid_t pid =
        startCli({"process", input, folder / "out.wav", "--preset", c.preset, "--float"},
                 workingFolder.path());
    const CliResult result = finishCli(pid, workingFolder.path());
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
    if (c.exitStatus != 0) {
        const std::vector<std::string> lines = linesOf(result.err);
        ASSERT_EQ(lines.size(), 1u) << result.err;
        EXPECT_NE(lines[0].find(c.error), std::string::npos) << lines[0];
        EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"in.wav"});
        return;
    }
    std::vector<std::string> arguments = {"process", input, folder / "expected.wav", "--float"};
    // "@privacy" stands for the shipped file's full path. The reference run thus names the preset
    // by path or gives its value with -p, and does not depend on the name lookup under test.
    for (const std::string& option : c.equivalent)
        arguments.push_back(option == "@privacy" ? shippedFile("privacy") : option);
    const CliResult expected = runCli(arguments);
    ASSERT_EQ(expected.exitStatus, 0) << expected.err;
    EXPECT_EQ(fileBytes(folder / "out.wav"), fileBytes(folder / "expected.wav"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PresetLookup, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An installed tree: bin/murmelix, lib/murmelix/Murmelix.so, share/murmelix/presets.
class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Parents come before their children, because mkdir creates one level at a time.
        for (const char* sub : {"/bin", "/lib", "/lib/murmelix", "/share", "/share/murmelix"})
            ASSERT_EQ(mkdir((tree.path() + sub).c_str(), 0755), 0) << sub;
        copyFile(kCliPath, tree / "bin/murmelix", 0755);
        copyFile(kModulePath, tree / "lib/murmelix/Murmelix.so", 0644);
    }
    // Kept out of SetUp so that a test can also run the tree without any presets.
    void installPresets() {
        ASSERT_EQ(mkdir((tree / "share/murmelix/presets").c_str(), 0755), 0);
        writeTextFile(tree / "share/murmelix/presets/quiet-room.preset",
                      "# Quiet room: a test preset\n# Reading: STOI 1.000, best 1.000 at 0 ms: "
                      "followable\nmix=0.25\n");
    }
    // Starts the copy inside the tree; runCli would start the build's own program, which finds the
    // build's presets.
    CliResult run(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {tree / "bin/murmelix"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runProgram(command);
    }
    static void copyFile(const std::string& from, const std::string& to, mode_t mode) {
        writeTextFile(to, fileBytes(from));
        // The explicit mode makes the copied program executable, since writing the bytes does not
        // carry permissions over. A failed assertion here leaves just this function, but as SetUp
        // is the caller, googletest then skips the test body.
        ASSERT_EQ(chmod(to.c_str(), mode), 0);
    }
    TempFolder tree;
};

TEST_F(InstalledTree, FindsItsPresetsByName) {
    installPresets();
    TempFolder folder;
    const std::string input = writeInput(folder);
    const CliResult byName =
        run({"process", input, folder / "by-name.wav", "--preset", "quiet-room", "--float"});
    ASSERT_EQ(byName.exitStatus, 0) << byName.err;
    // The reference comes from the build's program with the preset's one value given directly, so
    // the installed copy must also produce the same audio.
    const CliResult byValue =
        runCli({"process", input, folder / "by-value.wav", "-p", "mix=0.25", "--float"});
    ASSERT_EQ(byValue.exitStatus, 0) << byValue.err;
    EXPECT_EQ(fileBytes(folder / "by-name.wav"), fileBytes(folder / "by-value.wav"));

    const CliResult listing = run({"presets"});
    ASSERT_EQ(listing.exitStatus, 0) << listing.err;
    // Position 0 means that the listing begins with this entry. The path is expected as the
    // program composes it, with "/bin/../" left in.
    EXPECT_EQ(listing.out.find("quiet-room: a test preset\n  mix=0.25\n  STOI 1.000, best 1.000 "
                               "at 0 ms: followable\n  " +
                               tree.path() + "/bin/../share/murmelix/presets/quiet-room.preset\n"),
              0u)
        << listing.out;
}

TEST_F(InstalledTree, WithoutPresetsSaysWhereItLooked) {
    const CliResult listing = run({"presets"});
    EXPECT_EQ(listing.exitStatus, 1);
    EXPECT_EQ(listing.out, "");
    EXPECT_EQ(linesOf(listing.err),
              std::vector<std::string>{"murmelix: no shipped presets in " + tree.path() +
                                       "/bin/presets or " + tree.path() +
                                       "/bin/../share/murmelix/presets"});
    TempFolder folder;
    const CliResult byName =
        run({"process", writeInput(folder), folder / "out.wav", "--preset", "privacy"});
    // The same status as for an unknown name in the build tree, but with no names to list the
    // message says where it looked.
    EXPECT_EQ(byName.exitStatus, 2);
    EXPECT_NE(byName.err.find("no shipped preset of that name; shipped: none was found in"),
              std::string::npos)
        << byName.err;
}

}  // namespace
