// Output through a temporary file beside OUT, renamed over it only when complete.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace host {

// Installs a handler that only notes the signal, for every signal that would
// end the program and can be caught (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE, SIGXCPU, SIGUSR1, SIGALRM, ...), except those ignored when the
// program started. The processing loop polls interruptSignal() and unwinds,
// which removes the temporary file. Also turns an exceeded file-size limit
// into a write error.
void installInterruptHandlers();

// The first signal that asked the program to stop, or 0.
int interruptSignal();

// Throws "interrupted; OUT not written" once a signal is noted; called only
// while OUT is still as it was.
void stopIfInterrupted(const std::string& outputPath);

// The OUTs that a commit replaced in this run, in order.
const std::vector<std::string>& committedOutputPaths();
// "; A and B written" for them, or "" when there are none.
std::string writtenNote();

// Blocks the ending signals in the calling thread while it lives. Threads
// started meanwhile keep them blocked, so that only the thread that polls
// interruptSignal() is interrupted by one (an audio thread never is).
class EndingSignalsBlocked {
public:
    EndingSignalsBlocked();
    ~EndingSignalsBlocked();
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// After cleanup: ends the program by the noted signal, so that a calling
// shell sees it was interrupted.
void reraiseInterruptSignal();

// A temporary file in OUT's folder, `.<OUT name>.murmelix-<pid>-XXXXXX` (OUT's
// name shortened and hashed where that would be too long for the folder).
// Removed on destruction unless commit() renamed it over OUT; an existing OUT
// stays untouched until then. A process that dies without cleaning up (SIGKILL,
// a crash) leaves it behind; the next PendingOutput for the same OUT removes
// such leftovers once their process is gone.
// kListed: a commit adds OUT to committedOutputPaths(), which only the main
// thread may touch; a batch's workers report their outputs themselves.
enum class WrittenNote { kListed, kUnlisted };

class PendingOutput {
public:
    explicit PendingOutput(const std::string& outputPath, WrittenNote note = WrittenNote::kListed);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    int fd() const { return fd_; }

    // Gives the file OUT's permission bits (an existing OUT's, else those a
    // new file gets), flushes it to disk, closes it and renames it over OUT,
    // unless a signal was noted by then.
    void commit();
    // The same for a file that is complete however the program ends, such as
    // a recording that a signal stopped.
    void commitEvenIfInterrupted();

private:
    void commitChecked(bool evenIfInterrupted);

    std::string outputPath_;
    WrittenNote note_;
    std::string tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace host
