// A MonoDownsampler on a thread of its own, so that the loop that feeds it only sums to mono.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/downsampler.h"

namespace murmelix::analysis {

// Takes interleaved blocks as MonoDownsampler does and gives the same 10 kHz
// signal, bit for bit: the blocks' mono sums are gathered into chunks and
// resampled in the order they came, on a thread started by the constructor.
// push() waits only when the thread is several chunks behind. Any one thread
// may feed it; its errors are thrown by finish(). AnalysisError from the
// constructor when the thread cannot start.
class BackgroundDownsampler {
public:
    explicit BackgroundDownsampler(double inputRateHz);
    ~BackgroundDownsampler();
    BackgroundDownsampler(const BackgroundDownsampler&) = delete;
    BackgroundDownsampler& operator=(const BackgroundDownsampler&) = delete;

    void push(const float* interleaved, long long frames, int channels);
    // Waits for the thread to resample everything pushed, then flushes.
    SignalStore& finish();

private:
    struct Chunk {
        std::unique_ptr<float[]> mono;  // room for a whole chunk
        size_t frames = 0;
    };

    void handOver();
    void resampleChunks();
    void stopThread();

    MonoDownsampler downsampler_;
    Chunk filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> queue_;
    // The storage of resampled chunks, to be filled again.
    std::vector<std::unique_ptr<float[]>> spare_;
    long long nonFiniteSamples_ = 0;
    bool closed_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace murmelix::analysis
