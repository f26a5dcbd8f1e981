// The intermediate intelligibility of every band and segment, and their mean.
#pragma once

#include "analysis/band_envelopes.h"

namespace murmelix::analysis::detail {

// For each band and each run of 30 consecutive frames (a segment, one per
// frame from the 30th on): the processed envelope scaled to the reference's
// energy in that segment and clipped at (1 + 10^(15/20)) times the reference
// (beta = -15 dB), then its correlation coefficient with the reference's
// envelope. Returns the mean over bands and segments. Both hold the same
// number of frames, at least 30.
//
// Where the coefficient is undefined it counts as 0: a segment whose
// processed band is all zeros (no energy to scale), or whose reference or
// clipped processed envelope is constant.
double meanSegmentCorrelation(const Envelopes& reference, const Envelopes& processed);

}  // namespace murmelix::analysis::detail
