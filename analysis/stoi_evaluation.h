// The steps of one STOI evaluation, shared by stoi() and the delay search.
#pragma once

#include <vector>

#include "analysis/band_envelopes.h"

namespace murmelix::analysis::detail {

// Both signals, as the caller holds them, and the reference's frame levels.
// The samples are widened to double where they are used.
struct SignalPair {
    SignalPair(const std::vector<float>& reference, const std::vector<float>& processed);
    const std::vector<float>& reference;
    const std::vector<float>& processed;
    std::vector<double> referenceLevels;
};

// The reference's kept frames when the processed signal is delayed by `delay`
// samples: the pair is cut to min(reference, processed - delay) samples.
std::vector<long long> keptFramesAtDelay(const SignalPair& pair, long long delay);

// Whether that many kept frames give at least one 30-frame segment.
bool enoughFrames(const std::vector<long long>& kept);

// The reference's kept frames at no delay; AnalysisError when the reference
// is silent or too little of it is kept to measure.
std::vector<long long> measurableFrames(const SignalPair& pair);

// The STFT band envelopes of x rebuilt from its kept frames, frame k starting
// at offset + 128 k; the frames are analysed on several threads.
void rebuiltEnvelopes(const std::vector<float>& x, const std::vector<long long>& kept,
                      long long offset, AnalyserSet& analysers, Envelopes& out);

}  // namespace murmelix::analysis::detail
