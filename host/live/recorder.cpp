// Recording a live run through rings and a writer thread.
#include "host/live/recorder.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>

#include "host/shared/host_error.h"
#include "host/shared/integer_samples.h"
#include "host/shared/report.h"

namespace host::live {

namespace {

// What the writer takes from a ring at a time.
constexpr size_t kWriteFrames = 4096;
// How long the writer sleeps on empty rings: far below what the rings hold.
constexpr auto kWriterPoll = std::chrono::milliseconds(10);

}  // namespace

// The folder check and the size check can both throw, so they come before the PendingOutput is
// created.
Recording::Recording(const std::string& path, unsigned sampleRateHz, long long expectedFrames,
                     bool quiet)
    : path_(path) {
    struct stat existing;
    // A path that stat cannot find passes, since a new recording normally has no file yet.
    if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        throw usageError(path + ": is a folder, not a file to record to");
    std::string note;
    // JACK's samples are floats; a container that holds them keeps every bit.
    format_ = chooseOutputFormat(path, majorFormatForPath(path), SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                 false, expectedFrames, note);
    if (!note.empty()) printNote(quiet, note);
    checkOutputFits(path, format_, expectedFrames);
    floatSamples_ = isFloatFormat(format_.format);
    pending_ = std::make_unique<PendingOutput>(path);
    // Writes to the descriptor that pending_ holds, so pending_ has to be made first.
    output_ = std::make_unique<VerifiedOutput>(pending_->fd(), path, format_,
                                               static_cast<int>(sampleRateHz));
}

void Recording::write(float* interleaved, size_t frames) {
    // Converts in place and so overwrites the caller's buffer; the writer passes its own copy,
    // already popped from the ring.
    if (!floatSamples_)
        for (size_t i = 0; i < 2 * frames; ++i) interleaved[i] = forIntegerFile(interleaved[i]);
    output_->write(interleaved, static_cast<long long>(frames));
}

void Recording::finish() {
    // The commit comes last: if finishing the output throws, it is not reached.
    output_->finish();
    pending_->commitEvenIfInterrupted();
}

// A ring exists exactly when its recording does; the writer loop tests only the recording before
// it uses the ring.
Recorder::Recorder(const std::string& outputPath, const std::string& inputPath,
                   unsigned sampleRateHz, long long expectedFrames, size_t ringFrames, bool quiet) {
    if (!outputPath.empty()) {
        output_ = std::make_unique<Recording>(outputPath, sampleRateHz, expectedFrames, quiet);
        outputRing_ = std::make_unique<FrameRing>(ringFrames);
    }
    if (!inputPath.empty()) {
        input_ = std::make_unique<Recording>(inputPath, sampleRateHz, expectedFrames, quiet);
        inputRing_ = std::make_unique<FrameRing>(ringFrames);
    }
}

Recorder::~Recorder() {
    stopping_.store(true, std::memory_order_release);
    // Destroying a joinable std::thread would terminate the program. The recordings are not
    // committed on this path; only finish() does that.
    if (writer_.joinable()) writer_.join();
}

void Recorder::start() {
    if (recording()) writer_ = std::thread([this] { writeUntilStopped(); });
}

void Recorder::writeUntilStopped() {
    std::vector<float> buffer(2 * kWriteFrames);
    try {
        for (;;) {
            // Read before emptying the rings: after the stop, nothing new comes.
            const bool stopping = stopping_.load(std::memory_order_acquire);
            size_t written = 0;
            // Each pass takes at most 4096 frames per ring, so a long backlog in one cannot hold
            // up the other: 10000 waiting frames go as 4096, 4096 and 1808.
            for (auto [recording, ring] : {std::pair{output_.get(), outputRing_.get()},
                                           std::pair{input_.get(), inputRing_.get()}}) {
                if (!recording) continue;
                const size_t frames = ring->pop(buffer.data(), kWriteFrames);
                if (frames > 0) recording->write(buffer.data(), frames);
                written += frames;
            }
            if (written > 0) continue;
            // Reached only after a pass that found the rings empty, so frames queued before the
            // stop are still written.
            if (stopping) return;
            std::this_thread::sleep_for(kWriterPoll);
        }
    } catch (const std::exception& error) {
        // An exception leaving the thread would end the process. The text is stored before the
        // release store of failed_, which publishes it. With the writer gone the rings fill, and
        // the engine then stops with kRecordingOverrun.
        error_ = error.what();
        failed_.store(true, std::memory_order_release);
    }
}

void Recorder::finish() {
    stopping_.store(true, std::memory_order_release);
    // After the join no other thread uses the recordings or error_. A writer failure is thrown
    // before either file is committed.
    if (writer_.joinable()) writer_.join();
    if (failed()) throw failure(error_);
    if (output_) output_->finish();
    if (input_) input_->finish();
}

}  // namespace host::live
