// The render-hash cases, for the render-hash tool and for other builds that replay them.
#include "bench/render_cases.h"

#include <cstdio>
#include <limits>

namespace murmelix_bench {

namespace {

// Builds the fixed list of render cases and the deterministic stereo input that each one plays.
// allCases combines parameter overrides, a sample rate, a cycle of block lengths and a kind of
// input; CaseInput then yields the samples one call at a time, and caseLabel formats the text
// printed before the hashes. Each call to next advances one noise state, so a replay must ask for
// the samples in the same order.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

// A 32-bit xorshift step maps a nonzero state to another nonzero one; from 0 it would stay at 0
// and return -1 forever. The seed 0x12345 first becomes 0xA95BBF51, which gives about 0.3231.
float CaseInput::noise() {
    noiseState_ ^= noiseState_ << 13;
    noiseState_ ^= noiseState_ >> 17;
    noiseState_ ^= noiseState_ << 5;
    // The top 24 bits fit a float exactly. Dividing by 2^23 and subtracting 1 maps them without
    // rounding to the range from -1 up to, but not including, 1.
    return static_cast<float>(noiseState_ >> 8) / 8388608.0f - 1.0f;
}

float CaseInput::next(int frame, int channel) {
    // Drawn even when a special value replaces it, so the noise position depends on the number of
    // calls alone, whatever the kind of input.
    const float n = noise();
    switch (kind_) {
    case Input::Noise: return n;
    // The smallest normal float is about 1.18e-38, so a product no larger than 1e-39 is subnormal
    // or zero.
    case Input::Subnormal: return n * 1e-39f;
    case Input::NonFinite:
        // Frames 5, 10012, 20019 and so on carry NaN on the left and +infinity on the right;
        // frames 3, 7922, 15841 carry -infinity on both channels.
        if (frame % 10007 == 5) return channel ? kInf : kNaN;
        if (frame % 7919 == 3) return -kInf;
        return n;
    // Frames 0 to 63 are noise, 64 to 127 zeros, and so on. +0 and -0 compare equal, but a hash of
    // the bits tells them apart.
    case Input::SignedZeros: return (frame / 64) % 2 ? (channel ? -0.0f : 0.0f) : n;
    }
    return n;
}

// The name column is 26 wide, which "pan-beyond-nonfinite-input" fills exactly; a longer name
// would shift the rate. snprintf cuts the label at 63 characters.
std::string caseLabel(int index, const Case& c) {
    char label[64];
    std::snprintf(label, sizeof label, "%02d %-26s %10.3f", index, c.name, c.sampleRate);
    return label;
}

// A case's number is its position here, so inserting one renumbers those after it. The last two
// fields control grain size switching, which a changeEvery of 0 turns off.
std::vector<Case> allCases() {
    const std::vector<Override> sixVoices = {{8, 6.0f}, {1, 40.0f}, {0, 400.0f}, {6, 0.9f}};
    // One cycle is 4968 frames. The 700000-frame case runs 140 cycles, then ends within the next,
    // its block of 511 cut to 23.
    const std::vector<int> mixed = {1, 37, 256, 3, 4096, 64, 511};
    std::vector<Case> cases;
    const double rates[] = {44100.0, 48000.0, 96000.0, 8000.0, 192000.0};
    for (double rate : rates) {
        cases.push_back({"defaults", rate, {}, {64}, 200000, Input::Noise, 0, 0.0f});
        cases.push_back({"six-voices", rate, sixVoices, {512}, 200000, Input::Noise, 0, 0.0f});
    }
    const int splits[] = {1, 37, 64, 512, 4096};
    // The render hash does not mark block ends, so the lines for one parameter set can also be
    // compared across splits. At 4096 the last block has 2544 frames.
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
    // NaN fails every ordered comparison, so a limit written with < or > may pass it on or replace
    // it, depending on how the test is phrased.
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
    // Which payload and sign survive when two NaNs meet can depend on operand order, so builds may
    // differ here in the exact hash yet agree in the one that folds NaNs together.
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
    // Fifty blocks of this cycle are about 350 frames, so the size flips roughly every 7 ms,
    // between 400 and the nearby 399.5.
    cases.push_back(
        {"size-switching-fast", 48000.0, sixVoices, {1, 17, 3}, 200000, Input::Noise, 50, 399.5f});
    // The size flips every 3 * 256 = 768 frames. At 44100 Hz, 100 ms is 4410 frames and 100.03 ms
    // about 4411.3, so the two lengths differ by little more than one frame.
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

}  // namespace murmelix_bench
