// The worker threads that the analysis's split loops share: started once, on
// first use, and kept for the program's life, since starting a thread costs
// about as much as a split loop's part.
#include "analysis/parallel_tasks.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "analysis/band_envelopes.h"
#include "analysis/stoi.h"

namespace murmelix::analysis::detail {

namespace {

// One runTasks call: its tasks are started in order, by whichever thread
// takes the next one.
struct Request {
    Request(size_t count, void (*call)(void*, size_t), void* context)
        : count(count), call(call), context(context), unfinished(count) {}
    const size_t count;
    void (*const call)(void*, size_t);
    void* const context;
    size_t next = 0;
    size_t unfinished;
    std::condition_variable finished;
};

class Workers {
public:
    // Never destroyed: the threads wait for work until the program ends,
    // whichever thread ends it.
    static Workers& shared() {
        static Workers* const workers = new Workers(analysisThreads() - 1);
        return *workers;
    }

    void run(Request& request) {
        std::unique_lock<std::mutex> lock(mutex_);
        open_.push_back(&request);
        for (size_t i = 1; i < request.count; ++i) work_.notify_one();
        while (request.next < request.count) runNext(request, lock);
        request.finished.wait(lock, [&] { return request.unfinished == 0; });
    }

private:
    // The first worker is started here and starts the next, and so on, so
    // that the thread that asks first does not wait for them all.
    explicit Workers(unsigned count) {
        // The process's signals go to the threads that the program made
        // itself, never to these; each worker passes its mask on.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        start(count);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    void start(unsigned count) {
        if (count == 0) return;
        try {
            std::thread([this, count] {
                start(count - 1);
                serve();
            }).detach();
        } catch (const std::system_error&) {
            // Fewer workers; the asking threads run the rest.
        }
    }

    [[noreturn]] void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return !open_.empty(); });
            runNext(*open_.front(), lock);
        }
    }

    // Takes the request's next task and runs it with the lock released.
    void runNext(Request& request, std::unique_lock<std::mutex>& lock) {
        const size_t task = request.next++;
        if (request.next == request.count)
            open_.erase(std::find(open_.begin(), open_.end(), &request));
        lock.unlock();
        request.call(request.context, task);
        lock.lock();
        // Notified under the lock: the asking thread may return, and the
        // request end, as soon as it sees no task unfinished.
        if (--request.unfinished == 0) request.finished.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<Request*> open_;  // requests with tasks not yet started
};

}  // namespace

// The cores this process may run on (taskset and cpusets count), at most 16.
unsigned analysisThreads() {
    static const unsigned threads = [] {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0
                               ? CPU_COUNT(&cores)
                               : static_cast<int>(std::thread::hardware_concurrency());
        return static_cast<unsigned>(std::clamp(usable, 1, 16));
    }();
    return threads;
}

void runTasks(size_t count, void (*call)(void*, size_t), void* context) {
    if (count == 0) return;
    if (count == 1) {
        call(context, 0);
        return;
    }
    Request request(count, call, context);
    Workers::shared().run(request);
}

}  // namespace murmelix::analysis::detail

namespace murmelix::analysis {

void startAnalysisThreads() {
    detail::prepareBandAnalysis();
    if (detail::analysisThreads() > 1) detail::Workers::shared();
}

}  // namespace murmelix::analysis
