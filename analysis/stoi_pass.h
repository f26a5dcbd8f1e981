// STOI at several delays of the processed signal in one pass over both signals, in memory that
// does not grow with their length.
#pragma once

#include <vector>

#include "analysis/frame_plan.h"
#include "analysis/signal_store.h"

namespace murmelix::analysis::detail {

struct PassRequest {
    // The kept-frame group that every delay of the pass has (FramePlan::groupAt).
    int group = 0;
    // Ascending, each from 0 to the plan's maxDelay.
    std::vector<long long> delays;
    // From 0 on: also correlate the band envelopes of the reference's kept
    // frames with the processed signal's at every hop shift from 0 to this
    // many hops, over the kept frames that every shift still reaches (for a
    // pass whose delays include 0).
    long long coarseHops = -1;
};

struct PassResult {
    // STOI at each delay; NaN where fewer frames are kept than one segment needs.
    std::vector<double> stoi;
    // For each hop shift: the sum over bands of the envelopes' correlation
    // coefficient, a cheap stand-in for STOI that peaks where the signals line up.
    std::vector<double> coarse;
};

// The signals are read in windows of a few hundred frames; the envelopes of
// a window are computed on the analysis's threads, each delay's segments
// carried from one window into the next. Delays that are whole hops reuse
// the processed signal's frames on the hop grid where the rebuilt signal
// holds them unchanged. Each value is what STOI of the pair cut at that
// delay gives, bit for bit.
PassResult runPass(const SignalStore& reference, const SignalStore& processed,
                   const FramePlan& plan, const PassRequest& request);

// Whether that many kept frames give at least one 30-frame segment.
bool enoughFrames(long long kept);

}  // namespace murmelix::analysis::detail
