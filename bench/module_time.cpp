// The module's share of a `murmelix process` run: IN's samples through Murmelix.so in memory.
//
//   murmelix_module_time MODULE IN [INDEX=VALUE...]
//
// Reads IN (mono doubled to stereo) before the clock starts, then times qulm_mod_init and
// 512-frame blocks over all of it on a freshly loaded module, and prints the seconds.
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "instance/instance.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: murmelix_module_time MODULE IN [INDEX=VALUE...]\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* input = sf_open(argv[2], SFM_READ, &info);
    if (input == nullptr || info.channels > 2) {
        std::fprintf(stderr, "%s: cannot read a mono or stereo file\n", argv[2]);
        return 1;
    }
    std::vector<float> read(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t frames = sf_readf_float(input, read.data(), info.frames);
    sf_close(input);
    std::vector<float> stereo(static_cast<size_t>(2 * frames));
    for (sf_count_t frame = 0; frame < frames; ++frame) {
        stereo[2 * frame] = read[info.channels * frame];
        stereo[2 * frame + 1] = read[info.channels * frame + info.channels - 1];
    }

    const murmelix::instance::Instance module(argv[1]);
    for (int arg = 3; arg < argc; ++arg) {
        const char* equals = std::strchr(argv[arg], '=');
        if (equals == nullptr) return 2;
        module.setParam(std::atoi(argv[arg]), std::strtof(equals + 1, nullptr));
    }
    constexpr int kBlockFrames = 512;
    const auto started = std::chrono::steady_clock::now();
    module.init(info.samplerate);
    for (sf_count_t offset = 0; offset < frames; offset += kBlockFrames) {
        const int block = static_cast<int>(std::min<sf_count_t>(kBlockFrames, frames - offset));
        module.process(stereo.data() + 2 * offset, block);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%.6f\n", seconds);
    return 0;
}
