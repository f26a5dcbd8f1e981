// STOI for the command-line host: two files measured, and a score in plain words.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "analysis/background_downsampler.h"
#include "analysis/stoi.h"

namespace host {

// STOI below which speech counts as unintelligible, and from which it counts
// as followable. Speech in white noise scores about 0.73 at 0 dB SNR (one can
// follow it), 0.63 at -5 dB and 0.54 at -10 dB (one can hardly pick out a
// word), and noise alone about 0.39.
inline constexpr double kUnintelligibleBelow = 0.55;
inline constexpr double kFollowableFrom = 0.70;

// "unintelligible", "hard to follow" or "followable".
const char* intelligibilityReading(double stoi);
// The scale in words, for help texts.
std::string intelligibilityScale();

// Why a score gets no reading in words (too little speech compared, a best
// delay at the end of the search, sound that starts later than the search
// reaches), or empty when it gets one.
std::string noVerdictReason(const murmelix::analysis::StoiScore& score);

// "STOI 0.412, best 0.455 at 120 ms: unintelligible": the reading of the
// best, or "no verdict" and why (too little speech compared, a best delay at
// the end of the search, sound that starts later than the search reaches);
// then, where the two signals' lengths differ, the span compared and both
// lengths.
std::string describeScore(const murmelix::analysis::StoiScore& score);

// A measured pair of files, and what the measure has to warn about.
struct FileAssessment {
    murmelix::analysis::StoiScore score;
    std::string warning;  // non-finite samples counted as silence; empty when none
};

// Measures PROCESSED against REFERENCE, read with libsndfile. A failure naming
// the file for one that cannot be read, or the cause when they cannot be measured.
FileAssessment assessFiles(const std::string& referencePath, const std::string& processedPath);

// What `process --assess` measures, gathered as the run goes. Whatever goes
// wrong in it, memory and threads included, stops the measure and not the
// run: result() then says why.
class RunAssessment {
public:
    // Starts both signals' resampling threads at IN's rate.
    explicit RunAssessment(int sampleRateHz);
    void pushInput(const float* interleaved, long long frames, int channels);
    void pushOutput(const float* interleaved, long long frames);
    // The parts of both signals that are measured, where not the whole.
    using Selection =
        std::function<murmelix::analysis::SignalStore(const murmelix::analysis::SignalStore&)>;

    // The score in words, or an empty text and the cause in `error`; also
    // the non-finite samples of IN that were measured as silence.
    std::string measure(std::string& error, long long& inputNonFinite,
                        const Selection& selection = {});

private:
    void stop(const std::exception_ptr& cause);

    std::optional<murmelix::analysis::BackgroundDownsampler> input_;
    std::optional<murmelix::analysis::BackgroundDownsampler> output_;
    std::string error_;
};

}  // namespace host
