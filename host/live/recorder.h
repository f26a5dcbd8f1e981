// Recording a live run: the audio thread fills rings, a writer thread empties
// them into files that appear only when complete.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/live/frame_ring.h"
#include "host/shared/output_format.h"
#include "host/shared/safe_output.h"
#include "host/shared/verified_output.h"

namespace host::live {

// One stereo file, written through a temporary file beside it.
class Recording {
public:
    // `expectedFrames` 0: unknown. Throws a usage error for a file that
    // cannot be written in its format, before anything is created.
    Recording(const std::string& path, unsigned sampleRateHz, long long expectedFrames, bool quiet);
    const std::string& path() const { return path_; }
    void write(float* interleaved, size_t frames);
    // Proves the file and renames it into place, also after a signal.
    void finish();

private:
    std::string path_;
    OutputFormat format_;
    bool floatSamples_;
    std::unique_ptr<PendingOutput> pending_;
    std::unique_ptr<VerifiedOutput> output_;
};

class Recorder {
public:
    // Either path may be empty. The rings hold `ringFrames` frames each.
    Recorder(const std::string& outputPath, const std::string& inputPath, unsigned sampleRateHz,
             long long expectedFrames, size_t ringFrames, bool quiet);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    FrameRing* outputRing() { return output_ ? outputRing_.get() : nullptr; }
    FrameRing* inputRing() { return input_ ? inputRing_.get() : nullptr; }
    bool recording() const { return output_ || input_; }

    void start();
    // The writer thread stopped on an error (it says which).
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // Once nothing is pushed any more: writes what the rings still hold,
    // finishes the files and puts them in place. Throws the writer's error.
    void finish();

private:
    void writeUntilStopped();

    std::unique_ptr<Recording> output_;
    std::unique_ptr<Recording> input_;
    std::unique_ptr<FrameRing> outputRing_;
    std::unique_ptr<FrameRing> inputRing_;
    std::thread writer_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::string error_;  // written by the writer before failed_
};

}  // namespace host::live
