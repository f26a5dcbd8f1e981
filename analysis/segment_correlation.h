// The intermediate intelligibility of every band and segment.
#pragma once

namespace murmelix::analysis::detail {

// Frames a row must hold past its last segment's end: segments are computed
// in groups, and a group's unused lanes read that far.
inline constexpr int kSegmentRowPadding = 8;

// For one band and each run of 30 consecutive frames (a segment) starting at
// frames 0 .. segments - 1 of x and y: the processed envelope y scaled to the
// reference's energy in that segment and clipped at (1 + 10^(15/20)) times
// the reference (beta = -15 dB), then its correlation coefficient with the
// reference's envelope x. Adds them to `sum` in segment order, so that a
// band's segments can be fed in pieces. x and y hold segments + 29 frames
// and kSegmentRowPadding more.
//
// Where the coefficient is undefined it counts as 0: a segment whose
// processed band is all zeros (no energy to scale), or whose reference or
// clipped processed envelope is constant.
void addBandSegments(const double* x, const double* y, long long segments, double& sum);

}  // namespace murmelix::analysis::detail
