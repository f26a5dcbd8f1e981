// Cutting to a common length, choosing frames, rebuilding, transforming.
#include "analysis/stoi_evaluation.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/analysis_error.h"
#include "analysis/silent_frames.h"
#include "analysis/stoi.h"

namespace murmelix::analysis::detail {

namespace {

// Seconds of signal that `kept` frames rebuild.
double rebuiltSeconds(size_t kept) {
    // Zero is handled apart because kept is unsigned: kept - 1 would wrap round and the result
    // would come out as 128 samples, not none. 31 kept frames give 128 * 30 + 256 = 4096 samples,
    // or 0.41 s.
    return kept == 0 ? 0.0 : static_cast<double>(kHop * (kept - 1) + kFrameLength) / kStoiRateHz;
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

}  // namespace

// The pair stores references, so both vectors must outlive it.
SignalPair::SignalPair(const std::vector<float>& r, const std::vector<float>& p)
    : reference(r), processed(p), referenceLevels(frameLevels(reference)) {}

// The reference's levels are computed once and a prefix of them is used per delay. With 10000
// reference and 9000 processed samples, delay 500 leaves 8500 samples, or 65 frames. A delay past
// the processed signal's end makes length negative, which frameCount turns into 0.
std::vector<long long> keptFramesAtDelay(const SignalPair& pair, long long delay) {
    const long long length = std::min(static_cast<long long>(pair.reference.size()),
                                      static_cast<long long>(pair.processed.size()) - delay);
    return framesToKeep(pair.referenceLevels, frameCount(length));
}

// n kept frames rebuild a signal of n - 1 STFT frames (the reference code's
// framing leaves out the frame that ends on the last sample).
bool enoughFrames(const std::vector<long long>& kept) {
    return kept.size() >= static_cast<size_t>(kSegmentFrames) + 1;
}

std::vector<long long> measurableFrames(const SignalPair& pair) {
    std::vector<long long> kept = keptFramesAtDelay(pair, 0);
    const long long frames =
        frameCount(static_cast<long long>(std::min(pair.reference.size(), pair.processed.size())));
    // Silence is tested first, since an empty list would also fail the length check below. Signals
    // too short to hold a single frame have frames == 0 and are reported as too short.
    if (kept.empty() && frames > 0) throw AnalysisError("the reference is silent");
    if (!enoughFrames(kept))
        throw AnalysisError("too short: " + seconds(rebuiltSeconds(kept.size())) +
                            " s of speech after silence is removed, STOI needs at least " +
                            seconds(rebuiltSeconds(kSegmentFrames + 1)) + " s");
    return kept;
}

void rebuiltEnvelopes(const std::vector<float>& x, const std::vector<long long>& kept,
                      long long offset, AnalyserSet& analysers, Envelopes& out) {
    // The size is made signed before 1 is taken off, so that an empty or single-frame list gives 0
    // frames. The last kept frame starts no rebuilt frame of its own.
    const long long frames = kept.empty() ? 0 : static_cast<long long>(kept.size()) - 1;
    analyseFrames(frames, analysers, out, [&](double* in, long long c) {
        windowedRebuiltFrame(x.data() + offset, kept, c, in);
    });
}

}  // namespace murmelix::analysis::detail
