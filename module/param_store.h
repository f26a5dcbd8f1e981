// The parameter store: one lock-free atomic float per parameter, shared by
// the control threads and the audio thread.
#pragma once

#include <atomic>

#include "engine/block_settings.h"
#include "include/murmelix_params.h"

namespace murmelix {

// A reader on another thread must never see a torn value and never wait.
static_assert(std::atomic<float>::is_always_lock_free, "std::atomic<float> must be lock-free");

struct ParamStore {
    std::atomic<float> values[kParamCount];

    std::atomic<float>& operator[](int index) { return values[index]; }
};

// The list's defaults from load, before any code runs; never reset afterwards.
extern ParamStore gParams;

// Audio thread: one atomic load of every parameter, in index order, handed
// on as the plain values of one block.
EngineParams takeParamSnapshot();

}  // namespace murmelix
