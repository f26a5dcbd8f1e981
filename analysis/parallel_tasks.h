// Independent tasks run side by side, for the measurements that may use a few cores.
#pragma once

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace murmelix::analysis::detail {

// How many threads one loop of the analysis splits its work across.
inline unsigned analysisThreads() {
    static const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return threads;
}

// Runs task(0) .. task(count - 1), task 0 on the calling thread and each other
// on a thread of its own, waits for all, then rethrows the error of the first
// task that failed, if any. Without a thread to be had, a task runs on the
// calling thread.
template <typename Task>
void sideBySide(size_t count, Task task) {
    std::vector<std::exception_ptr> errors(count);
    auto run = [&](size_t i) {
        try {
            task(i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    std::vector<std::thread> others;
    for (size_t i = 1; i < count; ++i) {
        try {
            others.emplace_back(run, i);
        } catch (const std::system_error&) {
            run(i);
        }
    }
    if (count > 0) run(0);
    for (auto& t : others) t.join();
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
