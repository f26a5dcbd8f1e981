// Frame levels, the 40 dB rule and the overlap-add.
#include "analysis/silent_frames.h"

#include <algorithm>
#include <cmath>

#include "analysis/stoi_frames.h"

namespace murmelix::analysis::detail {

std::vector<double> frameLevels(const std::vector<double>& x) {
    const auto& w = hannWindow();
    const long long frames = frameCount(static_cast<long long>(x.size()));
    std::vector<double> levels(static_cast<size_t>(frames));
    for (long long f = 0; f < frames; ++f) {
        const double* frame = x.data() + f * kHop;
        double energy = 0.0;
        for (int n = 0; n < kFrameLength; ++n) energy += (w[n] * frame[n]) * (w[n] * frame[n]);
        levels[static_cast<size_t>(f)] =
            20.0 * std::log10(std::sqrt(energy) / std::sqrt(kFrameLength));
    }
    return levels;
}

std::vector<long long> framesToKeep(const std::vector<double>& levels, long long frames) {
    std::vector<long long> kept;
    if (frames <= 0) return kept;
    const double loudest = *std::max_element(levels.begin(), levels.begin() + frames);
    if (loudest == -INFINITY) return kept;
    for (long long f = 0; f < frames; ++f) {
        if (levels[static_cast<size_t>(f)] - loudest + kDynamicRangeDb > 0.0) kept.push_back(f);
    }
    return kept;
}

std::vector<double> rebuildFromFrames(const std::vector<double>& x,
                                      const std::vector<long long>& kept, long long offset) {
    if (kept.empty()) return {};
    const auto& w = hannWindow();
    std::vector<double> out(static_cast<size_t>(kHop * (kept.size() - 1) + kFrameLength), 0.0);
    for (size_t slot = 0; slot < kept.size(); ++slot) {
        const double* in = x.data() + offset + kept[slot] * kHop;
        double* o = out.data() + slot * kHop;
        for (int n = 0; n < kFrameLength; ++n) o[n] += in[n] * w[n];
    }
    return out;
}

}  // namespace murmelix::analysis::detail
