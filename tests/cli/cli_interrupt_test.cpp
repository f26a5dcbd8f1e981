// Every way a `murmelix process` run can end, by real signals to the real program: OUT is right
// and no temporary file stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/cli_harness.h"

using namespace clitest;

namespace {

const std::string kEarlierResult = "an earlier result";

// The name of the temporary file that process `pid` writes in `folder`, or "".
std::string temporaryFileOf(const std::string& folder, pid_t pid) {
    const std::string owner = ".murmelix-" + std::to_string(pid) + "-";
    for (const std::string& name : folderEntries(folder))
        if (name.find(owner) != std::string::npos) return name;
    return "";
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

long long sizeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Until the run's temporary file holds this much, it may not have got to writing.
constexpr long long kWritingBytes = 100000;

bool waitUntilWriting(const std::string& folder, pid_t pid) {
    return waitUntil([&] {
        const std::string name = temporaryFileOf(folder, pid);
        return !name.empty() && sizeOf(folder + "/" + name) >= kWritingBytes;
    });
}

// A second of input; with an hour of tail in blocks of one frame the run takes far longer than
// any test waits.
void writeInput(const TempFolder& folder) {
    writeAudioFile(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   murmelix_test::makeToneAndNoiseBursts(44100, 2, 44100));
}

std::vector<std::string> longRun(const TempFolder& folder, const std::string& outName) {
    return {"process", folder / "in.wav", folder / outName, "--block", "1", "--tail", "3600"};
}

enum class Delivery {
    kKill,
    kSoftCpuTimeLimit,  // `ulimit -S -t 1` once the run is writing
    kCpuTimeLimit,      // `ulimit -t 2` from the start
};

struct EndingCase {
    const char* name;
    int signalNumber;
    Delivery delivery;
};

const EndingCase kEndingCases[] = {
    {"SIGINT", SIGINT, Delivery::kKill},
    {"SIGTERM", SIGTERM, Delivery::kKill},
    {"SIGHUP", SIGHUP, Delivery::kKill},
    {"SIGQUIT", SIGQUIT, Delivery::kKill},
    {"SIGPIPE", SIGPIPE, Delivery::kKill},
    {"SIGUSR1", SIGUSR1, Delivery::kKill},
    {"SIGUSR2", SIGUSR2, Delivery::kKill},
    {"SIGALRM", SIGALRM, Delivery::kKill},
    {"SIGRTMIN", SIGRTMIN, Delivery::kKill},
    // From the kernel once the run has used a second of processor time.
    {"SIGXCPU", SIGXCPU, Delivery::kSoftCpuTimeLimit},
    {"SIGXCPUBeforeHardLimit", SIGXCPU, Delivery::kCpuTimeLimit},
};

class EndedBySignal : public ::testing::TestWithParam<EndingCase> {};

}  // namespace

TEST_P(EndedBySignal, LeavesOutputUntouchedAndNoTemporaryFile) {
    const EndingCase& ending = GetParam();
    TempFolder folder, capture;
    writeInput(folder);
    writeTextFile(folder / "out.wav", kEarlierResult);

    RunOptions setup;
    if (ending.delivery == Delivery::kCpuTimeLimit) setup.cpuLimitSeconds = 2;
    const pid_t pid = startCli(longRun(folder, "out.wav"), capture.path(), setup);
    const bool writing = waitUntilWriting(folder.path(), pid);
    if (!writing) {
        kill(pid, SIGKILL);
    } else if (ending.delivery == Delivery::kKill) {
        kill(pid, ending.signalNumber);
    } else if (ending.delivery == Delivery::kSoftCpuTimeLimit) {
        struct rlimit limit {};
        prlimit(pid, RLIMIT_CPU, nullptr, &limit);
        limit.rlim_cur = 1;
        ASSERT_EQ(prlimit(pid, RLIMIT_CPU, &limit, nullptr), 0) << std::strerror(errno);
    }
    const CliResult result = finishCli(pid, capture.path());
    ASSERT_TRUE(writing) << "the run never got to writing: " << result.err;

    EXPECT_EQ(result.signalNumber, ending.signalNumber) << "exit status " << result.exitStatus;
    EXPECT_EQ(linesOf(result.err), std::vector<std::string>{"murmelix: interrupted; " +
                                                            (folder / "out.wav") + " not written"});
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"in.wav", "out.wav"}));
    EXPECT_EQ(fileBytes(folder / "out.wav"), kEarlierResult);
    EXPECT_EQ(folderEntries(capture.path()), (std::vector<std::string>{"stderr", "stdout"}))
        << "a core file";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::ValuesIn(kEndingCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Where standard output goes in a run that gets as far as replacing OUT.
enum class SummaryTarget {
    kFullPipeThenSigint,  // the summary blocks on a full pipe; Ctrl-C while it waits
    kClosedPipe,          // `| head -c0`: nobody reads
    kFullDisk,            // /dev/full
};

struct AfterCommitCase {
    const char* name;
    SummaryTarget target;
    int signalNumber;     // the signal that ends the run, or 0
    int exitStatus;       // when it ends by exiting
    const char* message;  // after "murmelix: "; OUT's path follows
    const char* messageEnd;
};

const AfterCommitCase kAfterCommitCases[] = {
    {"SigintWhileSummaryBlocks", SummaryTarget::kFullPipeThenSigint, SIGINT, -1, "interrupted; ",
     " written"},
    {"SummaryToClosedPipe", SummaryTarget::kClosedPipe, SIGPIPE, -1,
     "cannot write to standard output: Broken pipe; ", " written"},
    {"SummaryToFullDisk", SummaryTarget::kFullDisk, 0, 1,
     "cannot write to standard output: No space left on device; ", " written"},
};

class EndedAfterCommit : public ::testing::TestWithParam<AfterCommitCase> {};

// Fills a pipe to the last byte, so that the next write into it blocks until it is read.
void fillPipe(int writeEnd) {
    const int flags = fcntl(writeEnd, F_GETFL);
    fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
    const std::vector<char> filler(4096, 'x');
    for (size_t chunk : {filler.size(), size_t{1}})
        while (write(writeEnd, filler.data(), chunk) > 0) {
        }
    fcntl(writeEnd, F_SETFL, flags);
}

std::string readToEnd(int readEnd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(readEnd, buffer, sizeof buffer)) > 0) text.append(buffer, got);
    return text;
}

}  // namespace

