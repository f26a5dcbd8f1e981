// Raw stereo frames through Murmelix.so in fixed blocks, with parameter changes at given frames.
//
//   murmelix_render_schedule MODULE RATE BLOCK IN.f32 OUT.f32 [FRAME:INDEX=VALUE...]
//
// IN and OUT are interleaved little-endian 32-bit floats. The parameters are
// the defaults, then every change whose FRAME is 0, set before init; a change
// at another FRAME (a multiple of BLOCK) is set before the block that starts there.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "instance/instance.h"

namespace {

struct Change {
    long frame;
    int index;
    float value;
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "murmelix_render_schedule: " << message << "\n";
    std::exit(1);
}

Change parseChange(const std::string& text, long block) {
    Change change{};
    char* end = nullptr;
    change.frame = std::strtol(text.c_str(), &end, 10);
    if (*end != ':') fail("expected FRAME:INDEX=VALUE, got " + text);
    change.index = static_cast<int>(std::strtol(end + 1, &end, 10));
    if (*end != '=') fail("expected FRAME:INDEX=VALUE, got " + text);
    change.value = std::strtof(end + 1, &end);
    if (*end != '\0' || change.frame < 0 || change.frame % block != 0)
        fail("a change's frame must be a multiple of the block: " + text);
    return change;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) fail("usage: MODULE RATE BLOCK IN.f32 OUT.f32 [FRAME:INDEX=VALUE...]");
    const double rate = std::strtod(argv[2], nullptr);
    const long block = std::strtol(argv[3], nullptr, 10);
    if (block < 1) fail("the block must be at least one frame");
    std::vector<Change> changes;
    for (int i = 6; i < argc; ++i) changes.push_back(parseChange(argv[i], block));

    std::ifstream in(argv[4], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) fail(std::string("cannot read ") + argv[4]);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + samples.size() * sizeof(float),
              reinterpret_cast<char*>(samples.data()));
    const long frames = static_cast<long>(samples.size() / 2);

    try {
        const murmelix::instance::Instance module(argv[1]);
        module.setDefaultParams();
        for (const Change& change : changes)
            if (change.frame == 0) module.setParam(change.index, change.value);
        module.init(rate);
        for (long start = 0; start < frames; start += block) {
            for (const Change& change : changes)
                if (change.frame == start && start != 0) module.setParam(change.index, change.value);
            const long count = std::min(block, frames - start);
            module.process(samples.data() + 2 * start, static_cast<int>(count));
        }
    } catch (const std::exception& error) {
        fail(error.what());
    }
    std::ofstream out(argv[5], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
    if (!out) fail(std::string("cannot write ") + argv[5]);
    return 0;
}
