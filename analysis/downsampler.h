// Any input, block by block, to the 10 kHz mono signal that STOI measures.
#pragma once

#include <soxr.h>
#include <vector>

namespace murmelix::analysis {

// Sums interleaved blocks to mono (the plain mean of the channels) and
// resamples them to 10 kHz with libsoxr, in streaming mode at its medium
// quality. Blocks may have any length; the whole file is never needed at
// once. At 10 kHz input the mono sum passes through unchanged.
class MonoDownsampler {
public:
    explicit MonoDownsampler(double inputRateHz);
    ~MonoDownsampler();
    MonoDownsampler(const MonoDownsampler&) = delete;
    MonoDownsampler& operator=(const MonoDownsampler&) = delete;

    void push(const float* interleaved, long long frames, int channels);
    // Flushes the resampler; the 10 kHz signal, about inputFrames * 10000 / inputRateHz long.
    const std::vector<float>& finish();

    // The mono sum of `frames` interleaved frames into mono[0 .. frames), as
    // push() takes it; mono input is copied unchanged.
    static void sumToMono(const float* interleaved, size_t frames, int channels, float* mono);

private:
    void resample(const float* mono, size_t frames);

    soxr_t resampler_ = nullptr;  // null when the input is at 10 kHz already
    double inputRateHz_;
    bool finished_ = false;
    std::vector<float> mono_;
    std::vector<float> out_;
};

}  // namespace murmelix::analysis
