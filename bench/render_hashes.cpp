// Renders a broad set of parameter sets, sample rates and block splits through
// the built Murmelix.so and prints one output hash per case, so that two builds
// (before and after a change to the hot path) can be compared bit for bit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/render_cases.h"
#include "include/murmelix_params.h"
#include "instance/instance.h"
#include "tests/common/bits.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using murmelix::instance::Instance;
using murmelix_bench::Case;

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
    for (const murmelix_bench::Override& o : c.params) m.setParam(o.index, o.value);
    const float grainSizeMs = m.param(murmelix::kGrainSizeMs);
    m.init(c.sampleRate);
    murmelix_bench::CaseInput input(c.input);

    Hashes hash = {murmelix_bench::kRenderHashStart, murmelix_bench::kRenderHashStart};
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
            block[2 * f] = input.next(done + f, 0);
            block[2 * f + 1] = input.next(done + f, 1);
        }
        m.process(block.data(), n);
        for (float sample : block) {
            const uint32_t bits = murmelix_test::bitsOf(sample);
            addToHash(hash.exact, bits);
            addToHash(hash.valueOnly, std::isnan(sample) ? 0x7FC00000u : bits);
        }
        done += n;
        ++blockIndex;
    }
    return hash;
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
#if defined(_WIN32)
    // The same bytes as on every other system: no CR before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    int index = 0;
    for (const Case& c : murmelix_bench::allCases()) {
        const Hashes h = renderCase(m, c);
        std::printf(
            "%s exact %016llx values %016llx\n", murmelix_bench::caseLabel(index++, c).c_str(),
            static_cast<unsigned long long>(h.exact), static_cast<unsigned long long>(h.valueOnly));
    }
    return 0;
}
