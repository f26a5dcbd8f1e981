// The shared test input: noise plus a sweep, from integer and double arithmetic only.
#include "test_signal.h"

#include <cstring>

namespace modtest {

std::vector<float> makeNoiseAndSweep(int frames, uint32_t seed) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    uint64_t lcg = 0x2545F4914F6CDD1Dull ^ seed;
    auto noise = [&lcg]() {
        lcg = lcg * 6364136223846793005ull + 1442695040888963407ull;
        const int32_t top24 = static_cast<int32_t>(lcg >> 40) - (1 << 23);
        return static_cast<float>(top24) / 8388608.0f;  // [-1, 1)
    };
    // The sweep's phase rises quadratically from 50 Hz towards ~8 kHz at 44.1 kHz;
    // a parabola per half cycle stands in for a sine without a math library.
    double phase = 0.0;
    for (int f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / frames;
        phase += (50.0 + 8000.0 * t) / 44100.0;
        phase -= static_cast<double>(static_cast<int64_t>(phase));
        const double p = phase < 0.5 ? phase * 2.0 : (phase - 0.5) * 2.0;
        const double half = 4.0 * p * (1.0 - p);
        const float sweep = static_cast<float>(phase < 0.5 ? half : -half);
        out[2 * f] = 0.25f * noise() + 0.5f * sweep;
        out[2 * f + 1] = 0.25f * noise() - 0.4f * sweep;
    }
    return out;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

long firstDifferentFrame(const std::vector<float>& a, const std::vector<float>& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i / 2);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(n / 2);
}

}  // namespace modtest
