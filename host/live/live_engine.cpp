// What runs in the JACK process callback.
#include "host/live/live_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace host::live {

namespace {

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// `peak` raised to the magnitude of `sample`, when that is finite.
float peakWith(float peak, float sample) {
    const float magnitude = std::fabs(sample);
    return magnitude > peak && std::isfinite(magnitude) ? magnitude : peak;
}

// What goes to a playback port: a NaN or an infinity from a broken input would
// reach the speakers as a full-scale click, so they leave as silence. The
// recording keeps the module's bits.
float playable(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

}  // namespace

LiveEngine::LiveEngine(const murmelix::instance::Instance& module, long long durationFrames,
                       FrameRing* outputRecording, FrameRing* inputRecording)
    : module_(module),
      durationFrames_(durationFrames),
      outputRecording_(outputRecording),
      inputRecording_(inputRecording) {}

void LiveEngine::setMaxPeriod(size_t frames) {
    maxChunk_ = std::max<size_t>(frames, 1);
    scratch_.assign(2 * maxChunk_, 0.0f);
}

void LiveEngine::pause() {
    for (;;) {
        int expected = kIdle;
        if (state_.compare_exchange_strong(expected, kPaused, std::memory_order_acquire)) return;
        // A period is running; it ends within one period's time.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void LiveEngine::resume() { state_.store(kIdle, std::memory_order_release); }

void LiveEngine::stop(EngineStop reason) {
    EngineStop running = EngineStop::kRunning;
    stop_.compare_exchange_strong(running, reason, std::memory_order_release);
}

void LiveEngine::process(size_t frames, const float* inLeft, const float* inRight, float* outLeft,
                         float* outRight) {
    int expected = kIdle;
    const bool mine =
        state_.compare_exchange_strong(expected, kProcessing, std::memory_order_acquire);
    size_t done = 0;
    if (mine && stop_.load(std::memory_order_relaxed) == EngineStop::kRunning) {
        applyPendingSettings();
        size_t wanted = frames;
        if (durationFrames_ > 0) {
            const long long left = durationFrames_ - framesDone_.load(std::memory_order_relaxed);
            wanted = static_cast<size_t>(std::min<long long>(left, static_cast<long long>(frames)));
        }
        const bool recording = outputRecording_ != nullptr || inputRecording_ != nullptr;
        if (recording && ((outputRecording_ && outputRecording_->writableFrames() < wanted) ||
                          (inputRecording_ && inputRecording_->writableFrames() < wanted))) {
            // Both recordings end at the same frame, complete up to there.
            stop_.store(EngineStop::kRecordingOverrun, std::memory_order_release);
            wanted = 0;
        }
        while (done < wanted) {
            const size_t chunk = std::min(wanted - done, maxChunk_);
            processChunk(done, chunk, inLeft, inRight, outLeft, outRight);
            done += chunk;
        }
        const long long total =
            framesDone_.load(std::memory_order_relaxed) + static_cast<long long>(done);
        framesDone_.store(total, std::memory_order_release);
        if (durationFrames_ > 0 && total >= durationFrames_)
            stop_.store(EngineStop::kDurationReached, std::memory_order_release);
    }
    std::fill(outLeft + done, outLeft + frames, 0.0f);
    std::fill(outRight + done, outRight + frames, 0.0f);
    if (mine) state_.store(kIdle, std::memory_order_release);
}

void LiveEngine::applyPendingSettings() {
    const long long frame = framesDone_.load(std::memory_order_relaxed);
    if (noticePending_ && applied_.push(pendingNotice_)) noticePending_ = false;
    SettingBatch batch;
    // A notice that cannot be sent keeps the rest waiting, so that every
    // applied batch is reported with its frame.
    while (!noticePending_ && settings_.pop(batch)) {
        for (int index = 0; index < murmelix::kParamCount; ++index)
            if (batch.mask & (1u << index)) module_.setParam(index, batch.values[index]);
        const AppliedBatch notice{batch.id, frame};
        if (!applied_.push(notice)) {
            pendingNotice_ = notice;
            noticePending_ = true;
        }
    }
}

void LiveEngine::processChunk(size_t offset, size_t frames, const float* inLeft,
                              const float* inRight, float* outLeft, float* outRight) {
    // The meters are taken in the copies in and out, not in passes of their own.
    float* block = scratch_.data();
    float inputPeak = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        block[2 * i] = inLeft[offset + i];
        block[2 * i + 1] = inRight[offset + i];
        inputPeak = peakWith(peakWith(inputPeak, block[2 * i]), block[2 * i + 1]);
    }
    raisePeak(inputPeakBits_, inputPeak);
    if (inputRecording_) inputRecording_->push(block, frames);
    module_.process(block, static_cast<int>(frames));
    if (outputRecording_) outputRecording_->push(block, frames);
    float outputPeak = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        outLeft[offset + i] = playable(block[2 * i]);
        outRight[offset + i] = playable(block[2 * i + 1]);
        outputPeak = peakWith(peakWith(outputPeak, block[2 * i]), block[2 * i + 1]);
    }
    raisePeak(outputPeakBits_, outputPeak);
}

void LiveEngine::raisePeak(std::atomic<uint32_t>& bits, float peak) {
    // Non-negative floats order as their bit patterns do.
    const uint32_t wanted = bitsOf(peak);
    uint32_t current = bits.load(std::memory_order_relaxed);
    while (wanted > current &&
           !bits.compare_exchange_weak(current, wanted, std::memory_order_relaxed)) {
    }
}

float LiveEngine::takePeak(std::atomic<uint32_t>& bits) {
    return floatOf(bits.exchange(0, std::memory_order_relaxed));
}

}  // namespace host::live
