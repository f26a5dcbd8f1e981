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

// The correlation coefficients of `count` (at most kGroup) consecutive
// segments of one band, the first starting at frame 0 of x and y.
void segmentCorrelations(const double* x, const double* y, int count,
                         std::array<double, kGroup>& out) {
    static const double clip = std::pow(10.0, -kBetaDb / 20.0);
    double xEnergy[kGroup] = {};
    double yEnergy[kGroup] = {};
    for (int n = 0; n < kSegmentFrames; ++n) {
        for (int k = 0; k < kGroup; ++k) {
            xEnergy[k] += x[n + k] * x[n + k];
            yEnergy[k] += y[n + k] * y[n + k];
        }
    }
    double alpha[kGroup];
    for (int k = 0; k < kGroup; ++k)
        alpha[k] = yEnergy[k] == 0.0 ? 0.0 : std::sqrt(xEnergy[k] / yEnergy[k]);
    double clipped[kSegmentFrames][kGroup];
    double xSum[kGroup] = {};
    double ySum[kGroup] = {};
    for (int n = 0; n < kSegmentFrames; ++n) {
        for (int k = 0; k < kGroup; ++k) {
            const double xv = x[n + k];
            clipped[n][k] = std::min(alpha[k] * y[n + k], xv + xv * clip);
            xSum[k] += xv;
            ySum[k] += clipped[n][k];
        }
    }
    double xMean[kGroup];
    double yMean[kGroup];
    for (int k = 0; k < kGroup; ++k) {
        xMean[k] = xSum[k] / kSegmentFrames;
        yMean[k] = ySum[k] / kSegmentFrames;
    }
    double xy[kGroup] = {};
    double xx[kGroup] = {};
    double yy[kGroup] = {};
    for (int n = 0; n < kSegmentFrames; ++n) {
        for (int k = 0; k < kGroup; ++k) {
            const double dx = x[n + k] - xMean[k];
            const double dy = clipped[n][k] - yMean[k];
            xy[k] += dx * dy;
            xx[k] += dx * dx;
            yy[k] += dy * dy;
        }
    }
    for (int k = 0; k < count; ++k) {
        const double norm = std::sqrt(xx[k]) * std::sqrt(yy[k]);
        out[k] = yEnergy[k] == 0.0 || !(norm > 0.0) ? 0.0 : xy[k] / norm;
    }
}

}  // namespace

void addBandSegments(const double* x, const double* y, long long segments, double& sum) {
    std::array<double, kGroup> values{};
    for (long long s = 0; s < segments; s += kGroup) {
        const int count = static_cast<int>(std::min<long long>(kGroup, segments - s));
        segmentCorrelations(x + s, y + s, count, values);
        for (int k = 0; k < count; ++k) sum += values[k];
    }
}

}  // namespace murmelix::analysis::detail
