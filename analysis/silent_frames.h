// Dropping the frames where the reference is silent, and rebuilding both signals without them.
#pragma once

#include <vector>

namespace murmelix::analysis::detail {

// The level of each frame of x (Hann-windowed, 256 samples, 50 % overlap) in
// dB: 20 log10(|w x| / sqrt(256)); -inf for a frame of zeros.
std::vector<double> frameLevels(const std::vector<double>& x);

// Of the first `frames` frames, those whose level is more than 40 dB below the
// loudest of them are silent: the indices of the others, in order. Empty when
// every one of them is a frame of zeros.
std::vector<long long> framesToKeep(const std::vector<double>& levels, long long frames);

// The kept frames of x, the frame with index k starting at sample offset + 128 k,
// windowed and overlap-added one after another at the 128-sample hop: a signal
// 128 (kept - 1) + 256 samples long, as the authors' reference code rebuilds it.
std::vector<double> rebuildFromFrames(const std::vector<double>& x,
                                      const std::vector<long long>& kept, long long offset);

}  // namespace murmelix::analysis::detail
