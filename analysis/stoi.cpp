// STOI of two signals as given.
#include "analysis/stoi.h"

#include <algorithm>

#include "analysis/segment_correlation.h"
#include "analysis/silent_frames.h"
#include "analysis/stoi_evaluation.h"

namespace murmelix::analysis {

using namespace detail;

double stoi(const std::vector<float>& reference, const std::vector<float>& processed) {
    const SignalPair pair(reference, processed);
    const std::vector<long long> kept = measurableFrames(pair);
    AnalyserSet analysers;
    Envelopes x;
    Envelopes y;
    rebuiltEnvelopes(pair.reference, kept, 0, analysers, x);
    rebuiltEnvelopes(pair.processed, kept, 0, analysers, y);
    return meanSegmentCorrelation(x, y);
}

}  // namespace murmelix::analysis
