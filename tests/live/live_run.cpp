// One run of the real `murmelix live`, its standard input on a pipe that the test writes.
#include "tests/live/live_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <thread>

namespace livetest {

namespace {

using Clock = std::chrono::steady_clock;

// Upper limits only, since the loops poll every 5 ms and go on as soon as they can. The
// constructor and waitUntilRunning each count their own start wait, so a slow start may take up to
// twice this.
constexpr auto kStartWait = std::chrono::seconds(30);
constexpr auto kLineWait = std::chrono::seconds(20);
// The message that finish adds spells out these 30 s, so change both together.
constexpr auto kEndWait = std::chrono::seconds(30);

// Whether `pid` has ended, leaving it to be reaped.
bool ended(pid_t pid) {
    // Zeroed so that si_pid is not a stray value when WNOHANG finds the child still running.
    siginfo_t info{};
    // WNOWAIT leaves the exit status for finishCli or the destructor to collect. An interrupted
    // call counts as not ended and is asked again at the next poll; another error counts as ended,
    // so that no loop waits for a child that can't be waited for.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;
    return info.si_pid == pid;
}

}  // namespace

std::vector<AppliedLine> appliedLines(const std::string& out) {
    // Matches whole lines only: "applied at frame 4800: x" becomes {4800, "x"}, and other output
    // is passed over.
    static const std::regex applied("^applied at frame ([0-9]+): (.*)$");
    std::vector<AppliedLine> lines;
    for (const std::string& line : clitest::linesOf(out)) {
        std::smatch match;
        if (std::regex_match(line, match, applied))
            lines.push_back({std::stoll(match[1].str()), match[2].str()});
    }
    return lines;
}

LiveRun::LiveRun(const std::vector<std::string>& arguments) {
    // A write to a run that has ended must fail, not end the test.
    signal(SIGPIPE, SIG_IGN);
    const std::string fifo = capture_ / "stdin";
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    std::vector<std::string> words = {"live"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    clitest::RunOptions options;
    options.stdinPath = fifo;
    pid_ = clitest::startCli(words, capture_.path(), options);
    // The child opens the pipe before anything else; until it does, there is no reader.
    const auto deadline = Clock::now() + kStartWait;
    // Opening a pipe for writing without blocking fails with ENXIO until a reader exists, so a
    // child that dies early can't hang the test. O_CLOEXEC keeps the write end out of programs
    // started later; a copy there would hold back the end of input after closeInput.
    while ((input_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if (errno != ENXIO || Clock::now() > deadline || ended(pid_))
            throw std::runtime_error("murmelix live never opened its standard input");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Back to blocking writes, so that send waits when the pipe is full instead of failing.
    fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) & ~O_NONBLOCK);
}

// After finish there is nothing left to do here. When a failed ASSERT leaves the test early, this
// kills the run and reaps it, so that it doesn't outlive the test.
LiveRun::~LiveRun() {
    closeInput();
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

::testing::AssertionResult LiveRun::waitUntilRunning() {
    // Captures the client name, the rate and the period, in the order of running_'s fields. The
    // PipeWire ending is optional and not kept.
    static const std::regex runningLine(
        "^murmelix live: running as \"(.*)\" at ([0-9]+) Hz, ([0-9]+) frames a period(?: on "
        "PipeWire [^ ]+)?$");
    const auto deadline = Clock::now() + kStartWait;
    while (Clock::now() < deadline) {
        for (const std::string& line : clitest::linesOf(outSoFar())) {
            std::smatch match;
            if (std::regex_match(line, match, runningLine)) {
                running_ = {match[1].str(), std::stoi(match[2].str()), std::stoi(match[3].str())};
                return ::testing::AssertionSuccess();
            }
        }
        // A run that has ended will print no more, so the failure is reported at once rather than
        // after the full wait.
        if (ended(pid_)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ::testing::AssertionFailure() << "no running line; standard output:\n"
                                         << outSoFar() << "standard error:\n"
                                         << errSoFar();
}

void LiveRun::send(const std::string& line) {
    const std::string text = line + "\n";
    // A closed input, an ended run or a partial write is recorded as a failure, but the test goes
    // on.
    if (input_ < 0 || write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        ADD_FAILURE() << "cannot send \"" << line << "\": " << std::strerror(errno);
}

// This is how the run sees its end of input. The -1 makes a second call harmless and a later send
// fail.
void LiveRun::closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

::testing::AssertionResult LiveRun::waitForApplied(size_t count, std::vector<AppliedLine>& lines) {
    const auto deadline = Clock::now() + kLineWait;
    while (true) {
        // Parsed anew from the whole output at each poll, so `lines` may hold more than `count`,
        // and on failure holds what did arrive.
        lines = appliedLines(outSoFar());
        if (lines.size() >= count) return ::testing::AssertionSuccess();
        if (Clock::now() > deadline || ended(pid_))
            return ::testing::AssertionFailure()
                   << lines.size() << " applied lines of " << count << "; standard output:\n"
                   << outSoFar() << "standard error:\n"
                   << errSoFar();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

clitest::CliResult LiveRun::finish() {
    const auto deadline = Clock::now() + kEndWait;
    bool killed = false;
    // Polls instead of waiting in finishCli, so that a run that hangs can be killed at the
    // deadline.
    while (!ended(pid_)) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    clitest::CliResult result = clitest::finishCli(pid_, capture_.path());
    // The process is reaped and its number may be given to another, so the destructor must not
    // signal it.
    pid_ = -1;
    // Closed only now: a run that is waiting for its duration must not see an end of input from
    // finish.
    closeInput();
    if (killed) result.err += "[the test killed the run: it had not ended within 30 s]\n";
    return result;
}

std::string LiveRun::outSoFar() const { return clitest::fileBytes(capture_ / "stdout"); }

std::string LiveRun::errSoFar() const { return clitest::fileBytes(capture_ / "stderr"); }

}  // namespace livetest