TEST_P(EndedAfterCommit, SaysOutputWasWritten) {
    const AfterCommitCase& ending = GetParam();
    TempFolder folder, capture, reference;
    writeInput(folder);
    writeTextFile(folder / "out.wav", kEarlierResult);
    const CliResult clean = runCli({"process", folder / "in.wav", reference / "out.wav"});
    ASSERT_EQ(clean.exitStatus, 0) << clean.err;

    int ends[2] = {-1, -1};
    int stdoutFd = -1;
    if (ending.target == SummaryTarget::kFullDisk) {
        stdoutFd = open("/dev/full", O_WRONLY);
    } else {
        ASSERT_EQ(pipe(ends), 0);
        if (ending.target == SummaryTarget::kClosedPipe) {
            close(ends[0]);
            ends[0] = -1;
        } else {
            fillPipe(ends[1]);
        }
        stdoutFd = ends[1];
    }
    ASSERT_GE(stdoutFd, 0);
    RunOptions setup;
    setup.stdoutFd = stdoutFd;
    const pid_t pid =
        startCli({"process", folder / "in.wav", folder / "out.wav"}, capture.path(), setup);
    close(stdoutFd);

    std::string summary;
    if (ending.target == SummaryTarget::kFullPipeThenSigint) {
        const bool committed = waitUntil([&] {
            return temporaryFileOf(folder.path(), pid).empty() &&
                   fileBytes(folder / "out.wav") != kEarlierResult;
        });
        kill(pid, committed ? SIGINT : SIGKILL);
        summary = readToEnd(ends[0]);
        ASSERT_TRUE(committed) << "OUT never appeared";
    }
    if (ends[0] >= 0) close(ends[0]);
    const CliResult result = finishCli(pid, capture.path());

    EXPECT_EQ(result.signalNumber, ending.signalNumber);
    EXPECT_EQ(result.exitStatus, ending.exitStatus);
    const std::string expected =
        std::string("murmelix: ") + ending.message + (folder / "out.wav") + ending.messageEnd;
    EXPECT_EQ(linesOf(result.err), std::vector<std::string>{expected});
    EXPECT_EQ(result.err.find("not written"), std::string::npos) << result.err;
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"in.wav", "out.wav"}));
    EXPECT_EQ(fileBytes(folder / "out.wav"), fileBytes(reference / "out.wav"));
    if (ending.target == SummaryTarget::kFullPipeThenSigint) {
        EXPECT_NE(summary.find("murmelix: " + (folder / "out.wav") + ": 1.00 s of audio"),
                  std::string::npos)
            << "the summary still reaches a reader";
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, EndedAfterCommit, ::testing::ValuesIn(kAfterCommitCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// OUT names that give both forms of the temporary name.
const std::string kLongestOutName = std::string(251, 'n') + ".wav";

class KilledRun : public ::testing::TestWithParam<std::string> {};

}  // namespace

// SIGKILL cannot be caught: the run leaves its temporary file, named for OUT and the process.
// The next run for the same OUT removes it; a run still writing keeps its own.
TEST_P(KilledRun, LeftoverIsRemovedByTheNextRunOnceItsProcessIsGone) {
    const std::string outName = GetParam();
    TempFolder folder, killedCapture, liveCapture;
    writeInput(folder);
    writeTextFile(folder / outName, kEarlierResult);

    const pid_t killed = startCli(longRun(folder, outName), killedCapture.path());
    ASSERT_TRUE(waitUntilWriting(folder.path(), killed));
    kill(killed, SIGKILL);
    ASSERT_EQ(finishCli(killed, killedCapture.path()).signalNumber, SIGKILL);
    const std::string leftover = temporaryFileOf(folder.path(), killed);
    ASSERT_FALSE(leftover.empty());
    const std::string recognisable = "." + outName.substr(0, 20);
    EXPECT_EQ(leftover.compare(0, recognisable.size(), recognisable), 0) << leftover;
    EXPECT_LE(leftover.size(), 255u);
    EXPECT_EQ(fileBytes(folder / outName), kEarlierResult);
    // A dead run's leftover for another OUT is not this run's business.
    const std::string otherLeftover = ".other.wav.murmelix-" + std::to_string(killed) + "-a1B2c3";
    writeTextFile(folder / otherLeftover, "partial");

    const pid_t live = startCli(longRun(folder, outName), liveCapture.path());
    ASSERT_TRUE(waitUntilWriting(folder.path(), live));
    const std::string liveTemporary = temporaryFileOf(folder.path(), live);
    EXPECT_EQ(folderEntries(folder.path()),
              sorted({otherLeftover, liveTemporary, "in.wav", outName}));

    const CliResult meanwhile = runCli({"process", folder / "in.wav", folder / outName});
    EXPECT_EQ(meanwhile.exitStatus, 0) << meanwhile.err;
    EXPECT_EQ(folderEntries(folder.path()),
              sorted({otherLeftover, liveTemporary, "in.wav", outName}));
    const std::string written = fileBytes(folder / outName);

    kill(live, SIGTERM);
    EXPECT_EQ(finishCli(live, liveCapture.path()).signalNumber, SIGTERM);
    EXPECT_EQ(folderEntries(folder.path()), sorted({otherLeftover, "in.wav", outName}));
    EXPECT_EQ(fileBytes(folder / outName), written);
    EXPECT_EQ(readAudioFile(folder / outName).info.frames, 44100);
}

INSTANTIATE_TEST_SUITE_P(OutNames, KilledRun, ::testing::Values("out.wav", kLongestOutName),
                         [](const auto& info) {
                             return info.param == "out.wav" ? std::string("Short")
                                                            : std::string("Longest");
                         });
