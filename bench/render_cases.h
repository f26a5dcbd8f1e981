// The render-hash cases: parameter sets, sample rates, block splits and inputs
// that the builds of the module must all render to the same bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace murmelix_bench {

enum class Input { Noise, Subnormal, NonFinite, SignedZeros };

struct Override {
    int index;
    float value;
};

struct Case {
    const char* name;
    double sampleRate;
    std::vector<Override> params;  // over the defaults, in order
    std::vector<int> blockSizes;   // cycled
    int frames;
    Input input;
    // Every `changeEvery` blocks grainSizeMs alternates between its value and
    // `altGrainSizeMs`, so grains of different lengths sound together.
    int changeEvery;
    float altGrainSizeMs;
};

std::vector<Case> allCases();

// The case's input, interleaved stereo: each case starts it afresh and takes
// its samples in order, frame by frame, left before right.
class CaseInput {
public:
    explicit CaseInput(Input kind) : kind_(kind) {}
    float next(int frame, int channel);

private:
    float noise();

    Input kind_;
    uint32_t noiseState_ = 0x12345u;
};

// Where both of a case's 64-bit FNV-1a hashes of its output start.
constexpr uint64_t kRenderHashStart = 1469598103934665603ull;

// The case's line up to its hashes: number, name and sample rate, in columns.
std::string caseLabel(int index, const Case& c);

}  // namespace murmelix_bench
