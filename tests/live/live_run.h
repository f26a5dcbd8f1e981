// One run of the real `murmelix live`, its standard input on a pipe that the test writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <string>
#include <vector>

#include "tests/common/cli_harness.h"

namespace livetest {

// `murmelix live: running as "NAME" at RATE Hz, PERIOD frames a period[ on PipeWire VERSION]`
struct RunningLine {
    std::string clientName;
    int rateHz = 0;
    int periodFrames = 0;
};

// `applied at frame F: SETTINGS`
struct AppliedLine {
    long long frame = -1;
    std::string settings;
};

class LiveRun {
public:
    // Starts `murmelix live ARGUMENTS` (output captured, working in a folder of its own).
    explicit LiveRun(const std::vector<std::string>& arguments);
    // A run still going is killed and reaped.
    ~LiveRun();
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    pid_t pid() const { return pid_; }

    // Waits for the running line (bounded); fails with what the run printed otherwise.
    ::testing::AssertionResult waitUntilRunning();
    const RunningLine& running() const { return running_; }

    // One control line; the line end is added.
    void send(const std::string& line);
    // The end of standard input.
    void closeInput();

    // Waits until `count` applied lines are out (bounded) and returns them all.
    ::testing::AssertionResult waitForApplied(size_t count, std::vector<AppliedLine>& lines);

    // Waits for the run to end (bounded; SIGKILL after that, and the result says so in
    // `err`) and returns how it ended and what it printed.
    clitest::CliResult finish();

    std::string outSoFar() const;
    std::string errSoFar() const;

private:
    clitest::TempFolder capture_;
    pid_t pid_ = -1;
    int input_ = -1;
    RunningLine running_;
};

// The applied lines in a run's standard output.
std::vector<AppliedLine> appliedLines(const std::string& out);

}  // namespace livetest
