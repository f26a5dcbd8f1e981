// STOI for the command-line host.
#include "host/shared/intelligibility.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "analysis/analysis_error.h"
#include "analysis/downsampler.h"
#include "host/shared/host_error.h"
#include "host/shared/input_file.h"

namespace host {

namespace analysis = murmelix::analysis;

namespace {

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

// The file's mono sum at 10 kHz, read block by block.
analysis::SignalStore readForStoi(const std::string& path) {
    SF_INFO info;
    SndfileHandle file = openInput(path, info);
    try {
        analysis::MonoDownsampler downsampler(info.samplerate);
        constexpr int kBlockFrames = 8192;
        std::vector<float> block(static_cast<size_t>(kBlockFrames) * info.channels);
        for (;;) {
            const sf_count_t frames = sf_readf_float(file.get(), block.data(), kBlockFrames);
            if (sf_error(file.get()) != SF_ERR_NO_ERROR)
                throw failure(path + ": cannot read: " + libsndfileMessage(file.get()));
            if (frames <= 0) break;
            downsampler.push(block.data(), frames, info.channels);
        }
        return std::move(downsampler.finish());
    } catch (const analysis::AnalysisError& error) {
        throw failure(path + ": cannot measure: " + error.what());
    }
}

std::string causeOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

std::string nonFiniteNote(const std::string& path, long long samples) {
    return path + ": " + std::to_string(samples) + " non-finite sample" + (samples == 1 ? "" : "s") +
           ", measured as silence";
}

}  // namespace

const char* intelligibilityReading(double stoi) {
    if (stoi < kUnintelligibleBelow) return "unintelligible";
    if (stoi < kFollowableFrom) return "hard to follow";
    return "followable";
}

std::string intelligibilityScale() {
    char text[160];
    std::snprintf(text, sizeof text,
                  "below %.2f unintelligible, %.2f to %.2f hard to follow, from %.2f followable",
                  kUnintelligibleBelow, kUnintelligibleBelow, kFollowableFrom, kFollowableFrom);
    return text;
}

std::string noVerdictReason(const analysis::StoiScore& score) {
    if (!score.reliable())
        return "only " + seconds(score.speechSeconds) + " s of speech compared, a reading needs " +
               seconds(analysis::kReliableSpeechSeconds) + " s";
    // The onsets are known to a hop.
    if (score.processedStartsLaterSeconds > score.searchedSeconds + 0.0128)
        return "the processed sound starts " + seconds(score.processedStartsLaterSeconds) +
               " s after the reference's, past the " + seconds(score.searchedSeconds) +
               " s of delay searched";
    if (score.bestAtSearchEnd)
        return "the best delay is at the end of the " + seconds(score.searchedSeconds) +
               " s searched";
    return "";
}

std::string describeScore(const analysis::StoiScore& score) {
    char text[96];
    std::snprintf(text, sizeof text, "STOI %.3f, best %.3f at %.0f ms: ", score.stoi,
                  score.bestStoi, 1000.0 * score.bestDelaySeconds);
    const std::string reason = noVerdictReason(score);
    std::string described =
        text + (reason.empty() ? intelligibilityReading(score.bestStoi) : "no verdict, " + reason);
    if (std::fabs(score.referenceSeconds - score.processedSeconds) >= 0.01)
        described += "; " + seconds(score.comparedSeconds) + " s compared (reference " +
                     seconds(score.referenceSeconds) + " s, processed " +
                     seconds(score.processedSeconds) + " s)";
    return described;
}

FileAssessment assessFiles(const std::string& referencePath, const std::string& processedPath) {
    analysis::startAnalysisThreads();
    const analysis::SignalStore reference = readForStoi(referencePath);
    const analysis::SignalStore processed = readForStoi(processedPath);
    FileAssessment result;
    try {
        result.score = analysis::assess(reference, processed);
    } catch (const analysis::AnalysisError& error) {
        throw failure("cannot measure " + processedPath + " against " + referencePath + ": " +
                      error.what());
    }
    if (reference.nonFiniteSamples > 0)
        result.warning = nonFiniteNote(referencePath, reference.nonFiniteSamples);
    if (processed.nonFiniteSamples > 0)
        result.warning += (result.warning.empty() ? "" : "; ") +
                          nonFiniteNote(processedPath, processed.nonFiniteSamples);
    return result;
}

RunAssessment::RunAssessment(int sampleRateHz) {
    try {
        input_.emplace(sampleRateHz);
        output_.emplace(sampleRateHz);
        analysis::startAnalysisThreads();
    } catch (...) {
        stop(std::current_exception());
    }
}

void RunAssessment::pushInput(const float* interleaved, long long frames, int channels) {
    if (!input_) return;
    try {
        input_->push(interleaved, frames, channels);
    } catch (...) {
        stop(std::current_exception());
    }
}

void RunAssessment::pushOutput(const float* interleaved, long long frames) {
    if (!output_) return;
    try {
        output_->push(interleaved, frames, 2);
    } catch (...) {
        stop(std::current_exception());
    }
}

void RunAssessment::stop(const std::exception_ptr& cause) {
    if (error_.empty()) error_ = causeOf(cause);
    input_.reset();
    output_.reset();
}

std::string RunAssessment::measure(std::string& error, long long& inputNonFinite,
                                   const Selection& selection) {
    inputNonFinite = 0;
    if (!input_ || !output_) {
        error = error_;
        return {};
    }
    try {
        const analysis::SignalStore& input = input_->finish();
        const analysis::SignalStore& output = output_->finish();
        inputNonFinite = input.nonFiniteSamples;
        if (!selection) return describeScore(analysis::assess(input, output));
        return describeScore(analysis::assess(selection(input), selection(output)));
    } catch (...) {
        error = causeOf(std::current_exception());
        return {};
    }
}

}  // namespace host
