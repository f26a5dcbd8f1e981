// The framing STOI uses throughout: its constants, its window, its frame count.
#pragma once

#include <array>
#include <cmath>

namespace murmelix::analysis::detail {

inline constexpr int kFrameLength = 256;  // 25.6 ms at 10 kHz
inline constexpr int kHop = 128;          // 50 % overlap
inline constexpr int kFftLength = 512;
inline constexpr int kBinCount = kFftLength / 2 + 1;
inline constexpr int kBandCount = 15;
inline constexpr double kLowestCentreHz = 150.0;
inline constexpr int kSegmentFrames = 30;        // N: 384 ms of frames per segment
inline constexpr double kBetaDb = -15.0;         // the lower signal-to-distortion bound
inline constexpr double kDynamicRangeDb = 40.0;  // frames further below the loudest are silent

// Frames start at whole hops and lie wholly inside the signal, the last sample
// excluded, as the authors' reference code frames a signal (starts 1:K:L-N in
// one-based terms).
inline long long frameCount(long long length) {
    return length > kFrameLength ? (length - kFrameLength - 1) / kHop + 1 : 0;
}

// The symmetric Hann window without its zero end points, as MATLAB's hanning(256):
// 0.5 (1 - cos(2 pi n / 257)), n = 1..256.
inline const std::array<double, kFrameLength>& hannWindow() {
    static const std::array<double, kFrameLength> window = [] {
        std::array<double, kFrameLength> w{};
        const double pi = std::acos(-1.0);
        for (int n = 0; n < kFrameLength; ++n) {
            w[n] = 0.5 * (1.0 - std::cos(2.0 * pi * (n + 1) / (kFrameLength + 1)));
        }
        return w;
    }();
    return window;
}

}  // namespace murmelix::analysis::detail
