// `murmelix process`: one audio file through the module into another.
#include "host/file_processor.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "analysis/analysis_error.h"
#include "analysis/background_downsampler.h"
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

void setParameters(const murmelix::instance::ParamValues& values,
                   const murmelix::instance::Instance& module, bool quiet) {
    for (const std::string& warning : settingWarnings(values, module)) printWarning(quiet, warning);
    for (int index = 0; index < murmelix::kParamCount; ++index)
        if (values[index]) module.setParam(index, *values[index]);
}

// Gathers peak and non-finite count over the module's output, then makes it
// safe for an integer file.
void measureAndCondition(float* samples, long long count, bool floatOutput, RunFigures& figures) {
    for (long long i = 0; i < count; ++i) {
        const float sample = samples[i];
        if (std::isfinite(sample))
            figures.peak = std::max(figures.peak, std::fabs(sample));
        else
            ++figures.nonFiniteSamples;
        if (!floatOutput) samples[i] = forIntegerFile(sample);
    }
}

// The module's use ends with qulm_mod_shutdown, however the run ends.
struct ShutdownAtEnd {
    const murmelix::instance::Instance& module;
    ~ShutdownAtEnd() { module.shutdown(); }
};

struct Sizes {
    long long inputFrames;  // 0 when the input does not say
    long long tailFrames;
};

}  // namespace

void checkOutputTarget(const Arguments& arguments) {
    majorFormatForPath(arguments.outputPath);
    struct stat output;
    if (stat(arguments.outputPath.c_str(), &output) != 0) return;
    if (S_ISDIR(output.st_mode))
        throw usageError(arguments.outputPath + ": is a folder, not an output file");
    struct stat input;
    if (statInput(arguments.inputPath, input) && input.st_dev == output.st_dev &&
        input.st_ino == output.st_ino)
        throw usageError(arguments.outputPath + ": is the same file as the input " +
                         arguments.inputPath + "; refusing to overwrite it");
}

void processFile(const Arguments& arguments, const murmelix::instance::ParamValues& values,
                 const murmelix::instance::Instance& module) {
    const std::string& inputPath = arguments.inputPath;
    const std::string& outputPath = arguments.outputPath;
    const auto started = std::chrono::steady_clock::now();
    const ShutdownAtEnd shutdownAtEnd{module};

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
    if (!note.empty()) printNote(arguments.quiet, note);
    const bool floatOutput = isFloatFormat(outputFormat.format);
    checkOutputFits(outputPath, outputFormat, expectedFrames);

    module.init(static_cast<double>(inputInfo.samplerate));
    setParameters(values, module, arguments.quiet);

    installInterruptHandlers();
    PendingOutput pending(outputPath);
    stopIfInterrupted(outputPath);
    VerifiedOutput output(pending.fd(), outputPath, outputFormat, inputInfo.samplerate);
    ProgressBar bar = startProgressBar(
        arguments.quiet, sizes.inputFrames > 0 ? sizes.inputFrames + sizes.tailFrames : 0);

    // What --assess measures: the input and what OUT holds, as they go by,
    // each resampled on a thread of its own while the module runs here.
    std::optional<murmelix::analysis::BackgroundDownsampler> inputForStoi, outputForStoi;
    if (arguments.assess) {
        const EndingSignalsBlocked onlyThisThreadIsInterrupted;
        inputForStoi.emplace(inputInfo.samplerate);
        outputForStoi.emplace(inputInfo.samplerate);
    }

    const int blockFrames = arguments.blockFrames;
    const int channels = inputInfo.channels;
    std::vector<float> readBuffer(static_cast<size_t>(blockFrames) * channels);
    std::vector<float> block(static_cast<size_t>(blockFrames) * 2);
    RunFigures figures;
    figures.sampleRateHz = inputInfo.samplerate;
    long long framesRead = 0;

    try {
        for (;;) {
            stopIfInterrupted(outputPath);
            sf_count_t frames = sf_readf_float(input.get(), readBuffer.data(), blockFrames);
            if (sf_error(input.get()) != SF_ERR_NO_ERROR)
                throw failure(inputPath + ": cannot read: " + libsndfileMessage(input.get()));
            if (frames <= 0) break;
            framesRead += frames;
            if (inputForStoi) inputForStoi->push(readBuffer.data(), frames, channels);
            if (channels == 1) {
                for (sf_count_t frame = 0; frame < frames; ++frame)
                    block[2 * frame] = block[2 * frame + 1] = readBuffer[frame];
            } else {
                std::copy(readBuffer.begin(), readBuffer.begin() + 2 * frames, block.begin());
            }
            module.process(block.data(), static_cast<int>(frames));
            measureAndCondition(block.data(), 2 * frames, floatOutput, figures);
            if (outputForStoi) outputForStoi->push(block.data(), frames, 2);
            output.write(block.data(), frames);
            figures.framesWritten += frames;
            updateProgressBar(bar, figures.framesWritten);
        }
        if (exactLength && sizes.inputFrames > 0 && framesRead < sizes.inputFrames)
            throw failure(inputPath + ": the file is truncated (" + std::to_string(framesRead) +
                          " of " + std::to_string(sizes.inputFrames) + " frames readable)");

        for (long long remaining = sizes.tailFrames; remaining > 0;) {
            stopIfInterrupted(outputPath);
            const int frames = static_cast<int>(std::min<long long>(remaining, blockFrames));
            std::fill(block.begin(), block.begin() + 2 * frames, 0.0f);
            if (inputForStoi) inputForStoi->push(block.data(), frames, 2);
            module.process(block.data(), frames);
            measureAndCondition(block.data(), 2 * frames, floatOutput, figures);
            if (outputForStoi) outputForStoi->push(block.data(), frames, 2);
            output.write(block.data(), frames);
            figures.framesWritten += frames;
            remaining -= frames;
            updateProgressBar(bar, figures.framesWritten);
        }
    } catch (...) {
        clearProgressBar(bar);
        throw;
    }
    clearProgressBar(bar);

    output.finish();
    stopIfInterrupted(outputPath);
    pending.commit();

    figures.elapsed = std::chrono::steady_clock::now() - started;
    if (inputForStoi) {
        // OUT is written whatever the measurement says; one that cannot be
        // made is a warning.
        try {
            figures.assessment = describeScore(
                murmelix::analysis::assess(inputForStoi->finish(), outputForStoi->finish()));
        } catch (const murmelix::analysis::AnalysisError& error) {
            printWarning(arguments.quiet, "--assess: cannot measure " + outputPath + " against " +
                                              inputPath + ": " + error.what());
        }
    }
    printSummary(arguments.quiet, outputPath, figures, floatOutput);
}

}  // namespace host
