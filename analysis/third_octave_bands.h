// The 15 one-third-octave bands STOI groups its FFT bins into.
#pragma once

#include <array>

#include "analysis/stoi_frames.h"

namespace murmelix::analysis::detail {

struct Band {
    double centreHz;
    int firstBin;  // the bins firstBin .. endBin - 1 of the 512-point FFT at 10 kHz
    int endBin;
};

// Centres 150 * 2^(k/3) Hz, k = 0..14 (150 Hz to 3.8 kHz); the edges are the
// geometric means of neighbouring centres, each moved to the nearest FFT bin.
const std::array<Band, kBandCount>& thirdOctaveBands();

}  // namespace murmelix::analysis::detail
