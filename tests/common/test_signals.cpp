// Deterministic test input: noise, sweeps, tones and glides from fixed arithmetic.
#include "tests/common/test_signals.h"

#include <cmath>

namespace murmelix_test {

namespace {

// M_PI's digits; M_PI itself is not standard C++, and mingw-w64 hides it.
constexpr double kPi = 3.14159265358979323846;
// Fewer digits than kPi, as the speech-like signal has always been made.
constexpr double kShortPi = 3.14159265358979;

}  // namespace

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

PlanarStereo makeSpeechLikeStereo(size_t frames, double rateHz, uint32_t seed) {
    PlanarStereo signal;
    signal.left.resize(frames);
    signal.right.resize(frames);
    uint32_t noise = seed | 1u;
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rateHz;
        phase += (140.0 + 40.0 * std::sin(2.0 * kShortPi * 0.7 * t)) / rateHz;
        const double syllable = 0.5 + 0.5 * std::sin(2.0 * kShortPi * 4.0 * t);
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
        const double voice = syllable * std::sin(2.0 * kShortPi * phase);
        signal.left[i] = static_cast<float>(0.5 * voice + hiss);
        signal.right[i] = static_cast<float>(0.4 * voice - hiss);
    }
    return signal;
}

std::vector<float> makeToneAndNoiseBursts(long long frames, int channels, int sampleRateHz) {
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    uint32_t noise = 0x12345678u;
    const double rate = sampleRateHz;
    for (long long frame = 0; frame < frames; ++frame) {
        const double t = frame / rate;
        // Syllable-like bursts of about 5 Hz.
        const double envelope = 0.5 + 0.5 * std::sin(2.0 * kPi * 5.0 * t);
        const double glide = std::sin(2.0 * kPi * (180.0 * t + 60.0 * t * t));
        for (int channel = 0; channel < channels; ++channel) {
            noise = noise * 1664525u + 1013904223u;
            const double white = (static_cast<double>(noise >> 8) / 8388608.0) - 1.0;
            const double tone = std::sin(2.0 * kPi * (440.0 + 110.0 * channel) * t);
            samples[frame * channels + channel] =
                static_cast<float>(envelope * (0.35 * glide + 0.2 * tone) + 0.1 * white);
        }
    }
    return samples;
}

}  // namespace murmelix_test
