// `murmelix process`: one audio file through the module into another.
#include "host/file_processor.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "host/host_error.h"
#include "host/input_file.h"
#include "host/integer_samples.h"
#include "host/intelligibility.h"
#include "host/output_format.h"
#include "host/report.h"
#include "host/safe_output.h"
#include "host/setting_warnings.h"
#include "host/verified_output.h"

namespace host {

namespace {

// Frames read and written at a time, about as many as a file system's pages take.
constexpr int kPieceFrames = 8192;

void setParameters(const murmelix::instance::ParamValues& values,
                   const murmelix::instance::Instance& module, FileRunListener& listener) {
    for (const std::string& warning : settingWarnings(values, module)) listener.warning(warning);
    for (int index = 0; index < murmelix::kParamCount; ++index)
        if (values[index]) module.setParam(index, *values[index]);
}

// Mono input is processed as stereo with both channels equal.
void duplicateMono(const float* mono, float* stereo, long long frames) {
    for (long long frame = 0; frame < frames; ++frame) {
        const float sample = mono[frame];
        stereo[2 * frame] = sample;
        stereo[2 * frame + 1] = sample;
    }
}

struct Sizes {
    long long inputFrames;  // 0 when the input does not say
    long long tailFrames;
};

// The one-file form's listener: everything at once, on standard error.
class TerminalListener : public FileRunListener {
public:
    explicit TerminalListener(bool quiet) : quiet_(quiet) {}
    void note(const std::string& message) override { printNote(quiet_, message); }
    void warning(const std::string& message) override { printWarning(quiet_, message); }
    void started(long long expectedFrames, int) override {
        bar_ = startProgressBar(quiet_, expectedFrames);
    }
    void progressed(long long framesWritten) override { updateProgressBar(bar_, framesWritten); }
    void stopped() override { clearProgressBar(bar_); }

private:
    bool quiet_;
    ProgressBar bar_;
};

// The module's use ends with qulm_mod_shutdown, however the run ends.
struct ShutdownAtEnd {
    const murmelix::instance::Instance& module;
    ~ShutdownAtEnd() { module.shutdown(); }
};

}  // namespace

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
                      const Arguments& arguments, const murmelix::instance::ParamValues& values,
                      const murmelix::instance::Instance& module, FileRunListener& listener,
                      WrittenNote written) {
    const auto started = std::chrono::steady_clock::now();

    SF_INFO inputInfo;
    SndfileHandle input = openInput(inputPath, inputInfo);
    // Some formats only estimate their length, and through a pipe a header may
    // give none; the frame count check below is for the others.
    const bool lengthKnown = inputHasCheckableLength(inputPath);
    const bool exactLength =
        lengthKnown && (inputInfo.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    const Sizes sizes{lengthKnown && inputInfo.frames > 0 && inputInfo.frames != SF_COUNT_MAX
                          ? inputInfo.frames
                          : 0,
                      std::llround(arguments.tailSeconds * inputInfo.samplerate)};
    // An estimated length does not choose the container, and refuses nothing.
    const long long expectedFrames =
        exactLength && sizes.inputFrames > 0 ? sizes.inputFrames + sizes.tailFrames : 0;
    std::string note;
    const OutputFormat outputFormat =
        chooseOutputFormat(outputPath, majorFormatForPath(outputPath), inputInfo.format,
                           arguments.floatOutput, expectedFrames, note);
    if (!note.empty()) listener.note(note);
    const bool floatOutput = isFloatFormat(outputFormat.format);
    checkOutputFits(outputPath, outputFormat, expectedFrames);

    module.init(static_cast<double>(inputInfo.samplerate));
    setParameters(values, module, listener);

    installInterruptHandlers();
    PendingOutput pending(outputPath, written);
    stopIfInterrupted(outputPath);
    VerifiedOutput output(pending.fd(), outputPath, outputFormat, inputInfo.samplerate);
    listener.started(sizes.inputFrames > 0 ? sizes.inputFrames + sizes.tailFrames : 0,
                     inputInfo.samplerate);

    // What --assess measures: the input and what OUT holds, as they go by,
    // each resampled on a thread of its own while the module runs here.
    std::optional<RunAssessment> assessment;
    if (arguments.assess) {
        const EndingSignalsBlocked onlyThisThreadIsInterrupted;
        assessment.emplace(inputInfo.samplerate);
    }

    const int blockFrames = arguments.blockFrames;
    // Files are read and written in pieces of several blocks, whatever the
    // block: a small block costs no more system calls then. The module's
    // output is the same for any split into blocks.
    const int pieceFrames = std::max(blockFrames, (kPieceFrames / blockFrames) * blockFrames);
    const auto processPiece = [&](float* samples, int frames) {
        for (int done = 0; done < frames; done += blockFrames)
            module.process(samples + 2 * done, std::min(blockFrames, frames - done));
    };
    const int channels = inputInfo.channels;
    // Stereo input is read straight into the piece the module rewrites.
    std::vector<float> monoBuffer(channels == 1 ? static_cast<size_t>(pieceFrames) : 0);
    std::vector<float> piece(static_cast<size_t>(pieceFrames) * 2);
    float* const readTarget = channels == 1 ? monoBuffer.data() : piece.data();
    FileRunResult result;
    RunFigures& figures = result.figures;
    result.floatOutput = floatOutput;
    figures.sampleRateHz = inputInfo.samplerate;
    long long framesRead = 0;

    try {
        for (;;) {
            stopIfInterrupted(outputPath);
            sf_count_t frames = sf_readf_float(input.get(), readTarget, pieceFrames);
            if (sf_error(input.get()) != SF_ERR_NO_ERROR)
                throw failure(inputPath + ": cannot read: " + libsndfileMessage(input.get()));
            if (frames <= 0) break;
            framesRead += frames;
            if (assessment) assessment->pushInput(readTarget, frames, channels);
            if (channels == 1) duplicateMono(monoBuffer.data(), piece.data(), frames);
            processPiece(piece.data(), static_cast<int>(frames));
            measureAndCondition(piece.data(), static_cast<int>(2 * frames), floatOutput,
                                figures.peak, figures.nonFiniteSamples);
            if (assessment) assessment->pushOutput(piece.data(), frames);
            output.write(piece.data(), frames);
            figures.framesWritten += frames;
            listener.progressed(figures.framesWritten);
        }
        if (exactLength && sizes.inputFrames > 0 && framesRead < sizes.inputFrames)
            throw failure(inputPath + ": the file is truncated (" + std::to_string(framesRead) +
                          " of " + std::to_string(sizes.inputFrames) + " frames readable)");

        for (long long remaining = sizes.tailFrames; remaining > 0;) {
            stopIfInterrupted(outputPath);
            const int frames = static_cast<int>(std::min<long long>(remaining, pieceFrames));
            std::fill(piece.begin(), piece.begin() + 2 * frames, 0.0f);
            if (assessment) assessment->pushInput(piece.data(), frames, 2);
            processPiece(piece.data(), frames);
            measureAndCondition(piece.data(), static_cast<int>(2 * frames), floatOutput,
                                figures.peak, figures.nonFiniteSamples);
            if (assessment) assessment->pushOutput(piece.data(), frames);
            output.write(piece.data(), frames);
            figures.framesWritten += frames;
            remaining -= frames;
            listener.progressed(figures.framesWritten);
        }
    } catch (...) {
        listener.stopped();
        throw;
    }
    listener.stopped();

    // STOI is measured while OUT is finished and flushed to disk, which
    // mostly waits for the disk. OUT is written whatever the measurement
    // says; one that cannot be made, for any reason, is a warning.
    std::future<void> measured;
    std::string measureError;
    long long inputNonFinite = 0;
    if (assessment) {
        const EndingSignalsBlocked onlyThisThreadIsInterrupted;
        auto measure = [&] {
            figures.assessment = assessment->measure(measureError, inputNonFinite);
        };
        try {
            measured = std::async(std::launch::async, measure);
        } catch (const std::system_error&) {
            measured = std::async(std::launch::deferred, measure);  // after OUT, here
        }
    }
    output.finish();
    stopIfInterrupted(outputPath);
    pending.commit();

    figures.elapsed = std::chrono::steady_clock::now() - started;
    if (measured.valid()) {
        measured.get();
        if (!measureError.empty())
            listener.warning("--assess: cannot measure " + outputPath + " against " + inputPath +
                             ": " + measureError);
        if (inputNonFinite > 0)
            listener.warning("--assess: " + inputPath + ": " + std::to_string(inputNonFinite) +
                             " non-finite input sample" + (inputNonFinite == 1 ? "" : "s") +
                             ", measured as silence");
    }
    return result;
}

void processFile(const Arguments& arguments, const murmelix::instance::ParamValues& values,
                 const murmelix::instance::Instance& module) {
    const ShutdownAtEnd shutdownAtEnd{module};
    TerminalListener listener(arguments.quiet);
    const FileRunResult result = runFile(arguments.inputPath, arguments.outputPath, arguments,
                                         values, module, listener, WrittenNote::kListed);
    printSummary(arguments.quiet, arguments.outputPath, result.figures, result.floatOutput);
}

}  // namespace host
