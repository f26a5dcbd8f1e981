// Normalise, clip, correlate, add.
#include "analysis/segment_correlation.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/stoi_frames.h"

namespace murmelix::analysis::detail {

namespace {

// Segments computed side by side. Each segment's sums still run in frame
// order, so the result is that of one segment at a time; the loops over the
// group have no dependence between their lanes, and segment s + k reads
// frame s + k + n, so the compiler vectorises them without reassociating.
constexpr int kGroup = kSegmentRowPadding;

long long groupedSegments(long long segments) { return (segments + kGroup - 1) / kGroup * kGroup; }

// The reference's sums of the kGroup segments starting at frame 0 of x, into
// out's entries from `first` on.
void describeGroup(const double* x, ReferenceSegments& out, long long first) {
    double xEnergy[kGroup] = {};
    double xSum[kGroup] = {};
    for (int n = 0; n < kSegmentFrames; ++n) {
        for (int k = 0; k < kGroup; ++k) {
            xEnergy[k] += x[n + k] * x[n + k];
            xSum[k] += x[n + k];
        }
    }
    double xMean[kGroup];
    for (int k = 0; k < kGroup; ++k) xMean[k] = xSum[k] / kSegmentFrames;
    double xx[kGroup] = {};
    for (int n = 0; n < kSegmentFrames; ++n) {
        for (int k = 0; k < kGroup; ++k) {
            const double dx = x[n + k] - xMean[k];
            xx[k] += dx * dx;
        }
    }
    for (int k = 0; k < kGroup; ++k) {
        out.energy[first + k] = xEnergy[k];
        out.mean[first + k] = xMean[k];
        out.spread[first + k] = std::sqrt(xx[k]);
    }
}

// The correlation coefficients of `count` (at most kGroup) consecutive
// segments of one band, the first starting at frame 0 of x and y and
// described from entry `first` (frame and segment) of `reference` on.
void segmentCorrelations(const double* x, const ReferenceSegments& reference, long long first,
                         const double* y, int count, std::array<double, kGroup>& out) {
    const double* clipLevel = reference.clipLevel.data() + first;
    const double* xEnergy = reference.energy.data() + first;
    const double* xMean = reference.mean.data() + first;
    const double* xSpread = reference.spread.data() + first;
    double yEnergy[kGroup] = {};
    for (int n = 0; n < kSegmentFrames; ++n) {
        for (int k = 0; k < kGroup; ++k) yEnergy[k] += y[n + k] * y[n + k];
    }
    double alpha[kGroup];
    for (int k = 0; k < kGroup; ++k)
        alpha[k] = yEnergy[k] == 0.0 ? 0.0 : std::sqrt(xEnergy[k] / yEnergy[k]);
    double clipped[kSegmentFrames][kGroup];
    double ySum[kGroup] = {};
    for (int n = 0; n < kSegmentFrames; ++n) {
        for (int k = 0; k < kGroup; ++k) {
            clipped[n][k] = std::min(alpha[k] * y[n + k], clipLevel[n + k]);
            ySum[k] += clipped[n][k];
        }
    }
    double yMean[kGroup];
    for (int k = 0; k < kGroup; ++k) yMean[k] = ySum[k] / kSegmentFrames;
    double xy[kGroup] = {};
    double yy[kGroup] = {};
    for (int n = 0; n < kSegmentFrames; ++n) {
        for (int k = 0; k < kGroup; ++k) {
            const double dx = x[n + k] - xMean[k];
            const double dy = clipped[n][k] - yMean[k];
            xy[k] += dx * dy;
            yy[k] += dy * dy;
        }
    }
    for (int k = 0; k < count; ++k) {
        const double norm = xSpread[k] * std::sqrt(yy[k]);
        out[k] = yEnergy[k] == 0.0 || !(norm > 0.0) ? 0.0 : xy[k] / norm;
    }
}

}  // namespace

void describeReferenceSegments(const double* x, long long segments, ReferenceSegments& out) {
    static const double clip = std::pow(10.0, -kBetaDb / 20.0);
    const long long grouped = groupedSegments(segments);
    const long long frames = grouped + kSegmentFrames - 1;
    out.clipLevel.resize(static_cast<size_t>(frames));
    for (long long f = 0; f < frames; ++f) out.clipLevel[f] = x[f] + x[f] * clip;
    out.energy.resize(static_cast<size_t>(grouped));
    out.mean.resize(static_cast<size_t>(grouped));
    out.spread.resize(static_cast<size_t>(grouped));
    for (long long s = 0; s < grouped; s += kGroup) describeGroup(x + s, out, s);
}

void addBandSegments(const double* x, const ReferenceSegments& reference, const double* y,
                     long long segments, double& sum) {
    std::array<double, kGroup> values{};
    for (long long s = 0; s < segments; s += kGroup) {
        const int count = static_cast<int>(std::min<long long>(kGroup, segments - s));
        segmentCorrelations(x + s, reference, s, y + s, count, values);
        for (int k = 0; k < count; ++k) sum += values[k];
    }
}

}  // namespace murmelix::analysis::detail
