// The intermediate intelligibility of every band and segment.
#pragma once

#include <vector>

namespace murmelix::analysis::detail {

// Frames a row must hold past its last segment's end: segments are computed
// in groups, and a group's unused lanes read that far.
inline constexpr int kSegmentRowPadding = 8;

// What the segments of one band of the reference give every processed
// signal compared with it: each frame's clipping level and each segment's
// energy, mean and spread, for segments starting at frames 0 .. segments - 1
// of x (and for the unused lanes of the last group).
struct ReferenceSegments {
    std::vector<double> clipLevel;  // per frame: x (1 + 10^(15/20))
    std::vector<double> energy;     // per segment: the sum of x squared
    std::vector<double> mean;
    std::vector<double> spread;     // the root of the sum of (x - mean) squared
};

// x holds segments + 29 frames and kSegmentRowPadding more.
void describeReferenceSegments(const double* x, long long segments, ReferenceSegments& out);

// For one band and each run of 30 consecutive frames (a segment) starting at
// frames 0 .. segments - 1 of x and y: the processed envelope y scaled to the
// reference's energy in that segment and clipped at (1 + 10^(15/20)) times
// the reference (beta = -15 dB), then its correlation coefficient with the
// reference's envelope x. Adds them to `sum` in segment order, so that a
// band's segments can be fed in pieces. x and y hold segments + 29 frames
// and kSegmentRowPadding more; `reference` describes x for at least as many
// segments.
//
// Where the coefficient is undefined it counts as 0: a segment whose
// processed band is all zeros (no energy to scale), or whose reference or
// clipped processed envelope is constant.
void addBandSegments(const double* x, const ReferenceSegments& reference, const double* y,
                     long long segments, double& sum);

}  // namespace murmelix::analysis::detail
