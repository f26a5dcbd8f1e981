// Chunks handed from the feeding thread to the resampling thread.
#include "analysis/background_downsampler.h"

#include <algorithm>
#include <utility>

#include "analysis/analysis_error.h"

namespace murmelix::analysis {

namespace {

// Frames gathered before a chunk is handed over, and how many chunks may
// wait: a few seconds of audio at most, whatever the file's length.
constexpr size_t kChunkFrames = 32768;
constexpr size_t kWaitingChunks = 8;

}  // namespace

BackgroundDownsampler::BackgroundDownsampler(double inputRateHz)
    : downsampler_(inputRateHz), thread_([this] { resampleChunks(); }) {}

BackgroundDownsampler::~BackgroundDownsampler() { stopThread(); }

void BackgroundDownsampler::push(const float* interleaved, long long frames, int channels) {
    if (!thread_.joinable()) throw AnalysisError("the downsampler has been finished already");
    if (channels < 1) throw AnalysisError("cannot downsample a signal without channels");
    if (frames <= 0) return;
    if (filling_.channels != channels) {
        handOver();
        filling_.channels = channels;
    }
    if (filling_.samples.capacity() == 0) filling_.samples.reserve(kChunkFrames * channels);
    filling_.samples.insert(filling_.samples.end(), interleaved, interleaved + frames * channels);
    if (filling_.samples.size() >= kChunkFrames * static_cast<size_t>(channels)) handOver();
}

void BackgroundDownsampler::handOver() {
    if (filling_.samples.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kWaitingChunks || error_ != nullptr; });
    queue_.push_back(std::move(filling_));
    filling_ = Chunk{};
    if (!spare_.empty()) {
        filling_.samples = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
}

void BackgroundDownsampler::resampleChunks() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || closed_; });
        if (queue_.empty()) return;
        Chunk chunk = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        changed_.notify_all();
        if (error_ != nullptr) continue;  // drained unread after a failure
        try {
            const long long frames = static_cast<long long>(chunk.samples.size()) / chunk.channels;
            downsampler_.push(chunk.samples.data(), frames, chunk.channels);
        } catch (...) {
            lock.lock();
            error_ = std::current_exception();
            lock.unlock();
            changed_.notify_all();
            continue;
        }
        chunk.samples.clear();
        lock.lock();
        spare_.push_back(std::move(chunk.samples));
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

const std::vector<float>& BackgroundDownsampler::finish() {
    handOver();
    stopThread();
    if (error_ != nullptr) std::rethrow_exception(error_);
    return downsampler_.finish();
}

}  // namespace murmelix::analysis
