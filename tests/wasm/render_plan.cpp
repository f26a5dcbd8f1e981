// Writes the golden sets and the render-hash cases, inputs included, as files
// that a host of another build of the module replays: plan.json and one raw
// float32 file per input.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/render_cases.h"
#include "include/murmelix_params.h"
#include "tests/common/bits.h"
#include "tests/common/golden_sets.h"

namespace {

using murmelix_bench::Case;
using murmelix_bench::Input;

// Floats go as their bits: JSON has no NaN or infinity.
using murmelix_test::bitsOf;

// A JSON number that reads back as exactly this double.
std::string exactNumber(double value) {
    // Seventeen significant digits bring back any finite double: 0.1 is written as
    // 0.10000000000000001. The longest text, with sign, point and a three-digit exponent, is 24
    // characters and fits. The value must be finite, since it goes into the JSON as a bare number.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The name serves both as a JSON key and as part of a file name, so each kind needs its own. The
// return after the switch is reached only by a value outside the listed kinds.
const char* inputName(Input kind) {
    switch (kind) {
    case Input::Noise: return "noise";
    case Input::Subnormal: return "subnormal";
    case Input::NonFinite: return "nonfinite";
    case Input::SignedZeros: return "signed-zeros";
    }
    return "noise";
}

// Little-endian float32, as the module's hosts hash their output.
void writeSamples(const std::string& path, const std::vector<float>& samples) {
    std::vector<unsigned char> bytes(4 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // Shifting the bits out makes the file the same on a host of either byte order and keeps
        // NaN payloads: 1.0f is 0x3F800000 and is written as 00 00 80 3F.
        const uint32_t bits = bitsOf(samples[i]);
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one test covers opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Returns one JSON member with no comma or newline after it; main adds those. The file name
// written here must match the "input" entry below.
std::string goldenPart(const std::string& folder) {
    writeSamples(folder + "/golden_input.f32", murmelix_test::goldenInput());
    std::string json = "  \"golden\": {\n";
    json += "    \"sampleRateHz\": " + exactNumber(murmelix_test::kGoldenRateHz) + ",\n";
    json += "    \"blockFrames\": " + std::to_string(murmelix_test::kGoldenBlockFrames) + ",\n";
    json += "    \"frames\": " + std::to_string(murmelix_test::kGoldenFrames) + ",\n";
    json += "    \"input\": \"golden_input.f32\",\n    \"sets\": [\n";
    const std::vector<murmelix_test::GoldenSet> sets = murmelix_test::goldenSets();
    for (size_t i = 0; i < sets.size(); ++i) {
        // The position in paramBits is the parameter index, and 0.5f appears as 1056964608. Names
        // are inserted without escaping, so they must not contain quotes or backslashes.
        json += "      {\"name\": \"" + sets[i].name + "\", \"paramBits\": [";
        for (int p = 0; p < murmelix::kParamCount; ++p)
            json += (p ? ", " : "") + std::to_string(bitsOf(sets[i].params[p]));
        json += i + 1 < sets.size() ? "]},\n" : "]}\n";
    }
    return json + "    ]\n  }";
}

// Every case starts its input afresh, so one stream per kind, as long as the
// longest case that reads it, serves them all.
std::string inputsPart(const std::string& folder, const std::vector<Case>& cases) {
    // The first lookup of a kind inserts 0, so even a kind with only empty cases gets an entry. If
    // two cases read noise for 1000 and 4000 frames, one file of 4000 is written and the shorter
    // case uses its start.
    std::map<Input, int> longest;
    for (const Case& c : cases)
        if (c.frames > longest[c.input]) longest[c.input] = c.frames;
    std::string json = "    \"inputs\": {\n";
    size_t written = 0;
    for (const auto& [kind, frames] : longest) {
        murmelix_bench::CaseInput input(kind);
        std::vector<float> samples(2 * static_cast<size_t>(frames));
        for (int f = 0; f < frames; ++f) {
            // The generator is asked in frame order, channel 0 before channel 1, which is also the
            // interleaving in the file.
            samples[2 * f] = input.next(f, 0);
            samples[2 * f + 1] = input.next(f, 1);
        }
        const std::string file = std::string("render_input_") + inputName(kind) + ".f32";
        writeSamples(folder + "/" + file, samples);
        json += std::string("      \"") + inputName(kind) + "\": {\"file\": \"" + file +
                "\", \"frames\": " + std::to_string(frames) + "}";
        json += ++written < longest.size() ? ",\n" : "\n";
    }
    // The comma belongs here because renderPart always adds the cases after this member.
    return json + "    },\n";
}

std::string renderPart(const std::string& folder) {
    const std::vector<Case> cases = murmelix_bench::allCases();
    std::string json = "  \"render\": {\n";
    char hashStart[24];
    // Sixteen hex digits and the closing null fit in 24 bytes. The hash is a string because many
    // JSON readers turn numbers into doubles, which are exact for integers only up to 2^53.
    std::snprintf(hashStart, sizeof hashStart, "%016llx",
                  static_cast<unsigned long long>(murmelix_bench::kRenderHashStart));
    json += std::string("    \"hashStart\": \"") + hashStart + "\",\n";
    json += "    \"grainSizeIndex\": " + std::to_string(murmelix::kGrainSizeMs) + ",\n";
    json += inputsPart(folder, cases);
    json += "    \"cases\": [\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        json += "      {\"label\": \"" + murmelix_bench::caseLabel(static_cast<int>(i), c) + "\",";
        json += " \"sampleRateHz\": " + exactNumber(c.sampleRate) + ", \"overrides\": [";
        // Each override is an [index, bits] pair, so index 2 set to 1.0f gives [2, 1065353216]. A
        // case without overrides gets an empty list.
        for (size_t o = 0; o < c.params.size(); ++o)
            json += (o ? ", [" : "[") + std::to_string(c.params[o].index) + ", " +
                    std::to_string(bitsOf(c.params[o].value)) + "]";
        json += "], \"blockSizes\": [";
        for (size_t b = 0; b < c.blockSizes.size(); ++b)
            json += (b ? ", " : "") + std::to_string(c.blockSizes[b]);
        json += "], \"frames\": " + std::to_string(c.frames);
        json += std::string(", \"input\": \"") + inputName(c.input) + "\"";
        json += ", \"changeEvery\": " + std::to_string(c.changeEvery);
        json += ", \"altGrainSizeMsBits\": " + std::to_string(bitsOf(c.altGrainSizeMs));
        json += i + 1 < cases.size() ? "},\n" : "}\n";
    }
    return json + "    ]\n  }";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: murmelix_render_plan FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        // Both parts write their sample files while this string is built, before plan.json is
        // opened. If one of them throws, an existing plan.json is left untouched.
        const std::string json = "{\n" + goldenPart(folder) + ",\n" + renderPart(folder) + "\n}\n";
        std::ofstream out(folder + "/plan.json", std::ios::trunc);
        out << json;
        // Closing first flushes the buffer, so a write that fails only at the end, as on a full
        // disk, is still caught by the test below.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + folder + "/plan.json");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murmelix_render_plan: %s\n", error.what());
        return 1;
    }
    return 0;
}
