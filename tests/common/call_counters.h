// Counts of the allocator and lock calls a process makes while counting is on.
//
// The counting functions interpose malloc, free, operator new and delete, and
// the mutex, rwlock, spin lock, condition and semaphore waits for the whole
// process. They are in the murmelix_test_call_counters object library: an
// executable that links it (murmelix_use_call_counters in CMake) exports
// them, so a dlopen'ed library's calls reach them too. Not beside a
// sanitizer, whose runtime defines these functions itself.
#pragma once

namespace murmelix_test {

struct CountedCalls {
    long allocator;  // malloc, calloc, realloc, free, the aligned ones, new, delete
    long lock;       // lock, trylock, timedlock, unlock; rwlock, spin, cond and sem waits
};

// Any thread. Every thread's calls count while it is on, so other threads
// must be quiet; it can be switched per call, as around each process call.
void setCounting(bool on);
// Counts the calling thread's calls alone while on, whatever other threads
// do: for code that runs on a thread of somebody else's, as a JACK callback.
void setCountingOnThisThread(bool on);

void resetCounts();
CountedCalls counts();

// Zeroes the counters and runs `body`, which switches counting on where it
// wants calls counted; returns what was counted.
template <typename Body>
CountedCalls countCalls(Body body) {
    resetCounts();
    body();
    return counts();
}

// Counts every call `body` makes.
template <typename Body>
CountedCalls countCallsThroughout(Body body) {
    return countCalls([&] {
        setCounting(true);
        body();
        setCounting(false);
    });
}

}  // namespace murmelix_test
