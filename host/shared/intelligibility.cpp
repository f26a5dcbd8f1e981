// STOI for the command-line host.
#include "host/shared/intelligibility.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/analysis_error.h"
#include "analysis/downsampler.h"
#include "host/shared/host_error.h"
#include "host/shared/input_file.h"

namespace host {

namespace analysis = murmelix::analysis;

namespace {

// The file's mono sum at 10 kHz, read block by block.
std::vector<float> readForStoi(const std::string& path) {
    SF_INFO info;
    SndfileHandle file = openInput(path, info);
    analysis::MonoDownsampler downsampler(info.samplerate);
    constexpr int kBlockFrames = 8192;
    // Samples are interleaved, so a block takes 8192 floats for mono and 16384 for stereo;
    // openInput has already refused any other channel count.
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * info.channels);
    for (;;) {
        const sf_count_t frames = sf_readf_float(file.get(), block.data(), kBlockFrames);
        // Checked before the end-of-file test: a failed read can also return few or no frames, and
        // would otherwise pass as a normal end and score a shortened file.
        if (sf_error(file.get()) != SF_ERR_NO_ERROR)
            throw failure(path + ": cannot read: " + libsndfileMessage(file.get()));
        if (frames <= 0) break;
        // The last block is usually shorter, and past `frames` the buffer still holds older
        // samples.
        downsampler.push(block.data(), frames, info.channels);
    }
    return downsampler.finish();
}

}  // namespace

const char* intelligibilityReading(double stoi) {
    // Each threshold belongs to the band above it: 0.55 is already "hard to follow" and 0.70
    // "followable".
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

std::string describeScore(const analysis::StoiScore& score) {
    char text[160];
    // The reading uses the unrounded best score, so 0.6996 prints as 0.700 yet reads "hard to
    // follow". A delay of 0.12 s prints as 120 ms.
    std::snprintf(text, sizeof text, "STOI %.3f, best %.3f at %.0f ms: %s", score.stoi,
                  score.bestStoi, 1000.0 * score.bestDelaySeconds,
                  intelligibilityReading(score.bestStoi));
    return text;
}

analysis::StoiScore assessFiles(const std::string& referencePath,
                                const std::string& processedPath) {
    const std::vector<float> reference = readForStoi(referencePath);
    const std::vector<float> processed = readForStoi(processedPath);
    try {
        return analysis::assess(reference, processed);
    } catch (const analysis::AnalysisError& error) {
        // Rethrown as a HostError with exit status 1, the type main() reports.
        throw failure("cannot measure " + processedPath + " against " + referencePath + ": " +
                      error.what());
    }
}

}  // namespace host
