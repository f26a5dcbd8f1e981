// The lock around libsndfile's opens, whose error is one process-wide value.
#pragma once

#include <mutex>

namespace host {

// A failed sf_open leaves its error where every thread reads it
// (sf_error(nullptr)); held from the open until that error is read, it keeps
// each of a batch's workers to its own.
inline std::mutex& sndfileOpenLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace host
