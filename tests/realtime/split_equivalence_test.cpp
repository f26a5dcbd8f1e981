// Large blocks are rendered in runs of frames, one voice after another; a
// block of one frame is rendered frame by frame. Both must give the same bits.
#include <vector>

#include <gtest/gtest.h>

#include "module_driver.h"
#include "tests/common/bits.h"
#include "tests/common/loaded_module.h"
#include "tests/common/test_signals.h"

namespace {

struct SplitCase {
    const char* name;
    double sampleRate;
    rt::ParamSet params;
    int frames;
};

// Sets in which voices read close to, or ahead of, the capture: a negative
// scramble depth, steep upward pitch, grains longer than the head's lead, a
// ring that wraps under repeating grains, grain sizes that change.
const SplitCase kCases[] = {
    {"six voices",
     48000.0,
     {{400.0f, 40.0f, 0.4f, 150.0f, 0.3f, 7.0f, 0.9f, 0.6f, 6.0f, 0.8f}},
     400000},
    {"negative scramble",
     44100.0,
     {{90.0f, 30.0f, 0.4f, -800.0f, 0.3f, 7.0f, 0.25f, 0.6f, 6.0f, 1.0f}},
     200000},
    {"steep pitch",
     44100.0,
     {{400.0f, 40.0f, 1.0f, 0.0f, 0.0f, 24.0f, 1.0f, 1.0f, 6.0f, 1.0f}},
     300000},
    {"huge grains",
     44100.0,
     {{5000.0f, 40.0f, 0.4f, 150.0f, 0.3f, 7.0f, 1.0f, 0.6f, 6.0f, 1.0f}},
     600000},
    {"tiny grains",
     44100.0,
     {{0.1f, 40.0f, 0.4f, 0.0f, 0.5f, 12.0f, 0.5f, 0.6f, 6.0f, 1.0f}},
     100000},
    {"far pitch",
     44100.0,
     {{90.0f, 40.0f, 0.4f, 150.0f, 0.5f, 300.0f, 0.5f, 0.6f, 6.0f, 1.0f}},
     100000},
    {"non-finite",
     44100.0,
     {{90.0f, 40.0f, 0.4f, 150.0f, 0.5f, rt::kNaN, 0.5f, 1.7f, 6.0f, 1.0f}},
     100000},
};

std::vector<float> render(const murmelix_test::LoadedModule& m, const SplitCase& c,
                          int blockFrames) {
    m.setParams(c.params.values);
    m.init(c.sampleRate);
    std::vector<float> out(2 * static_cast<size_t>(c.frames));
    murmelix_test::XorshiftNoise noise(0xC0FFEEu);
    for (float& sample : out) sample = noise.next();
    m.processInBlocks(out, blockFrames);
    return out;
}

TEST(SplitEquivalence, RunsGiveTheBitsOfFrameByFrameRendering) {
    const murmelix_test::LoadedModule m(MURMELIX_MODULE);
    for (const SplitCase& c : kCases) {
        const std::vector<float> byFrame = render(m, c, 1);
        for (int blockFrames : {4096, 333}) {
            const std::vector<float> byRun = render(m, c, blockFrames);
            size_t firstDiff = byFrame.size();
            for (size_t i = 0; i < byFrame.size() && firstDiff == byFrame.size(); ++i) {
                if (!murmelix_test::sameBitsOrBothNaN(byFrame[i], byRun[i])) firstDiff = i;
            }
            EXPECT_EQ(firstDiff, byFrame.size())
                << c.name << ", blocks of " << blockFrames << ": first difference at frame "
                << firstDiff / 2 << (firstDiff % 2 ? " right" : " left");
        }
    }
    m.setParams(rt::kDefaults);
}

}  // namespace
