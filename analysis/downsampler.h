// Any input, block by block, to the 10 kHz mono signal that STOI measures.
#pragma once

#include <soxr.h>
#include <vector>

#include "analysis/signal_store.h"

namespace murmelix::analysis {

// The lowest input rate measured: STOI's bands reach 4.3 kHz, and a rate
// this low already lacks the top one.
inline constexpr double kLowestMeasuredRateHz = 8000.0;

// Sums interleaved blocks to mono (the plain mean of the channels) and
// resamples them to 10 kHz with libsoxr, in streaming mode at its medium
// quality, into a SignalStore: the whole file is never in memory. At 10 kHz
// input the mono sum passes through unchanged. A sample that is not finite
// counts as 0, as the integer formats write it, and is counted.
class MonoDownsampler {
public:
    // AnalysisError for a rate below kLowestMeasuredRateHz, or not a number.
    explicit MonoDownsampler(double inputRateHz);
    ~MonoDownsampler();
    MonoDownsampler(const MonoDownsampler&) = delete;
    MonoDownsampler& operator=(const MonoDownsampler&) = delete;

    void push(const float* interleaved, long long frames, int channels);
    // Flushes the resampler; the 10 kHz signal, about inputFrames * 10000 /
    // inputRateHz long, which the caller may move away.
    SignalStore& finish();

    // The mono sum of `frames` interleaved frames into mono[0 .. frames), as
    // push() takes it (mono input is copied unchanged); returns how many
    // samples were not finite and counted as 0.
    static long long sumToMono(const float* interleaved, size_t frames, int channels,
                               float* mono);

private:
    void resample(const float* mono, size_t frames);

    soxr_t resampler_ = nullptr;  // null when the input is at 10 kHz already
    double inputRateHz_;
    bool finished_ = false;
    std::vector<float> mono_;
    std::vector<float> resampled_;
    SignalStore out_;
};

}  // namespace murmelix::analysis
