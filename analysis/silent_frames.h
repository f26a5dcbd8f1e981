// Dropping the frames where the reference is silent, and rebuilding both signals without them.
#pragma once

#include <vector>

namespace murmelix::analysis::detail {

// The level of each frame of x (Hann-windowed, 256 samples, 50 % overlap) in
// dB: 20 log10(|w x| / sqrt(256)); -inf for a frame of zeros.
std::vector<double> frameLevels(const std::vector<float>& x);

// Of the first `frames` frames, those whose level is more than 40 dB below the
// loudest of them are silent: the indices of the others, in order. Empty when
// every one of them is a frame of zeros.
std::vector<long long> framesToKeep(const std::vector<double>& levels, long long frames);

// The kept frames of a signal, the one with index k starting at signal + 128 k,
// windowed and overlap-added one after another at the 128-sample hop, make a
// signal 128 (kept - 1) + 256 samples long, as the authors' reference code
// rebuilds it; it has kept - 1 frames. Frame c of it, windowed again for
// analysis, into in[0, 256). The two halves add up in the order the
// overlap-add would, so each frame is that of the whole rebuilt signal, and
// frames can be made in any order, on any thread.
void windowedRebuiltFrame(const float* signal, const std::vector<long long>& kept, long long c,
                          double* in);

}  // namespace murmelix::analysis::detail
