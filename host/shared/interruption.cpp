// Interruption: the ending signals noted instead of obeyed, so that a run can clean up first.
#include "host/shared/interruption.h"

#include <pthread.h>
#include <sys/resource.h>
#include <atomic>
#include <csignal>
#include <vector>

#include "host/shared/host_error.h"

namespace host {

namespace {

// Atomic rather than volatile: the handler runs in one thread while the
// workers of a batch poll the note in theirs.
std::atomic<int> gInterruptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// The handler blocks every signal while it runs, so the first one noted is
// the one the program ends by.
void noteInterrupt(int signalNumber) {
    int none = 0;
    gInterruptSignal.compare_exchange_strong(none, signalNumber);
}

// Signals whose default action ends the program and that can be caught.
// Those a fault raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
// SIGABRT) keep their default: returning from a handler would run the
// faulting instruction again, and sanitizers report through them. Their
// leftover is dealt with like that of SIGKILL.
std::vector<int> endingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,
                                SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
#ifdef SIGPOLL
    signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) signals.push_back(realTime);
#endif
    return signals;
}

}  // namespace

void installInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigfillset(&action.sa_mask);
    // A noted signal must not make a blocked write of the summary fail; the
    // loop polls the note, and libsndfile retries interrupted calls anyway.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : endingSignals()) {
        struct sigaction previous {};
        if (sigaction(signalNumber, nullptr, &previous) != 0) continue;
        // nohup, and a shell starting a background job, ignore SIGHUP,
        // SIGINT or SIGQUIT on purpose; they stay ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        sigaction(signalNumber, &action, nullptr);
    }
    // `ulimit -t` sets the hard CPU-time limit too, and at the hard limit the
    // kernel sends SIGKILL instead of SIGXCPU; a second less of soft limit
    // turns that into a SIGXCPU that can be cleaned up after.
    struct rlimit cpuLimit {};
    if (getrlimit(RLIMIT_CPU, &cpuLimit) == 0 && cpuLimit.rlim_max != RLIM_INFINITY &&
        cpuLimit.rlim_max >= 2 && cpuLimit.rlim_cur >= cpuLimit.rlim_max) {
        cpuLimit.rlim_cur = cpuLimit.rlim_max - 1;
        setrlimit(RLIMIT_CPU, &cpuLimit);
    }
    // A file-size limit would otherwise kill the program mid-write and leave
    // the temporary file; ignored, the write fails and is cleaned up.
    signal(SIGXFSZ, SIG_IGN);
}

int interruptSignal() { return gInterruptSignal.load(); }

void stopIfInterrupted(const std::string& outputPath) {
    if (interruptSignal() != 0) throw failure("interrupted; " + outputPath + " not written");
}

EndingSignalsBlocked::EndingSignalsBlocked(std::initializer_list<int> alsoBlocked) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signalNumber : endingSignals()) sigaddset(&blocked, signalNumber);
    for (int signalNumber : alsoBlocked) sigaddset(&blocked, signalNumber);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void reraiseInterruptSignal() {
    const int signalNumber = gInterruptSignal.load();
    if (signalNumber == 0) return;
    signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
}

}  // namespace host
