// `murmelix process` when writing fails: a real file-size limit and a real full filesystem at every
// point of the output, containers that cannot grow, inputs whose encoding no container holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/common/cli_harness.h"

using namespace clitest;

namespace {

constexpr int kRateHz = 44100;
constexpr long long kInputFrames = kRateHz / 2;
constexpr const char* kEarlierResult = "an earlier result";

struct ContainerCase {
    const char* extension;
    std::vector<std::string> options;
};

// Float output where the container holds it, so that a successful run can be
// compared with the module bit for bit; FLAC and Vorbis get the input's PCM.
const ContainerCase kContainerCases[] = {
    {"wav", {"--float"}}, {"aiff", {"--float"}}, {"caf", {"--float"}},
    {"flac", {}},         {"ogg", {}},           {"w64", {"--float"}},
};

void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.extension; }

// The run's error lines, without the notes and warnings that may precede them.
std::vector<std::string> errorLines(const std::string& err) {
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(err))
        if (line.rfind("murmelix: note: ", 0) != 0 && line.rfind("murmelix: warning: ", 0) != 0)
            lines.push_back(line);
    return lines;
}

long long fileSize(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// A folder with in.wav, the complete output ref.EXT of an unlimited run,
// and an earlier out.EXT that no failed run may touch.
class Workspace {
public:
    Workspace(const ContainerCase& c, const std::string& outputFolder)
        : case_(c), outputFolder_(outputFolder) {
        writeAudioFile(input(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRateHz, 2,
                       murmelix_test::makeToneAndNoiseBursts(kInputFrames, 2, kRateHz));
    }
    std::string input() const { return folder_ / "in.wav"; }
    std::string output() const { return outputFolder_ + "/out." + case_.extension; }
    std::string reference() const { return folder_ / (std::string("ref.") + case_.extension); }
    const std::string& inputFolder() const { return folder_.path(); }

    CliResult run(const std::string& output, long long fileSizeLimitBytes = 0) const {
        std::vector<std::string> arguments = {"process", input(), output};
        arguments.insert(arguments.end(), case_.options.begin(), case_.options.end());
        RunOptions options;
        options.fileSizeLimitBytes = fileSizeLimitBytes;
        return runCli(arguments, options);
    }

private:
    const ContainerCase& case_;
    TempFolder folder_;
    std::string outputFolder_;
};

// What every run at one fault point must leave: failed, one line naming the
// cause, nothing on standard output, the earlier OUT as it was and no
// temporary file; or, when the fault never came, OUT with the reference's
// samples. Returns true when the run failed.
bool checkFaultPoint(const CliResult& result, const Workspace& workspace,
                     const std::string& outputFolder, const std::vector<std::string>& entries,
                     const AudioFile& reference, const std::string& cause,
                     const std::string& point) {
    if (result.exitStatus == 0) {
        EXPECT_EQ(folderEntries(outputFolder), entries) << point;
        const AudioFile written = readAudioFile(workspace.output());
        EXPECT_EQ(written.info.frames, reference.info.frames) << point;
        EXPECT_EQ(murmelix_test::firstDifferentSample(written.samples, reference.samples), -1)
            << point;
        return false;
    }
    EXPECT_EQ(result.exitStatus, 1) << point << ": " << result.err;
    EXPECT_EQ(result.signalNumber, 0) << point;
    EXPECT_EQ(result.out, "") << point;
    const std::vector<std::string> lines = errorLines(result.err);
    EXPECT_EQ(lines.size(), 1u) << point << ": " << result.err;
    if (!lines.empty()) {
        EXPECT_NE(lines[0].find(workspace.output() + ": cannot write: " + cause), std::string::npos)
            << point << ": " << lines[0];
    }
    EXPECT_EQ(folderEntries(outputFolder), entries) << point;
    EXPECT_EQ(fileBytes(workspace.output()), kEarlierResult) << point;
    return true;
}

// The reference run, checked against the module driven directly where it is float.
AudioFile makeReference(const ContainerCase& c, const Workspace& workspace) {
    const CliResult result = workspace.run(workspace.reference());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const AudioFile reference = readAudioFile(workspace.reference());
    EXPECT_EQ(reference.info.frames, kInputFrames);
    if (std::find(c.options.begin(), c.options.end(), "--float") != c.options.end()) {
        DirectModule module;
        const std::vector<float> expected = module.render(readAudioFile(workspace.input()), {}, 0);
        EXPECT_EQ(murmelix_test::firstDifferentSample(reference.samples, expected), -1);
    }
    return reference;
}

// About 40 limits spread over the file, then the last 4 KiB in steps of
// 128 bytes and the last 64 bytes one by one, where the final encoded frames
// and the header rewrite go; then the full size and just above it.
std::vector<long long> fileSizeLimits(long long fullBytes) {
    std::set<long long> limits;
    constexpr int kSpreadPoints = 40;
    for (int k = 1; k < kSpreadPoints; ++k) limits.insert(fullBytes * k / kSpreadPoints);
    for (long long back = 128; back <= 4096; back += 128) limits.insert(fullBytes - back);
    for (long long back = 1; back <= 64; ++back) limits.insert(fullBytes - back);
    for (long long above : {0, 1, 4096}) limits.insert(fullBytes + above);
    return std::vector<long long>(limits.begin(), limits.end());
}

class WriteFaults : public ::testing::TestWithParam<ContainerCase> {};

}  // namespace

TEST_P(WriteFaults, FileSizeLimitAnywhereLeavesNoWrongOutput) {
    const ContainerCase& c = GetParam();
    TempFolder outputs;
    const Workspace workspace(c, outputs.path());
    const AudioFile reference = makeReference(c, workspace);
    if (HasFailure()) return;
    const long long fullBytes = fileSize(workspace.reference());
    writeTextFile(workspace.output(), kEarlierResult);
    const std::vector<std::string> entries = folderEntries(outputs.path());

    int failures = 0;
    for (long long limit : fileSizeLimits(fullBytes)) {
        const std::string point =
            "limit " + std::to_string(limit) + " of " + std::to_string(fullBytes) + " bytes";
        const CliResult result = workspace.run(workspace.output(), limit);
        if (limit < fullBytes) {
            EXPECT_NE(result.exitStatus, 0) << point << " succeeded";
        }
        if (checkFaultPoint(result, workspace, outputs.path(), entries, reference, "File too large",
                            point))
            ++failures;
        else
            writeTextFile(workspace.output(), kEarlierResult);
        if (HasFailure()) return;
    }
    RecordProperty("failure_points", failures);
    std::printf("%s: %d failing limits, file of %lld bytes\n", c.extension, failures, fullBytes);
}

// The filesystem itself full: a small tmpfs in a private mount namespace,
// filled so that a given number of bytes is left, at every page of the output.
TEST_P(WriteFaults, FullFilesystemAnywhereLeavesNoWrongOutput) {
    const ContainerCase& c = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
    // The namespace ends with this process, and the mount with it.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
    TempFolder outputs;
    const Workspace workspace(c, outputs.path());
    const AudioFile reference = makeReference(c, workspace);
    if (HasFailure()) return;
    const long long fullBytes = fileSize(workspace.reference());
    const long long pageBytes = sysconf(_SC_PAGESIZE);
    const std::string size = "size=" + std::to_string(fullBytes + 64 * pageBytes);
    if (mount("murmelix-test", outputs.path().c_str(), "tmpfs", 0, size.c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);

    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{outputs.path()};
    writeTextFile(workspace.output(), kEarlierResult);

    // Filled to the last page, then given back page by page.
    const std::string filler = outputs / "filler";
    const int fillerFd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fillerFd, 0);
    const std::vector<char> page(static_cast<size_t>(pageBytes), 'x');
    long long fillerBytes = 0;
    while (write(fillerFd, page.data(), page.size()) == static_cast<ssize_t>(page.size()))
        fillerBytes += pageBytes;
    ASSERT_EQ(errno, ENOSPC);
    const std::vector<std::string> entries = folderEntries(outputs.path());

    int failures = 0;
    for (long long freeBytes = 0; freeBytes <= fullBytes + 2 * pageBytes; freeBytes += pageBytes) {
        ASSERT_EQ(ftruncate(fillerFd, fillerBytes - freeBytes), 0);
        const std::string point =
            std::to_string(freeBytes) + " bytes free for a file of " + std::to_string(fullBytes);
        const CliResult result = workspace.run(workspace.output());
        if (freeBytes < fullBytes) {
            EXPECT_NE(result.exitStatus, 0) << point << " succeeded";
        }
        if (checkFaultPoint(result, workspace, outputs.path(), entries, reference,
                            "No space left on device", point))
            ++failures;
        else
            break;
        if (HasFailure()) break;
    }
    close(fillerFd);
    RecordProperty("failure_points", failures);
    std::printf("%s: %d failing free sizes, file of %lld bytes\n", c.extension, failures,
                fullBytes);
}

INSTANTIATE_TEST_SUITE_P(Containers, WriteFaults, ::testing::ValuesIn(kContainerCases),
                         [](const auto& info) { return std::string(info.param.extension); });

namespace {

// Input of a known length whose output a container cannot describe.
struct TooLargeCase {
    const char* name;
    const char* extension;
    std::vector<std::string> options;
};

const TooLargeCase kTooLargeCases[] = {
    {"aiff_float", "aiff", {"--float"}},
    {"aiff_pcm16", "aiff", {}},
};

class TooLargeForContainer : public ::testing::TestWithParam<TooLargeCase> {};

}  // namespace

// A day of tail is far beyond 4 GiB; refused before a file is created.
TEST_P(TooLargeForContainer, IsRefusedBeforeAnythingIsWritten) {
    const TooLargeCase& c = GetParam();
    TempFolder folder;
    writeAudioFile(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRateHz, 2,
                   murmelix_test::makeToneAndNoiseBursts(1000, 2, kRateHz));
    const std::string output = folder / (std::string("out.") + c.extension);
    writeTextFile(output, kEarlierResult);
    const std::vector<std::string> entries = folderEntries(folder.path());
    std::vector<std::string> arguments = {"process", folder / "in.wav", output, "--tail", "86400"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const CliResult result = runCli(arguments);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> lines = errorLines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find(output + ": the output needs "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("AIFF"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(".w64, .rf64 or .caf"), std::string::npos) << lines[0];
    EXPECT_EQ(folderEntries(folder.path()), entries);
    EXPECT_EQ(fileBytes(output), kEarlierResult);
}

INSTANTIATE_TEST_SUITE_P(Cases, TooLargeForContainer, ::testing::ValuesIn(kTooLargeCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// An MP3 input, whose encoding none of these containers holds.
struct Mp3InputCase {
    const char* extension;
    int writtenSubtype;
};

const Mp3InputCase kMp3InputCases[] = {
    {"wav", SF_FORMAT_PCM_24},
    {"flac", SF_FORMAT_PCM_24},
    {"aiff", SF_FORMAT_PCM_24},
};

class Mp3Input : public ::testing::TestWithParam<Mp3InputCase> {};

}  // namespace

TEST_P(Mp3Input, IsWrittenInASampleFormatTheContainerHolds) {
    const Mp3InputCase& c = GetParam();
    TempFolder folder;
    const std::string input = folder / "in.mp3";
    writeAudioFile(input, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRateHz, 2,
                   murmelix_test::makeToneAndNoiseBursts(kInputFrames, 2, kRateHz));
    const std::string output = folder / (std::string("out.") + c.extension);

    const CliResult result = runCli({"process", input, output});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("cannot hold the input's MPEG Layer III samples"), std::string::npos)
        << result.err;
    const AudioFile written = readAudioFile(output);
    EXPECT_EQ(written.info.format & SF_FORMAT_SUBMASK, c.writtenSubtype);
    EXPECT_EQ(written.info.channels, 2);
    EXPECT_EQ(written.info.samplerate, kRateHz);
    EXPECT_EQ(written.info.frames, readAudioFile(input).info.frames);
}

INSTANTIATE_TEST_SUITE_P(Containers, Mp3Input, ::testing::ValuesIn(kMp3InputCases),
                         [](const auto& info) { return std::string(info.param.extension); });

// A .wav that fits is still the plain WAV it always was, not RF64 or extensible.
TEST(WavOutput, ShortOutputIsPlainWav) {
    TempFolder folder;
    writeAudioFile(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRateHz, 2,
                   murmelix_test::makeToneAndNoiseBursts(1000, 2, kRateHz));
    const CliResult result = runCli({"process", folder / "in.wav", folder / "out.wav"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string bytes = fileBytes(folder / "out.wav");
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(16, 6), std::string("\x10\0\0\0\x01\0", 6));  // 16 bytes, PCM
    EXPECT_EQ(readAudioFile(folder / "out.wav").info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}
