// Frame levels and the overlap-add.
#include "analysis/silent_frames.h"

#include <cmath>

namespace murmelix::analysis::detail {

// The level in dB of the windowed frame's root mean square. An all-zero frame gives minus
// infinity, which compares below every finite threshold.
double frameLevel(const float* frame) {
    const auto& w = hannWindow();
    double energy = 0.0;
    for (int n = 0; n < kFrameLength; ++n) energy += (w[n] * frame[n]) * (w[n] * frame[n]);
    return 20.0 * std::log10(std::sqrt(energy) / std::sqrt(kFrameLength));
}

void windowedRebuiltFrame(const float* previousHalf, const float* current, const float* nextHalf,
                          double* in) {
    const auto& w = hannWindow();
    // The first frame has nothing before it to overlap, so its first half is its own samples
    // alone, windowed once for the overlap-add and once more for the analysis.
    if (previousHalf == nullptr) {
        for (int n = 0; n < kHop; ++n) {
            in[n] = (current[n] * w[n]) * w[n];
            in[n + kHop] = (current[n + kHop] * w[n + kHop] + nextHalf[n] * w[n]) * w[n + kHop];
        }
        return;
    }
    for (int n = 0; n < kHop; ++n) {
        // The previous frame's second half fades out under the window's second half while this
        // frame fades in; the last factor windows their sum for analysis.
        in[n] = (previousHalf[n] * w[n + kHop] + current[n] * w[n]) * w[n];
        in[n + kHop] = (current[n + kHop] * w[n + kHop] + nextHalf[n] * w[n]) * w[n + kHop];
    }
}

}  // namespace murmelix::analysis::detail
