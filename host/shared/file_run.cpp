// One audio file through the module into another: the run that `process` and a batch share.
#include "host/shared/file_run.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/signal_store.h"
#include "analysis/stoi.h"
#include "host/ranges/range_spans.h"
#include "host/shared/host_error.h"
#include "host/shared/input_file.h"
#include "host/shared/integer_samples.h"
#include "host/shared/intelligibility.h"
#include "host/shared/interruption.h"
#include "host/shared/output_format.h"
#include "host/shared/setting_warnings.h"
#include "host/shared/verified_output.h"
#include "instance/block_helpers.h"
#include "instance/seeded_start.h"

namespace host {

namespace {

namespace instance = murmelix::instance;
using murmelix::analysis::SignalStore;

// Frames read and written at a time, about as many as a file system's pages take.
constexpr int kPieceFrames = 8192;

void setParameters(const instance::ParamValues& values, const instance::Instance& module,
                   FileRunListener& listener) {
    for (const std::string& warning : applySettings(values, module)) listener.warning(warning);
}

// Mono input is processed as stereo with both channels equal.
void duplicateMono(const float* mono, float* stereo, long long frames) {
    for (long long frame = 0; frame < frames; ++frame) {
        const float sample = mono[frame];
        stereo[2 * frame] = sample;
        stereo[2 * frame + 1] = sample;
    }
}

// IN, opened, and what its header says of its length.
struct OpenedInput {
    SndfileHandle file;
    SF_INFO info{};
    long long frames = 0;      // 0 when the input does not say
    bool exactLength = false;  // whether `frames` is a promise, not an estimate
};

OpenedInput openRunInput(const std::string& inputPath) {
    OpenedInput input;
    input.file = openInput(inputPath, input.info);
    // Some formats only estimate their length, and through a pipe a header may
    // give none; the frame count check is for the others.
    const bool lengthKnown = inputHasCheckableLength(inputPath);
    input.exactLength = lengthKnown && (input.info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    input.frames = lengthKnown && input.info.frames > 0 && input.info.frames != SF_COUNT_MAX
                       ? input.info.frames
                       : 0;
    return input;
}

// OUT's length where IN's header promises IN's, else 0: an estimated length
// does not choose the container, refuses nothing and plans no range's end.
long long promisedOutputFrames(const OpenedInput& input, long long tailFrames) {
    return input.exactLength && input.frames > 0 ? input.frames + tailFrames : 0;
}

// OUT's format, and the refusal of one that cannot hold the whole output.
OutputFormat chooseRunFormat(const std::string& outputPath, const OpenedInput& input,
                             long long expectedFrames, bool floatOutput,
                             FileRunListener& listener) {
    std::string note;
    const OutputFormat format =
        chooseOutputFormat(outputPath, majorFormatForPath(outputPath), input.info.format,
                           floatOutput, expectedFrames, note);
    if (!note.empty()) listener.note(note);
    checkWritableAt(outputPath, format, input.info.samplerate);
    checkOutputFits(outputPath, format, expectedFrames);
    return format;
}

// The module's side of a run: pieces of input through it into OUT, with the
// figures of what was written and, for --assess, both sides resampled as
// they go by, each on a thread of its own while the module runs here. With
// ranges, OUT is spliced from each piece of IN and its scramble.
class PieceWriter {
public:
    PieceWriter(const Arguments& arguments, const instance::Instance& module,
                VerifiedOutput& output, bool floatOutput, int sampleRateHz,
                const std::optional<RangeSelection>& ranges, long long knownFrames,
                FileRunListener& listener)
        : module_(module),
          output_(output),
          listener_(listener),
          blockFrames_(arguments.blockFrames),
          // Files are read and written in pieces of several blocks, whatever
          // the block: a small block costs no more system calls then. The
          // module's output is the same for any split into blocks.
          pieceFrames_(std::max(blockFrames_, (kPieceFrames / blockFrames_) * blockFrames_)),
          piece_(static_cast<size_t>(pieceFrames_) * 2) {
        result_.floatOutput = floatOutput;
        result_.figures.sampleRateHz = sampleRateHz;
        if (ranges) {
            ranges_.emplace(planFileRanges(*ranges, sampleRateHz, knownFrames));
            inputPiece_.resize(piece_.size());
        }
        if (arguments.assess) {
            const EndingSignalsBlocked onlyThisThreadIsInterrupted;
            assessment_.emplace(sampleRateHz);
        }
    }

    // Every frame of IN; a failure for one that cannot be read, or for a
    // file shorter than its header promised.
    void writeInput(OpenedInput& input, const std::string& inputPath,
                    const std::string& outputPath) {
        const int channels = input.info.channels;
        // Stereo input is read straight into the piece the module rewrites.
        std::vector<float> monoBuffer(channels == 1 ? static_cast<size_t>(pieceFrames_) : 0);
        float* const readTarget = channels == 1 ? monoBuffer.data() : piece_.data();
        long long framesRead = 0;
        for (;;) {
            stopIfInterrupted(outputPath);
            const sf_count_t frames = sf_readf_float(input.file.get(), readTarget, pieceFrames_);
            if (sf_error(input.file.get()) != SF_ERR_NO_ERROR)
                throw failure(inputPath + ": cannot read: " + libsndfileMessage(input.file.get()));
            if (frames <= 0) break;
            framesRead += frames;
            if (assessment_) assessment_->pushInput(readTarget, frames, channels);
            if (channels == 1) duplicateMono(monoBuffer.data(), piece_.data(), frames);
            writePiece(static_cast<int>(frames));
        }
        if (input.exactLength && input.frames > 0 && framesRead < input.frames)
            throw failure(inputPath + ": the file is truncated (" + std::to_string(framesRead) +
                          " of " + std::to_string(input.frames) + " frames readable)");
    }

    // `frames` frames of silence after IN, so that grains ring out.
    void writeTail(long long frames, const std::string& outputPath) {
        for (long long remaining = frames; remaining > 0;) {
            stopIfInterrupted(outputPath);
            const int count = static_cast<int>(std::min<long long>(remaining, pieceFrames_));
            std::fill(piece_.begin(), piece_.begin() + 2 * count, 0.0f);
            if (assessment_) assessment_->pushInput(piece_.data(), count, 2);
            writePiece(count);
            remaining -= count;
        }
    }

    // Starts STOI of what was written against IN, when asked for: the
    // measurement runs while OUT is finished and flushed to disk, which mostly
    // waits for the disk. Whatever stops it is kept for assessmentWarnings().
    std::future<void> startAssessment() {
        if (!assessment_) return {};
        const EndingSignalsBlocked onlyThisThreadIsInterrupted;
        auto measure = [this] {
            if (!ranges_) {
                result_.figures.assessment =
                    assessment_->measure(assessmentError_, inputNonFinite_);
                return;
            }
            // The ranges of both, each laid end to end: what was scrambled.
            const auto spans = [this](const SignalStore& signal) {
                SignalStore laidOut;
                std::vector<float> piece;
                for (const ranges::SampleSpan& span : ranges::rangeSpans(
                         signal.length(), murmelix::analysis::kStoiRateHz, ranges_->frames,
                         static_cast<int>(result_.figures.sampleRateHz))) {
                    piece.resize(static_cast<size_t>(span.end - span.begin));
                    signal.read(span.begin, piece.size(), piece.data());
                    laidOut.append(piece.data(), piece.size());
                }
                return laidOut;
            };
            const std::string score =
                assessment_->measure(assessmentError_, inputNonFinite_, spans);
            if (!score.empty()) result_.figures.assessment = "over the ranges: " + score;
        };
        try {
            return std::async(std::launch::async, measure);
        } catch (const std::system_error&) {
            return std::async(std::launch::deferred, measure);  // after OUT, by get()
        }
    }

    // Once the measurement has ended: why it could not be made, and the
    // non-finite samples of IN it counted as silence.
    void warnAboutAssessment(const std::string& inputPath, const std::string& outputPath) {
        if (!assessmentError_.empty())
            listener_.warning("--assess: cannot measure " + outputPath + " against " + inputPath +
                              ": " + assessmentError_);
        if (inputNonFinite_ > 0)
            listener_.warning("--assess: " + inputPath + ": " + std::to_string(inputNonFinite_) +
                              " non-finite input sample" + (inputNonFinite_ == 1 ? "" : "s") +
                              ", measured as silence");
    }

    // The summary's figures of the ranges, and the warning for those that
    // lay past the end, once every frame is written.
    void finishRanges(const RangeSelection& selection, const std::string& inputPath) {
        if (!ranges_) return;
        RunFigures& figures = result_.figures;
        const int rate = static_cast<int>(figures.sampleRateHz);
        const std::string past =
            pastTheEndWarning(selection, rate, figures.framesWritten, inputPath);
        if (!past.empty()) listener_.warning(past);
        figures.rangesScrambled = ranges_->splicer.rangesReached();
        figures.secondsScrambled =
            static_cast<double>(ranges_->splicer.framesScrambled()) / figures.sampleRateHz;
        figures.scrambled = describeScrambled(figures.rangesScrambled, figures.secondsScrambled);
    }

    FileRunResult& result() { return result_; }

private:
    // The piece's first `frames` frames through the module into OUT.
    void writePiece(int frames) {
        if (ranges_) std::copy(piece_.begin(), piece_.begin() + 2 * frames, inputPiece_.begin());
        instance::processInBlocks(module_, piece_.data(), static_cast<size_t>(frames),
                                  blockFrames_);
        if (ranges_) ranges_->splicer.splice(inputPiece_.data(), piece_.data(), frames, 2);
        RunFigures& figures = result_.figures;
        measureAndCondition(piece_.data(), 2 * frames, result_.floatOutput, figures.peak,
                            figures.nonFiniteSamples);
        if (assessment_) assessment_->pushOutput(piece_.data(), frames);
        output_.write(piece_.data(), frames);
        figures.framesWritten += frames;
        listener_.progressed(figures.framesWritten);
    }

    const instance::Instance& module_;
    VerifiedOutput& output_;
    FileRunListener& listener_;
    const int blockFrames_;
    const int pieceFrames_;
    std::vector<float> piece_;  // interleaved stereo, rewritten by the module
    std::optional<FileRanges> ranges_;
    std::vector<float> inputPiece_;  // with ranges, IN's piece as the module got it
    std::optional<RunAssessment> assessment_;
    std::string assessmentError_;
    long long inputNonFinite_ = 0;
    FileRunResult result_;
};

}  // namespace

void checkOutputFormat(const std::string& outputPath, const SF_INFO& input, bool floatOutput) {
    std::string note;
    const OutputFormat format = chooseOutputFormat(outputPath, majorFormatForPath(outputPath),
                                                   input.format, floatOutput, 0, note);
    checkWritableAt(outputPath, format, input.samplerate);
}

void checkOutputTarget(const std::string& inputPath, const std::string& outputPath) {
    majorFormatForPath(outputPath);
    struct stat output;
    if (stat(outputPath.c_str(), &output) != 0) return;
    if (S_ISDIR(output.st_mode)) throw usageError(outputPath + ": is a folder, not an output file");
    struct stat input;
    if (statInput(inputPath, input) && input.st_dev == output.st_dev &&
        input.st_ino == output.st_ino)
        throw usageError(outputPath + ": is the same file as the input " + inputPath +
                         "; refusing to overwrite it");
}

FileRunResult runFile(const std::string& inputPath, const std::string& outputPath,
                      const Arguments& arguments, const instance::ParamValues& values,
                      const std::optional<RangeSelection>& ranges, const instance::Instance& module,
                      FileRunListener& listener, WrittenNote written) {
    const auto started = std::chrono::steady_clock::now();
    OpenedInput input = openRunInput(inputPath);
    const int rate = input.info.samplerate;
    const long long tailFrames = std::llround(arguments.tailSeconds * rate);
    const long long promisedFrames = promisedOutputFrames(input, tailFrames);
    const OutputFormat format =
        chooseRunFormat(outputPath, input, promisedFrames, arguments.floatOutput, listener);
    module.init(static_cast<double>(rate));
    setParameters(values, module, listener);
    if (arguments.seed) instance::warmUpForSeed(module, rate, *arguments.seed);

    PendingOutput pending(outputPath, written);
    stopIfInterrupted(outputPath);
    VerifiedOutput output(pending.fd(), outputPath, format, rate);
    listener.started(input.frames > 0 ? input.frames + tailFrames : 0, rate);
    // A length given ahead lets a range that runs past the end stay
    // scrambled to the last frame; in a stream, it fades back at its own end.
    PieceWriter writer(arguments, module, output, isFloatFormat(format.format), rate, ranges,
                       promisedFrames > 0 ? promisedFrames : -1, listener);
    try {
        writer.writeInput(input, inputPath, outputPath);
        writer.writeTail(tailFrames, outputPath);
    } catch (...) {
        listener.stopped();
        throw;
    }
    listener.stopped();
    if (ranges) writer.finishRanges(*ranges, inputPath);

    // OUT is written whatever the measurement says; one that cannot be made,
    // for any reason, is a warning.
    std::future<void> assessment = writer.startAssessment();
    output.finish();
    stopIfInterrupted(outputPath);
    pending.commit();

    writer.result().figures.elapsed = std::chrono::steady_clock::now() - started;
    if (assessment.valid()) {
        assessment.get();
        writer.warnAboutAssessment(inputPath, outputPath);
    }
    return writer.result();
}

}  // namespace host
