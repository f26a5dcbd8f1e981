// An interrupted `murmelix process` leaves neither OUT nor its temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "cli_harness.h"

using namespace clitest;

namespace {

class Interrupted : public ::testing::TestWithParam<int> {};

// The temporary file's size once the run has written into it, or -1.
long long temporaryFileSize(const std::string& folder) {
    for (const std::string& name : folderEntries(folder)) {
        if (name == "in.wav" || name == "out.wav") continue;
        struct stat info;
        if (stat((folder + "/" + name).c_str(), &info) == 0) return info.st_size;
    }
    return -1;
}

}  // namespace

TEST_P(Interrupted, LeavesNoOutputAndNoTemporaryFile) {
    const int signalNumber = GetParam();
    TempFolder folder, capture;
    writeAudioFile(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   murmelix_test::makeToneAndNoiseBursts(44100, 2, 44100));
    writeTextFile(folder / "out.wav", "an earlier result");

    // An hour of tail in blocks of one frame runs far longer than the test waits.
    const pid_t pid = startCli(
        {"process", folder / "in.wav", folder / "out.wav", "--block", "1", "--tail", "3600"},
        capture.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (temporaryFileSize(folder.path()) < 100000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool writing = temporaryFileSize(folder.path()) >= 100000;
    kill(pid, writing ? signalNumber : SIGKILL);
    const CliResult result = finishCli(pid, capture.path());
    ASSERT_TRUE(writing) << "the run never got to writing: " << result.err;

    EXPECT_EQ(result.signalNumber, signalNumber) << "exit status " << result.exitStatus;
    EXPECT_NE(result.err.find("murmelix: interrupted; " + (folder / "out.wav") + " not written"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"in.wav", "out.wav"}));
    EXPECT_EQ(fileBytes(folder / "out.wav"), "an earlier result");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });
