// What the module gives offline for a recorded input, with settings changed at given frames.
#include "tests/live/offline_render.h"

#include "tests/common/cli_harness.h"
#include "tests/common/loaded_module.h"

namespace livetest {

// Works in place on a copy of the input, in blocks that end where a change takes effect, so no
// block spans two settings. With 1000 frames and changes at 300 and 700, the module gets blocks of
// 300, 400 and 300 frames. The changes must come in ascending frame order.
std::vector<float> renderOffline(const std::vector<float>& input, int rateHz,
                                 const murmelix_test::ParamArray& initial,
                                 const std::vector<ParamChange>& changes) {
    murmelix_test::LoadedModule module(clitest::kModulePath);
    module.setParams(initial);
    module.init(static_cast<double>(rateHz));
    std::vector<float> output = input;
    const long long frames = static_cast<long long>(output.size() / 2);
    long long done = 0;
    // A change past the end is clamped to it, and one at or before `done` processes nothing.
    auto processUpTo = [&](long long end) {
        if (end > frames) end = frames;
        if (end > done) module.process(output.data() + 2 * done, static_cast<int>(end - done), 2);
        if (end > done) done = end;
    };
    for (const ParamChange& change : changes) {
        processUpTo(change.frame);
        module.setParams(change.params);
    }
    processUpTo(frames);
    return output;
}

}  // namespace livetest
