// Band edges as the paper and its reference code place them.
#include "analysis/third_octave_bands.h"

#include <cmath>

#include "analysis/stoi.h"

namespace murmelix::analysis::detail {

namespace {

// The bin whose frequency is nearest to `hz`; the lower one on a tie.
int nearestBin(double hz) {
    int best = 0;
    double bestDistance = INFINITY;
    for (int k = 0; k < kBinCount; ++k) {
        const double distance = std::fabs(k * static_cast<double>(kStoiRateHz) / kFftLength - hz);
        if (distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

const std::array<Band, kBandCount>& thirdOctaveBands() {
    static const std::array<Band, kBandCount> bands = [] {
        std::array<Band, kBandCount> b{};
        for (int k = 0; k < kBandCount; ++k) {
            const double lower = kLowestCentreHz * std::pow(2.0, (2.0 * k - 1.0) / 6.0);
            const double upper = kLowestCentreHz * std::pow(2.0, (2.0 * k + 1.0) / 6.0);
            b[k] = Band{kLowestCentreHz * std::pow(2.0, k / 3.0), nearestBin(lower),
                        nearestBin(upper)};
        }
        return b;
    }();
    return bands;
}

}  // namespace murmelix::analysis::detail
