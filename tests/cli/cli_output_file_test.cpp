// The OUT a `murmelix process` run writes: any name the folder takes, and the permission bits a
// user expects.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/common/cli_harness.h"

using namespace clitest;

namespace {

// Two parameterized suites run `process` once per case on a 0.1 s input in a fresh temporary
// folder, then look at what is left on disk. One gives OUT a long name and compares the folder's
// listing; the other sets an earlier OUT's mode and the umask before the run and reads the
// permission bits after it. Both read OUT back and expect the input's 4410 frames.
std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// Name lengths in bytes: 223 + 4 = 227, which with 28 more is exactly 255; 228, one too many; and
// 251 + 4 = 255. The UTF-8 name is 1 + 125 * 2 + 4 = 255, and its leading x makes a cut at an even
// byte count split a two-byte character.
struct NameCase {
    const char* name;
    std::string outName;
};

// The hidden temporary name is OUT's name and at most 28 bytes more where that fits in 255
// bytes, else a shorter form.
const NameCase kNameCases[] = {
    {"LongestWithFullTemporaryName", repeated("a", 223) + ".wav"},
    {"OneByteLonger", repeated("a", 224) + ".wav"},
    {"NameMax", repeated("a", 251) + ".wav"},
    // The shortened name must not end inside a character.
    {"NameMaxUtf8", "x" + repeated("\xC3\xBC", 125) + ".wav"},
};

class OutputName : public ::testing::TestWithParam<NameCase> {};

}  // namespace

TEST_P(OutputName, IsWrittenWithNothingElseLeft) {
    const std::string& outName = GetParam().outName;
    TempFolder folder;
    writeAudioFile(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   murmelix_test::makeToneAndNoiseBursts(4410, 2, 44100));
    const CliResult result = runCli({"process", folder / "in.wav", folder / outName});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::vector<std::string> expected = {"in.wav", outName};
    // The listing is compared in sorted order: a name of a's comes before in.wav, the one starting
    // with x after it.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(folder.path()), expected);
    EXPECT_EQ(readAudioFile(folder / outName).info.frames, 4410);
}

INSTANTIATE_TEST_SUITE_P(Names, OutputName, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct ModeCase {
    const char* name;
    int existingMode;  // -1: no OUT yet
    mode_t umaskBits;
    mode_t expectedMode;
};

const ModeCase kModeCases[] = {
    {"PrivateStaysPrivate", 0600, 022, 0600},
    {"ExecutableStaysExecutable", 0755, 022, 0755},
    {"SharedStaysSharedUnderStrictUmask", 0666, 077, 0666},
    {"NewFollowsUmask022", -1, 022, 0644},
    {"NewFollowsUmask077", -1, 077, 0600},
};

class OutputMode : public ::testing::TestWithParam<ModeCase> {};

// The run inherits the test's umask.
struct UmaskForTest {
    explicit UmaskForTest(mode_t bits) : previous(umask(bits)) {}
    ~UmaskForTest() { umask(previous); }
    mode_t previous;
};

}  // namespace

TEST_P(OutputMode, IsKeptOrFollowsUmask) {
    const ModeCase& mode = GetParam();
    TempFolder folder;
    writeAudioFile(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   murmelix_test::makeToneAndNoiseBursts(4410, 2, 44100));
    if (mode.existingMode >= 0) {
        writeTextFile(folder / "out.wav", "an earlier result");
        // chmod sets the exact bits, whatever umask the earlier file was created under.
        ASSERT_EQ(chmod((folder / "out.wav").c_str(), mode.existingMode), 0);
    }
    CliResult result;
    {
        // The umask belongs to the whole process, so the inner scope restores it before an
        // assertion can leave the test.
        const UmaskForTest umaskForTest(mode.umaskBits);
        result = runCli({"process", folder / "in.wav", folder / "out.wav"});
    }
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    struct stat written;
    ASSERT_EQ(stat((folder / "out.wav").c_str(), &written), 0);
    // The mask drops the file type bits of st_mode. A new file is expected at 0666 less the umask:
    // 0666 & ~022 = 0644.
    EXPECT_EQ(written.st_mode & 07777, mode.expectedMode) << std::oct << (written.st_mode & 07777);
    EXPECT_EQ(readAudioFile(folder / "out.wav").info.frames, 4410);
}

INSTANTIATE_TEST_SUITE_P(Modes, OutputMode, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });
