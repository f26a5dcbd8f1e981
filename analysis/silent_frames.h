// The frames where the reference is silent, and the frames of both signals rebuilt without them.
#pragma once

#include "analysis/stoi_frames.h"

namespace murmelix::analysis::detail {

// The level of one 256-sample frame (Hann-windowed) in dB:
// 20 log10(|w x| / sqrt(256)); -inf for a frame of zeros.
double frameLevel(const float* frame);

// Whether a frame at `level` is kept, the loudest frame being at `loudest`:
// frames more than 40 dB below it are silent.
inline bool isKept(double level, double loudest) {
    return level - loudest + kDynamicRangeDb > 0.0;
}

// The kept frames of a signal, windowed and overlap-added one after another
// at the 128-sample hop, make a signal 128 (kept - 1) + 256 samples long, as
// the authors' reference code rebuilds it; it has kept - 1 frames. One frame
// of it, windowed again for analysis, into in[0, 256): previousHalf is the
// second half of the kept frame before (null for the first frame), current
// the kept frame itself, nextHalf the first half of the kept frame after.
// The two halves add up in the order the overlap-add would, so each frame
// is that of the whole rebuilt signal, and frames can be made in any order,
// on any thread. Where the neighbours are the frames next to it in the
// signal (previousHalf == current, nextHalf == current + 128), this is the
// frame of the signal itself as the rebuilt one holds it.
void windowedRebuiltFrame(const float* previousHalf, const float* current, const float* nextHalf,
                          double* in);

}  // namespace murmelix::analysis::detail
