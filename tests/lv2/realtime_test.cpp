// The plugin's run() allocates nothing, takes no lock and makes no system call.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>

#include "tests/common/call_counters.h"
#include "tests/common/exit_only_filter.h"
#include "tests/lv2/lv2_test_host.h"

namespace {

using lv2test::Instance;
using lv2test::Stereo;

// Longer than the adapter's chunk, shorter, and both ports the same buffer.
const uint32_t kBlockSizes[] = {1, 256, 257, 4096, 31};
constexpr size_t kFrames = 1 + 256 + 257 + 4096 + 31;

void runBlocks(Instance& instance, const Stereo& input, float* outLeft, float* outRight) {
    size_t offset = 0;
    for (size_t b = 0; b < std::size(kBlockSizes); ++b) {
        const bool inPlace = b % 2 == 1;
        if (inPlace) {
            std::memcpy(outLeft + offset, &input.left[offset], kBlockSizes[b] * sizeof(float));
            std::memcpy(outRight + offset, &input.right[offset], kBlockSizes[b] * sizeof(float));
        }
        instance.run(inPlace ? outLeft + offset : &input.left[offset],
                     inPlace ? outRight + offset : &input.right[offset], outLeft + offset,
                     outRight + offset, kBlockSizes[b]);
        offset += kBlockSizes[b];
    }
}

class RealtimeTest : public ::testing::Test {
protected:
    lv2test::World world;
    lv2test::UridMap map;
    lv2test::CapturingLog log;
    const LV2_Feature* features[3] = {&map.feature, &log.feature, nullptr};
    const Stereo input = murmelix_test::makeSpeechLikeStereo(kFrames, 48000.0, 9);

    void SetUp() override { ASSERT_NE(world.plugin, nullptr) << "LV2_PATH lacks the plugin"; }
};

TEST_F(RealtimeTest, RunCallsNoAllocatorAndNoMutexFunction) {
    Instance instance(world, 48000.0, {{"grainSizeMs", 50.0f}}, features);
    ASSERT_NE(instance.instance, nullptr) << log.text;
    std::vector<float> left(kFrames), right(kFrames);

    // From the very first run on, and again after a control change.
    const murmelix_test::CountedCalls calls = murmelix_test::countCallsThroughout([&] {
        runBlocks(instance, input, left.data(), right.data());
        instance.controls[murmelix::kGrainSizeMs] = 200.0f;
        instance.controls[murmelix::kMix] = 0.25f;
        runBlocks(instance, input, left.data(), right.data());
    });
    EXPECT_EQ(calls.allocator, 0);
    EXPECT_EQ(calls.lock, 0);

    // The counters do count: the instantiation path allocates.
    const murmelix_test::CountedCalls instantiation = murmelix_test::countCallsThroughout(
        [&] { Instance another(world, 48000.0, {}, features); });
    EXPECT_GT(instantiation.allocator, 0);
}

TEST_F(RealtimeTest, RunWorksUnderASeccompFilterThatAllowsOnlyExit) {
    Instance instance(world, 44100.0, {{"pitchScramble", 12.0f}}, features);
    ASSERT_NE(instance.instance, nullptr) << log.text;

    // Made before the fork, so the child's results outlive it.
    struct Output {
        float left[kFrames];
        float right[kFrames];
    };
    murmelix_test::SharedMapping<Output> shared;
    const int status = murmelix_test::runUnderExitOnlyFilter(
        [&] { runBlocks(instance, input, shared->left, shared->right); });
    ASSERT_TRUE(WIFEXITED(status))
        << "run() was stopped, signal " << WTERMSIG(status) << " (SIGSYS: it made a system call)";
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // This process's copy of the instance is where the child's started.
    std::vector<float> left(kFrames), right(kFrames);
    runBlocks(instance, input, left.data(), right.data());
    EXPECT_EQ(std::memcmp(shared->left, left.data(), kFrames * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(shared->right, right.data(), kFrames * sizeof(float)), 0);
    EXPECT_NE(std::memcmp(shared->left, input.left.data(), kFrames * sizeof(float)), 0);
}

}  // namespace
