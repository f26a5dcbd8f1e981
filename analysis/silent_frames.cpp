// Frame levels, the 40 dB rule and the overlap-add.
#include "analysis/silent_frames.h"

#include <algorithm>
#include <cmath>

#include "analysis/parallel_tasks.h"
#include "analysis/stoi_frames.h"

namespace murmelix::analysis::detail {

std::vector<double> frameLevels(const std::vector<float>& x) {
    const auto& w = hannWindow();
    const long long frames = frameCount(static_cast<long long>(x.size()));
    std::vector<double> levels(static_cast<size_t>(frames));
    splitAcrossThreads(frames, [&](size_t, long long first, long long end) {
        for (long long f = first; f < end; ++f) {
            const float* frame = x.data() + f * kHop;
            double energy = 0.0;
            for (int n = 0; n < kFrameLength; ++n) energy += (w[n] * frame[n]) * (w[n] * frame[n]);
            levels[static_cast<size_t>(f)] =
                20.0 * std::log10(std::sqrt(energy) / std::sqrt(kFrameLength));
        }
    });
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

void windowedRebuiltFrame(const float* signal, const std::vector<long long>& kept, long long c,
                          double* in) {
    const auto& w = hannWindow();
    const float* current = signal + kept[c] * kHop;
    const float* next = signal + kept[c + 1] * kHop;
    if (c == 0) {
        for (int n = 0; n < kHop; ++n) {
            in[n] = (current[n] * w[n]) * w[n];
            in[n + kHop] = (current[n + kHop] * w[n + kHop] + next[n] * w[n]) * w[n + kHop];
        }
        return;
    }
    const float* previous = signal + kept[c - 1] * kHop + kHop;
    for (int n = 0; n < kHop; ++n) {
        in[n] = (previous[n] * w[n + kHop] + current[n] * w[n]) * w[n];
        in[n + kHop] = (current[n + kHop] * w[n + kHop] + next[n] * w[n]) * w[n + kHop];
    }
}

}  // namespace murmelix::analysis::detail
