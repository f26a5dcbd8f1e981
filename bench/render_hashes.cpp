// Renders a broad set of parameter sets, sample rates and block splits through
// the built Murmelix.so and prints one output hash per case, so that two builds
// (before and after a change to the hot path) can be compared bit for bit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "include/murmelix_params.h"
#include "instance/instance.h"

namespace {

using murmelix::instance::Instance;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Input { Noise, Subnormal, NonFinite, SignedZeros };

struct Override {
    int index;
    float value;
};

struct Case {
    const char* name;
    double sampleRate;
    std::vector<Override> params;
    std::vector<int> blockSizes;  // cycled
    int frames;
    Input input;
    // Every `changeEvery` blocks grainSizeMs alternates between its value and
    // `altGrainSizeMs`, so grains of different lengths sound together.
    int changeEvery;
    float altGrainSizeMs;
};

uint32_t gNoiseState = 1;
float noise() {
    gNoiseState ^= gNoiseState << 13;
    gNoiseState ^= gNoiseState >> 17;
    gNoiseState ^= gNoiseState << 5;
    return static_cast<float>(gNoiseState >> 8) / 8388608.0f - 1.0f;
}

float inputSample(Input kind, int frame, int channel) {
    const float n = noise();
    switch (kind) {
    case Input::Noise: return n;
    case Input::Subnormal: return n * 1e-39f;
    case Input::NonFinite:
        if (frame % 10007 == 5) return channel ? kInf : kNaN;
        if (frame % 7919 == 3) return -kInf;
        return n;
    case Input::SignedZeros: return (frame / 64) % 2 ? (channel ? -0.0f : 0.0f) : n;
    }
    return n;
}

struct Hashes {
    uint64_t exact;      // every bit
    uint64_t valueOnly;  // every NaN counted as one value: payload and sign are the compiler's
};

void addToHash(uint64_t& hash, uint32_t word) {
    for (int b = 0; b < 4; ++b) {
        hash ^= (word >> (8 * b)) & 0xFFu;
        hash *= 1099511628211ull;
    }
}

Hashes renderCase(const Instance& m, const Case& c) {
    m.setDefaultParams();
    for (const Override& o : c.params) m.setParam(o.index, o.value);
    const float grainSizeMs = m.param(murmelix::kGrainSizeMs);
    m.init(c.sampleRate);
    gNoiseState = 0x12345u;

    Hashes hash = {1469598103934665603ull, 1469598103934665603ull};
    std::vector<float> block;
    int done = 0;
    int blockIndex = 0;
    while (done < c.frames) {
        int n = c.blockSizes[blockIndex % c.blockSizes.size()];
        if (n > c.frames - done) n = c.frames - done;
        if (c.changeEvery > 0) {
            const bool alt = (blockIndex / c.changeEvery) % 2 == 1;
            m.setParam(murmelix::kGrainSizeMs, alt ? c.altGrainSizeMs : grainSizeMs);
        }
        block.resize(2 * static_cast<size_t>(n));
        for (int f = 0; f < n; ++f) {
            block[2 * f] = inputSample(c.input, done + f, 0);
            block[2 * f + 1] = inputSample(c.input, done + f, 1);
        }
        m.process(block.data(), n);
        for (float sample : block) {
            uint32_t bits;
            std::memcpy(&bits, &sample, sizeof bits);
            addToHash(hash.exact, bits);
            addToHash(hash.valueOnly, std::isnan(sample) ? 0x7FC00000u : bits);
        }
        done += n;
        ++blockIndex;
    }
    return hash;
}

std::vector<Case> allCases() {
    const std::vector<Override> sixVoices = {{8, 6.0f}, {1, 40.0f}, {0, 400.0f}, {6, 0.9f}};
    const std::vector<int> mixed = {1, 37, 256, 3, 4096, 64, 511};
    std::vector<Case> cases;
    const double rates[] = {44100.0, 48000.0, 96000.0, 8000.0, 192000.0};
    for (double rate : rates) {
        cases.push_back({"defaults", rate, {}, {64}, 200000, Input::Noise, 0, 0.0f});
        cases.push_back({"six-voices", rate, sixVoices, {512}, 200000, Input::Noise, 0, 0.0f});
    }
    const int splits[] = {1, 37, 64, 512, 4096};
    for (int split : splits) {
        cases.push_back({"defaults-split", 44100.0, {}, {split}, 150000, Input::Noise, 0, 0.0f});
        cases.push_back({"six-split", 44100.0, sixVoices, {split}, 150000, Input::Noise, 0, 0.0f});
    }
    cases.push_back(
        {"six-long-ring-wrap", 48000.0, sixVoices, mixed, 700000, Input::Noise, 0, 0.0f});
    cases.push_back({"minimums",
                     44100.0,
                     {{0, 20.0f},
                      {1, 1.0f},
                      {2, 0.0f},
                      {3, 0.0f},
                      {4, 0.0f},
                      {5, 0.0f},
                      {6, 0.0f},
                      {7, 0.0f},
                      {8, 1.0f},
                      {9, 0.0f}},
                     mixed,
                     150000,
                     Input::Noise,
                     0,
                     0.0f});
    cases.push_back({"maximums",
                     44100.0,
                     {{0, 400.0f},
                      {1, 40.0f},
                      {2, 1.0f},
                      {3, 500.0f},
                      {4, 1.0f},
                      {5, 24.0f},
                      {6, 1.0f},
                      {7, 1.0f},
                      {8, 6.0f},
                      {9, 1.0f}},
                     mixed,
                     300000,
                     Input::Noise,
                     0,
                     0.0f});
    cases.push_back({"tiny-grains",
                     44100.0,
                     {{0, 0.1f}, {1, 40.0f}, {8, 6.0f}},
                     mixed,
                     100000,
                     Input::Noise,
                     0,
                     0.0f});
    cases.push_back({"huge-grains",
                     44100.0,
                     {{0, 5000.0f}, {1, 40.0f}, {8, 6.0f}, {6, 1.0f}},
                     mixed,
                     600000,
                     Input::Noise,
                     0,
                     0.0f});
    cases.push_back({"negative-scramble",
                     44100.0,
                     {{3, -800.0f}, {8, 6.0f}, {1, 30.0f}},
                     mixed,
                     150000,
                     Input::Noise,
                     0,
                     0.0f});
    cases.push_back(
        {"huge-scramble", 44100.0, {{3, 1e9f}, {8, 6.0f}}, mixed, 100000, Input::Noise, 0, 0.0f});
    cases.push_back(
        {"pan-beyond", 44100.0, {{7, 1.7f}, {8, 6.0f}}, mixed, 100000, Input::Noise, 0, 0.0f});
    cases.push_back({"pitch-far",
                     44100.0,
                     {{5, 300.0f}, {8, 6.0f}, {4, 0.5f}},
                     mixed,
                     150000,
                     Input::Noise,
                     0,
                     0.0f});
    cases.push_back({"pitch-huge-negative",
                     44100.0,
                     {{5, -1e6f}, {8, 6.0f}, {4, 0.5f}},
                     mixed,
                     100000,
                     Input::Noise,
                     0,
                     0.0f});
    cases.push_back(
        {"pitch-nan", 44100.0, {{5, kNaN}, {8, 4.0f}}, mixed, 100000, Input::Noise, 0, 0.0f});
    cases.push_back(
        {"pitch-inf", 44100.0, {{5, kInf}, {8, 4.0f}}, mixed, 100000, Input::Noise, 0, 0.0f});
    cases.push_back({"rate-nan", 44100.0, {{1, kNaN}}, mixed, 50000, Input::Noise, 0, 0.0f});
    cases.push_back(
        {"rate-inf", 44100.0, {{1, kInf}, {8, 6.0f}}, mixed, 100000, Input::Noise, 0, 0.0f});
    cases.push_back({"rate-zero", 44100.0, {{1, 0.0f}}, mixed, 300000, Input::Noise, 0, 0.0f});
    cases.push_back({"jitter-nan", 44100.0, {{2, kNaN}}, mixed, 50000, Input::Noise, 0, 0.0f});
    cases.push_back(
        {"density-odd", 44100.0, {{8, 2.5f}, {1, 40.0f}}, mixed, 100000, Input::Noise, 0, 0.0f});
    cases.push_back(
        {"density-inf", 44100.0, {{8, kInf}, {1, 40.0f}}, mixed, 100000, Input::Noise, 0, 0.0f});
    cases.push_back({"density-nan", 44100.0, {{8, kNaN}}, mixed, 100000, Input::Noise, 0, 0.0f});
    cases.push_back(
        {"grain-size-nan", 44100.0, {{0, kNaN}, {8, 6.0f}}, mixed, 50000, Input::Noise, 0, 0.0f});
    cases.push_back(
        {"grain-size-inf", 44100.0, {{0, kInf}, {8, 6.0f}}, mixed, 300000, Input::Noise, 0, 0.0f});
    cases.push_back(
        {"repeat-nan", 44100.0, {{6, kNaN}, {8, 6.0f}}, mixed, 100000, Input::Noise, 0, 0.0f});
    cases.push_back({"mix-out-of-range",
                     44100.0,
                     {{9, -2.0f}, {8, 6.0f}},
                     mixed,
                     100000,
                     Input::Noise,
                     0,
                     0.0f});
    cases.push_back({"sample-rate-zero", 0.0, {}, mixed, 20000, Input::Noise, 0, 0.0f});
    cases.push_back({"sample-rate-odd",
                     12345.678,
                     {{8, 6.0f}, {1, 40.0f}},
                     mixed,
                     100000,
                     Input::Noise,
                     0,
                     0.0f});
    cases.push_back(
        {"subnormal-input", 44100.0, sixVoices, {64}, 100000, Input::Subnormal, 0, 0.0f});
    cases.push_back(
        {"nonfinite-input", 44100.0, sixVoices, mixed, 100000, Input::NonFinite, 0, 0.0f});
    cases.push_back(
        {"signed-zero-input", 44100.0, {{9, 1.0f}}, mixed, 100000, Input::SignedZeros, 0, 0.0f});
    // NaNs of different payloads and signs meeting in one sum or product.
    cases.push_back({"pan-beyond-nonfinite-input",
                     44100.0,
                     {{7, 1.7f}, {8, 6.0f}, {1, 30.0f}},
                     mixed,
                     150000,
                     Input::NonFinite,
                     0,
                     0.0f});
    cases.push_back({"pitch-nan-pan-beyond",
                     44100.0,
                     {{5, kNaN}, {7, -1.5f}, {8, 6.0f}},
                     mixed,
                     150000,
                     Input::Noise,
                     0,
                     0.0f});
    cases.push_back({"pitch-nan-nonfinite-input",
                     48000.0,
                     {{5, kNaN}, {8, 6.0f}, {4, 0.5f}},
                     mixed,
                     150000,
                     Input::NonFinite,
                     0,
                     0.0f});
    cases.push_back({"pitch-inf-pan-beyond",
                     44100.0,
                     {{5, kInf}, {7, 3.0f}, {8, 5.0f}},
                     mixed,
                     100000,
                     Input::NonFinite,
                     0,
                     0.0f});
    // Lengths that change while grains sound: two lengths, then many.
    cases.push_back({"size-switching", 44100.0, sixVoices, {64}, 300000, Input::Noise, 7, 35.0f});
    cases.push_back(
        {"size-switching-fast", 48000.0, sixVoices, {1, 17, 3}, 200000, Input::Noise, 50, 399.5f});
    cases.push_back({"size-switching-repeat",
                     44100.0,
                     {{8, 6.0f}, {1, 40.0f}, {0, 100.0f}, {6, 0.95f}},
                     {256},
                     300000,
                     Input::Noise,
                     3,
                     100.03f});
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<Instance> module;
    try {
        module = std::make_unique<Instance>(argc > 1 ? argv[1] : "./Murmelix.so");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murmelix_render_hashes: %s\n", error.what());
        return 1;
    }
    const Instance& m = *module;
    int index = 0;
    for (const Case& c : allCases()) {
        const Hashes h = renderCase(m, c);
        std::printf("%02d %-26s %10.3f exact %016llx values %016llx\n", index++, c.name,
                    c.sampleRate, static_cast<unsigned long long>(h.exact),
                    static_cast<unsigned long long>(h.valueOnly));
    }
    return 0;
}
