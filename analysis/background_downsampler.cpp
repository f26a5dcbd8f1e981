// Chunks handed from the feeding thread to the resampling thread.
#include "analysis/background_downsampler.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "analysis/analysis_error.h"

namespace murmelix::analysis {

namespace {

// Frames gathered before a chunk is handed over (few handovers, each of which
// wakes the thread), and how many chunks may wait: about 4 MiB of mono
// samples at most, whatever the file's length.
constexpr size_t kChunkFrames = 131072;
constexpr size_t kWaitingChunks = 8;

}  // namespace

// The thread starts in the body, once every member is constructed, because resampleChunks() uses
// the mutex, queue and flags at once.
BackgroundDownsampler::BackgroundDownsampler(double inputRateHz) : downsampler_(inputRateHz) {
    try {
        thread_ = std::thread([this] { resampleChunks(); });
    } catch (const std::system_error& error) {
        throw AnalysisError(std::string("cannot start the resampling thread: ") + error.what());
    }
}

// Without finish(), chunks already queued are still resampled before the join, but a partly filled
// one is dropped. Destroying a joinable std::thread would end the program.
BackgroundDownsampler::~BackgroundDownsampler() { stopThread(); }

void BackgroundDownsampler::push(const float* interleaved, long long frames, int channels) {
    if (!thread_.joinable()) throw AnalysisError("the downsampler has been finished already");
    if (channels < 1) throw AnalysisError("cannot downsample a signal without channels");
    while (frames > 0) {
        if (filling_.mono == nullptr) filling_.mono = std::make_unique<float[]>(kChunkFrames);
        // A block may straddle chunks: with 131000 frames gathered and 200 arriving, 72 complete
        // this chunk and 128 start the next.
        const size_t taken = std::min(kChunkFrames - filling_.frames, static_cast<size_t>(frames));
        nonFiniteSamples_ += MonoDownsampler::sumToMono(interleaved, taken, channels,
                                                        filling_.mono.get() + filling_.frames);
        filling_.frames += taken;
        if (filling_.frames == kChunkFrames) handOver();
        interleaved += taken * static_cast<size_t>(channels);
        frames -= static_cast<long long>(taken);
    }
}

void BackgroundDownsampler::handOver() {
    if (filling_.frames == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // A failure also ends the wait, so the feeder is not held up by a resampler that has given up.
    changed_.wait(lock, [this] { return queue_.size() < kWaitingChunks || error_ != nullptr; });
    queue_.push_back(std::move(filling_));
    filling_ = Chunk{};
    // With no spare, mono stays null and push() allocates it later, outside the lock.
    if (!spare_.empty()) {
        filling_.mono = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
}

void BackgroundDownsampler::resampleChunks() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || closed_; });
        // Empty here implies closed_, so everything queued before closing is taken first.
        if (queue_.empty()) return;
        Chunk chunk = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        changed_.notify_all();
        // Readable without the lock, as only this thread writes error_.
        if (error_ != nullptr) continue;  // drained unread after a failure
        try {
            downsampler_.push(chunk.mono.get(), static_cast<long long>(chunk.frames), 1);
        } catch (...) {
            lock.lock();
            error_ = std::current_exception();
            lock.unlock();
            changed_.notify_all();
            continue;
        }
        // spare_ is shared with handOver(); the lock is released at the end of the iteration.
        lock.lock();
        spare_.push_back(std::move(chunk.mono));
    }
}

void BackgroundDownsampler::stopThread() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// The partial last chunk must be queued before closing. After the join, error_ and downsampler_
// can be read without the lock. A repeated call finds nothing to hand over or join.
SignalStore& BackgroundDownsampler::finish() {
    handOver();
    stopThread();
    if (error_ != nullptr) std::rethrow_exception(error_);
    SignalStore& signal = downsampler_.finish();
    // downsampler_ saw only sums with non-finite samples already zeroed, so the count comes from
    // push().
    signal.nonFiniteSamples = nonFiniteSamples_;
    return signal;
}

}  // namespace murmelix::analysis
