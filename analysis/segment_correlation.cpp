// Normalise, clip, correlate, average.
#include "analysis/segment_correlation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace murmelix::analysis::detail {

namespace {

// The correlation coefficient of one band in one segment.
double segmentCorrelation(const double* x, const double* y) {
    static const double clip = std::pow(10.0, -kBetaDb / 20.0);
    double xEnergy = 0.0;
    double yEnergy = 0.0;
    for (int n = 0; n < kSegmentFrames; ++n) {
        xEnergy += x[n] * x[n];
        yEnergy += y[n] * y[n];
    }
    if (yEnergy == 0.0) return 0.0;
    const double alpha = std::sqrt(xEnergy / yEnergy);
    std::array<double, kSegmentFrames> clipped;
    double xSum = 0.0;
    double ySum = 0.0;
    for (int n = 0; n < kSegmentFrames; ++n) {
        clipped[n] = std::min(alpha * y[n], x[n] + x[n] * clip);
        xSum += x[n];
        ySum += clipped[n];
    }
    const double xMean = xSum / kSegmentFrames;
    const double yMean = ySum / kSegmentFrames;
    double xy = 0.0;
    double xx = 0.0;
    double yy = 0.0;
    for (int n = 0; n < kSegmentFrames; ++n) {
        const double dx = x[n] - xMean;
        const double dy = clipped[n] - yMean;
        xy += dx * dy;
        xx += dx * dx;
        yy += dy * dy;
    }
    const double norm = std::sqrt(xx) * std::sqrt(yy);
    return norm > 0.0 ? xy / norm : 0.0;
}

}  // namespace

double meanSegmentCorrelation(const Envelopes& reference, const Envelopes& processed) {
    const long long segments = reference.frames - kSegmentFrames + 1;
    double sum = 0.0;
    for (int j = 0; j < kBandCount; ++j) {
        const double* x = reference.band(j);
        const double* y = processed.band(j);
        for (long long s = 0; s < segments; ++s) sum += segmentCorrelation(x + s, y + s);
    }
    return sum / (static_cast<double>(segments) * kBandCount);
}

}  // namespace murmelix::analysis::detail
