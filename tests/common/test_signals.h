// Deterministic test input: the same samples for every call, on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace murmelix_test {

// Interleaved stereo: white noise on both sides plus a rising sweep, made
// without the math library so it is the same wherever the tests run.
std::vector<float> makeNoiseAndSweep(int frames, uint32_t seed);

// Separate left and right buffers, as plugin formats hand them over.
struct PlanarStereo {
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
};

// Speech-like material: a gliding voiced tone with a syllable-rate envelope
// and a little noise, different on each side.
PlanarStereo makeSpeechLikeStereo(size_t frames, double rateHz, uint32_t seed);

// Interleaved, any channel count: tones, a glide and noise in syllable-like
// bursts, so grains pick up varied material; values within +-0.7.
std::vector<float> makeToneAndNoiseBursts(long long frames, int channels, int sampleRateHz);

// White noise in [-1, 1) from a xorshift (13, 17, 5) generator. Real-time
// safe: it fills buffers inside a filtered child that may not call anything.
class XorshiftNoise {
public:
    explicit XorshiftNoise(uint32_t seed) : state_(seed) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
    }

private:
    uint32_t state_;
};

}  // namespace murmelix_test
