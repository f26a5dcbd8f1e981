// `murmelix process` writing a .wav past 4 GiB: RF64 that reads back whole (label `large`: ~4.3 GB
// of disk and tens of seconds).
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <string>
#include <vector>

#include "tests/common/cli_harness.h"

using namespace clitest;

namespace {

constexpr int kRateHz = 8000;
constexpr long long kInputFrames = 800;
// 67200 s at 8 kHz of stereo float is 537.6 million frames, 4.30 GB of
// samples: just past the 4 GiB (4.29 GB) that a WAV header can describe.
constexpr long long kTailSeconds = 67200;
constexpr long long kCheckedFrames = 16000;

std::vector<float> readFrames(SNDFILE* file, sf_count_t start, sf_count_t frames) {
    std::vector<float> samples(static_cast<size_t>(2 * frames));
    if (sf_seek(file, start, SEEK_SET) != start) return {};
    if (sf_readf_float(file, samples.data(), frames) != frames) return {};
    return samples;
}

}  // namespace

TEST(LargeOutput, WavPast4GiBIsRf64ThatReadsBackWhole) {
    TempFolder folder;
    // The output and room to spare, so that the test never fills a machine's disk.
    constexpr unsigned long long kNeededBytes = 5'000'000'000ULL;
    struct statvfs space;
    if (statvfs(folder.path().c_str(), &space) == 0 &&
        static_cast<unsigned long long>(space.f_bavail) * space.f_frsize < kNeededBytes)
        GTEST_SKIP() << "needs 5 GB free in " << folder.path() << ", has "
                     << static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    const std::string input = folder / "in.wav";
    writeAudioFile(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRateHz, 1,
                   murmelix_test::makeToneAndNoiseBursts(kInputFrames, 1, kRateHz));
    const std::string output = folder / "out.wav";
    const CliResult result = runCli({"process", input, output, "--float", "--quiet", "--block",
                                     "65536", "--tail", std::to_string(kTailSeconds)});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    SF_INFO info{};
    SNDFILE* file = sf_open(output.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const long long frames = kInputFrames + kTailSeconds * kRateHz;
    EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, frames);
    EXPECT_GT(8 * info.frames, 0xFFFFFFFFLL);

    // The start against the module driven directly; the end, long after the
    // input left the ring, is silence.
    DirectModule module;
    const std::vector<float> expected =
        module.render(readAudioFile(input), {}, kCheckedFrames - kInputFrames);
    EXPECT_EQ(murmelix_test::firstDifferentSample(readFrames(file, 0, kCheckedFrames), expected),
              -1);
    EXPECT_EQ(readFrames(file, frames - kCheckedFrames, kCheckedFrames),
              std::vector<float>(2 * kCheckedFrames, 0.0f));
    sf_close(file);
}
