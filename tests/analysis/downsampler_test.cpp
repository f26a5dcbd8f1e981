// MonoDownsampler: the mono sum, the 10 kHz result, any block size.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/background_downsampler.h"
#include "analysis/downsampler.h"
#include "analysis/stoi.h"
#include "tests/analysis/analysis_signals.h"

namespace {

using murmelix::analysis::BackgroundDownsampler;
using murmelix::analysis::MonoDownsampler;

const double kPi = std::acos(-1.0);

// Stereo tones at `rateHz`: left sin(f t) * leftGain, right sin(f t) * rightGain.
std::vector<float> stereoTone(double rateHz, double toneHz, double seconds, float leftGain,
                              float rightGain) {
    const long long frames = std::llround(rateHz * seconds);
    std::vector<float> out(2 * frames);
    for (long long i = 0; i < frames; ++i) {
        const float s = static_cast<float>(std::sin(2.0 * kPi * toneHz * i / rateHz));
        out[2 * i] = leftGain * s;
        out[2 * i + 1] = rightGain * s;
    }
    return out;
}

std::vector<float> downsample(const std::vector<float>& interleaved, double rateHz, int channels,
                              long long block) {
    MonoDownsampler downsampler(rateHz);
    const long long frames = static_cast<long long>(interleaved.size()) / channels;
    for (long long at = 0; at < frames; at += block) {
        downsampler.push(interleaved.data() + at * channels, std::min(block, frames - at),
                         channels);
    }
    return downsampler.finish().samples();
}

// The root mean square away from the first and last 50 ms.
double middleRms(const std::vector<float>& x) {
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 500; i + 500 < x.size(); ++i, ++n) sum += double(x[i]) * x[i];
    return std::sqrt(sum / n);
}

struct RateCase {
    double rateHz;
};

class Downsampler : public ::testing::TestWithParam<double> {};

// A 1 kHz tone keeps its level, a tone above 5 kHz is gone, the left and right
// channels are averaged, the length is the input's in 10 kHz samples.
TEST_P(Downsampler, AveragesTheChannelsAndResamplesTo10kHz) {
    const double rate = GetParam();
    const auto same = downsample(stereoTone(rate, 1000.0, 2.0, 0.5f, 0.5f), rate, 2, 4096);
    EXPECT_NEAR(static_cast<double>(same.size()), 20000.0, 1.0);
    EXPECT_NEAR(middleRms(same), 0.5 / std::sqrt(2.0), 1e-3);
    const auto half = downsample(stereoTone(rate, 1000.0, 2.0, 0.5f, 0.0f), rate, 2, 4096);
    EXPECT_NEAR(middleRms(half), 0.25 / std::sqrt(2.0), 1e-3);
    const auto opposite = downsample(stereoTone(rate, 1000.0, 2.0, 0.5f, -0.5f), rate, 2, 4096);
    EXPECT_LT(middleRms(opposite), 1e-6);
    if (rate > 2 * 7000.0) {
        const auto high = downsample(stereoTone(rate, 7000.0, 2.0, 0.5f, 0.5f), rate, 2, 4096);
        EXPECT_LT(middleRms(high), 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Downsampler, ::testing::Values(44100.0, 48000.0, 22050.0, 10000.0),
                         [](const auto& info) { return std::to_string(int(info.param)) + "_Hz"; });

// Pushed a frame at a time, in odd blocks or all at once, the speech file
// comes out the same; at 10 kHz the mono sum passes through as it is.
TEST(Downsampler, GivesTheSameSignalForAnyBlockSize) {
    const std::vector<float> whole = analysis_test::readAt10kHz(MURMELIX_SPEECH_WAV, 1 << 20);
    EXPECT_NEAR(static_cast<double>(whole.size()), 365416 * 10000.0 / 44100.0, 1.0);
    for (long long block : {1LL, 37LL, 4096LL}) {
        EXPECT_EQ(analysis_test::readAt10kHz(MURMELIX_SPEECH_WAV, block), whole) << block;
    }
    const std::vector<float> stereo = stereoTone(10000.0, 440.0, 0.5, 0.25f, 0.75f);
    const auto mono = downsample(stereo, 10000.0, 2, 333);
    ASSERT_EQ(mono.size(), stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(mono[i], (stereo[2 * i] + stereo[2 * i + 1]) / 2.0f);
    }
}

// On its own thread the downsampler gives the same bits, whatever the
// blocks, including a change of channel count between them (process --assess
// feeds a mono file's frames, then the stereo tail).
struct FeedCase {
    const char* name;
    double rateHz;
    std::vector<int> channelsOfEachRun;  // each run is 3 s of the tone
    long long blockFrames;
};

class BackgroundFeed : public ::testing::TestWithParam<FeedCase> {};

TEST_P(BackgroundFeed, GivesTheSameSignalAsTheDownsamplerItself) {
    const FeedCase& c = GetParam();
    MonoDownsampler here(c.rateHz);
    BackgroundDownsampler beside(c.rateHz);
    for (const int channels : c.channelsOfEachRun) {
        std::vector<float> run;
        const std::vector<float> tone = stereoTone(c.rateHz, 440.0 * channels, 3.0, 0.5f, -0.25f);
        for (size_t f = 0; f < tone.size() / 2; ++f) {
            for (int ch = 0; ch < channels; ++ch) run.push_back(tone[2 * f + ch % 2] * (ch + 1));
        }
        const long long frames = static_cast<long long>(run.size()) / channels;
        for (long long at = 0; at < frames; at += c.blockFrames) {
            const long long n = std::min(c.blockFrames, frames - at);
            here.push(run.data() + at * channels, n, channels);
            beside.push(run.data() + at * channels, n, channels);
        }
    }
    const std::vector<float> expected = here.finish().samples();
    EXPECT_GT(expected.size(), 20000u);
    EXPECT_EQ(beside.finish().samples(), expected);
    EXPECT_THROW(beside.push(expected.data(), 1, 1), murmelix::analysis::AnalysisError);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, BackgroundFeed,
    ::testing::Values(FeedCase{"mono_then_stereo", 44100.0, {1, 2}, 512},
                      FeedCase{"stereo_odd_blocks", 48000.0, {2}, 37},
                      FeedCase{"three_channels_one_block", 22050.0, {3}, 1 << 20},
                      FeedCase{"stereo_mono_stereo_at_10kHz", 10000.0, {2, 1, 2}, 4096}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
