// Independent tasks run side by side, for the measurements that may use a few cores.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

namespace murmelix::analysis::detail {

// How many threads one loop of the analysis splits its work across: the
// cores the process may use, at most 16.
unsigned analysisThreads();

// Runs call(context, 0) .. call(context, count - 1) on the calling thread and
// the analysis's worker threads, and returns once all have returned. A task
// may itself run tasks; the thread that asks runs tasks of its own request
// until none is left to start, so nobody waits for a task that no thread
// has taken up. Without worker threads, every task runs on the calling thread.
// `call` must not throw (sideBySide catches for it).
void runTasks(size_t count, void (*call)(void* context, size_t task), void* context);

// Runs task(0) .. task(count - 1) side by side, waits for all, then rethrows
// the error of the first task that failed, if any.
template <typename Task>
void sideBySide(size_t count, Task task) {
    std::vector<std::exception_ptr> errors(count);
    struct Context {
        Task& task;
        std::vector<std::exception_ptr>& errors;
    } context{task, errors};
    runTasks(
        count,
        [](void* c, size_t i) {
            auto& context = *static_cast<Context*>(c);
            try {
                context.task(i);
            } catch (...) {
                context.errors[i] = std::current_exception();
            }
        },
        &context);
    for (const auto& error : errors) {
        if (error != nullptr) std::rethrow_exception(error);
    }
}

// Splits [0, count) into up to analysisThreads() contiguous ranges and runs
// range(part, first, end) for each side by side, part counting from 0. Each
// item's result must depend on that item alone, so that the split never
// changes a result.
template <typename Range>
void splitAcrossThreads(long long count, Range range) {
    const long long parts = std::min<long long>(analysisThreads(), std::max(count, 1LL));
    sideBySide(static_cast<size_t>(parts), [&](size_t part) {
        const long long first = count * static_cast<long long>(part) / parts;
        const long long end = count * static_cast<long long>(part + 1) / parts;
        if (first < end) range(part, first, end);
    });
}

}  // namespace murmelix::analysis::detail
