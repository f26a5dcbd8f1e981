// What runs in the JACK process callback: settings changes, the module, the
// meters and the recording rings. Everything it touches is sized beforehand.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/live/frame_ring.h"
#include "host/live/spsc_queue.h"
#include "include/murmelix_params.h"
#include "instance/instance.h"

namespace host::live {

// The parameters that one control line sets, applied together at the start
// of one period.
struct SettingBatch {
    static_assert(murmelix::kParamCount <= 32, "the mask has a bit for each parameter");
    uint32_t id = 0;
    uint32_t mask = 0;  // bit i: values[i] is set
    std::array<float, murmelix::kParamCount> values{};
};

// A batch's first frame: the index, counted from the first frame the module
// processed, of the first frame processed with its values.
struct AppliedBatch {
    uint32_t id = 0;
    long long frame = 0;
};

// Why the engine stopped calling the module; the run ends on anything but kRunning.
enum class EngineStop : int {
    kRunning = 0,
    kDurationReached,
    kRecordingOverrun,  // a recording ring was full: the writer fell behind
    kRateChanged,       // the server's rate changed under a recording
    kEnded,             // the control thread ended the run
};

class LiveEngine {
public:
    // `durationFrames` 0: no end. Either ring may be null (no recording).
    LiveEngine(const murmelix::instance::Instance& module, long long durationFrames,
               FrameRing* outputRecording, FrameRing* inputRecording);

    // Not concurrently with process(): before activation, or between pause()
    // and resume(). Frames beyond it per module call are split into calls.
    void setMaxPeriod(size_t frames);

    // A non-audio thread: waits until no period is running and keeps the next
    // ones from touching the module (they output silence), until resume().
    void pause();
    void resume();
    // Any thread: the periods that start from now on leave the module and
    // the recordings alone (one running now completes). Keeps an earlier reason.
    void stop(EngineStop reason);

    // Control thread. False when too many batches are pending.
    bool sendSettings(const SettingBatch& batch) { return settings_.push(batch); }
    bool takeApplied(AppliedBatch& applied) { return applied_.pop(applied); }

    // Audio thread, real-time safe.
    void process(size_t frames, const float* inLeft, const float* inRight, float* outLeft,
                 float* outRight);

    // Any thread.
    long long framesProcessed() const { return framesDone_.load(std::memory_order_acquire); }
    EngineStop stopReason() const { return stop_.load(std::memory_order_acquire); }
    // The largest magnitudes since the last call.
    float takeInputPeak() { return takePeak(inputPeakBits_); }
    float takeOutputPeak() { return takePeak(outputPeakBits_); }

private:
    enum State : int { kIdle, kProcessing, kPaused };

    void applyPendingSettings();
    void processChunk(size_t offset, size_t frames, const float* inLeft, const float* inRight,
                      float* outLeft, float* outRight);
    static void raisePeak(std::atomic<uint32_t>& bits, float peak);
    static float takePeak(std::atomic<uint32_t>& bits);

    const murmelix::instance::Instance& module_;
    const long long durationFrames_;
    FrameRing* const outputRecording_;
    FrameRing* const inputRecording_;
    std::vector<float> scratch_;  // interleaved stereo, one module call
    size_t maxChunk_ = 0;

    SpscQueue<SettingBatch, 64> settings_;
    SpscQueue<AppliedBatch, 64> applied_;
    // A batch whose notice did not fit yet; sent before any other.
    bool noticePending_ = false;
    AppliedBatch pendingNotice_;

    std::atomic<int> state_{kIdle};
    std::atomic<EngineStop> stop_{EngineStop::kRunning};
    std::atomic<long long> framesDone_{0};
    std::atomic<uint32_t> inputPeakBits_{0};
    std::atomic<uint32_t> outputPeakBits_{0};

    static_assert(std::atomic<int>::is_always_lock_free);
    static_assert(std::atomic<EngineStop>::is_always_lock_free);
    static_assert(std::atomic<long long>::is_always_lock_free);
    static_assert(std::atomic<uint32_t>::is_always_lock_free);
};

}  // namespace host::live
