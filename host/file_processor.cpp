// `murmelix process`: one audio file through the module into another.
#include "host/file_processor.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "host/host_error.h"
#include "host/integer_samples.h"
#include "host/output_format.h"
#include "host/report.h"
#include "host/safe_output.h"
#include "host/setting_warnings.h"
#include "host/verified_output.h"

namespace host {

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

std::string libsndfileMessage(SNDFILE* file) { return sf_strerror(file); }

// libsndfile shortens a data chunk that runs past the end of the file and
// only logs it ("data : 4000 (should be 1956)"); the log is the one place
// where a truncated WAV or AIFF shows. A size of 0xFFFFFFFF is the
// placeholder of a streamed file, not a truncation.
std::string findTruncationInLog(SNDFILE* file) {
    std::vector<char> log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()) - 1);
    std::istringstream lines(std::string(log.data()));
    std::string line;
    while (std::getline(lines, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (line.compare(0, 4, "data") != 0 && line.compare(0, 4, "SSND") != 0) continue;
        if (line.find("(should be") == std::string::npos) continue;
        if (line.find("4294967295") != std::string::npos) continue;
        return line;
    }
    return "";
}

// IN "-" is standard input, as libsndfile reads it.
bool statInput(const std::string& path, struct stat& status) {
    return path == "-" ? fstat(STDIN_FILENO, &status) == 0 : stat(path.c_str(), &status) == 0;
}

// Only a file that can be read again from its start has a length its header
// can be checked against. Through a pipe, a writer that does not know the
// length yet writes a placeholder there, and libsndfile's figure for some
// containers read from a pipe is no length at all; such input is read to its end.
bool inputHasCheckableLength(const std::string& path) {
    struct stat status;
    return statInput(path, status) && S_ISREG(status.st_mode);
}

SndfileHandle openInput(const std::string& path, SF_INFO& info) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
        throw failure(path + ": cannot read: the file is empty");
    info = SF_INFO{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) throw failure(path + ": cannot read: " + libsndfileMessage(nullptr));
    if (info.channels < 1 || info.channels > 2)
        throw failure(path + ": has " + std::to_string(info.channels) +
                      " channels; murmelix processes mono or stereo files only");
    if (inputHasCheckableLength(path)) {
        const std::string truncation = findTruncationInLog(file.get());
        if (!truncation.empty())
            throw failure(path + ": the file is truncated (" + truncation + ")");
    }
    return file;
}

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
            if (channels == 1) {
                for (sf_count_t frame = 0; frame < frames; ++frame)
                    block[2 * frame] = block[2 * frame + 1] = readBuffer[frame];
            } else {
                std::copy(readBuffer.begin(), readBuffer.begin() + 2 * frames, block.begin());
            }
            module.process(block.data(), static_cast<int>(frames));
            measureAndCondition(block.data(), 2 * frames, floatOutput, figures);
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
            module.process(block.data(), frames);
            measureAndCondition(block.data(), 2 * frames, floatOutput, figures);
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
    printSummary(arguments.quiet, outputPath, figures, floatOutput);
}

}  // namespace host
