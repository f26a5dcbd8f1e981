// Interruption: the ending signals noted instead of obeyed, so that a run can clean up first.
#pragma once

#include <csignal>
#include <initializer_list>
#include <string>

namespace host {

// Installs a handler that only notes the signal, for every signal that would
// end the program and can be caught (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE, SIGXCPU, SIGUSR1, SIGALRM, ...), except those ignored when the
// program started. The processing loop polls interruptSignal() and unwinds,
// which removes the temporary file. Also turns an exceeded file-size limit
// into a write error. Called once, by the shell, before a command that writes
// files or plays audio; the main thread only.
void installInterruptHandlers();

// The first signal that asked the program to stop, or 0.
int interruptSignal();

// Throws "interrupted; OUT not written" once a signal is noted; called only
// while OUT is still as it was.
void stopIfInterrupted(const std::string& outputPath);

// Blocks the ending signals in the calling thread while it lives. Threads
// started meanwhile keep them blocked, so that only the thread that polls
// interruptSignal() is interrupted by one (an audio thread never is).
// `alsoBlocked` are further signals blocked with them.
class EndingSignalsBlocked {
public:
    explicit EndingSignalsBlocked(std::initializer_list<int> alsoBlocked = {});
    ~EndingSignalsBlocked();
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// After cleanup: ends the program by the noted signal, so that a calling
// shell sees it was interrupted.
void reraiseInterruptSignal();

}  // namespace host
