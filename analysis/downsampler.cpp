// The mono sum and libsoxr's streaming resampler.
#include "analysis/downsampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/analysis_error.h"
#include "analysis/stoi.h"

namespace murmelix::analysis {

namespace {

// The mono sum is resampled in pieces of this many frames.
constexpr size_t kPieceFrames = 8192;

// A non-finite sample as the integer writers write it, and whether it was one.
inline float finiteOrZero(float sample, long long& nonFinite) {
    const bool finite = std::isfinite(sample);
    nonFinite += finite ? 0 : 1;
    return finite ? sample : 0.0f;
}

std::string rateText(double rateHz) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", rateHz);
    return text;
}

}  // namespace

MonoDownsampler::MonoDownsampler(double inputRateHz) : inputRateHz_(inputRateHz) {
    if (!std::isfinite(inputRateHz) || !(inputRateHz >= kLowestMeasuredRateHz)) {
        throw AnalysisError("a sample rate of " + rateText(inputRateHz) +
                            " Hz is too low: STOI needs " +
                            rateText(kLowestMeasuredRateHz) +
                            " Hz or more, as its bands reach 4.3 kHz");
    }
    if (inputRateHz == kStoiRateHz) return;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // libsoxr's medium quality: 16-bit precision, flat to 91 % of the 5 kHz
    // Nyquist frequency, past the top of STOI's highest band (4.3 kHz), at
    // about three quarters of the high quality's cost.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    resampler_ = soxr_create(inputRateHz, kStoiRateHz, 1, &error, &io, &quality, nullptr);
    if (error != nullptr) {
        resampler_ = nullptr;
        throw AnalysisError(std::string("cannot set up the resampler: ") + error);
    }
}

MonoDownsampler::~MonoDownsampler() {
    if (resampler_ != nullptr) soxr_delete(resampler_);
}

void MonoDownsampler::push(const float* interleaved, long long frames, int channels) {
    if (finished_) throw AnalysisError("the downsampler has been finished already");
    if (channels < 1) throw AnalysisError("cannot downsample a signal without channels");
    long long done = 0;
    while (done < frames) {
        const size_t piece = static_cast<size_t>(
            std::min<long long>(frames - done, static_cast<long long>(kPieceFrames)));
        mono_.resize(piece);
        out_.nonFiniteSamples +=
            sumToMono(interleaved + done * channels, piece, channels, mono_.data());
        resample(mono_.data(), piece);
        done += static_cast<long long>(piece);
    }
}

// Stereo has a loop of its own: halving is exact, so (l + r) * 0.5 is the
// mean bit for bit, and the loop vectorises where a division per sample
// would not.
long long MonoDownsampler::sumToMono(const float* interleaved, size_t frames, int channels,
                                     float* mono) {
    long long nonFinite = 0;
    if (channels == 1) {
        for (size_t f = 0; f < frames; ++f) mono[f] = finiteOrZero(interleaved[f], nonFinite);
        return nonFinite;
    }
    if (channels == 2) {
        for (size_t f = 0; f < frames; ++f)
            mono[f] = (finiteOrZero(interleaved[2 * f], nonFinite) +
                       finiteOrZero(interleaved[2 * f + 1], nonFinite)) *
                      0.5f;
        return nonFinite;
    }
    const float count = static_cast<float>(channels);
    for (size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += finiteOrZero(interleaved[f * channels + c], nonFinite);
        mono[f] = sum / count;
    }
    return nonFinite;
}

void MonoDownsampler::resample(const float* mono, size_t frames) {
    if (resampler_ == nullptr) {
        if (mono != nullptr) out_.append(mono, frames);
        return;
    }
    // A null input flushes; soxr then hands out the rest over several calls.
    const size_t room = static_cast<size_t>(std::ceil(frames * kStoiRateHz / inputRateHz_)) + 4096;
    resampled_.resize(room);
    size_t consumed = 0;
    do {
        size_t taken = 0;
        size_t made = 0;
        const float* in = mono != nullptr ? mono + consumed : nullptr;
        const soxr_error_t error =
            soxr_process(resampler_, in, mono != nullptr ? frames - consumed : 0, &taken,
                         resampled_.data(), room, &made);
        if (error != nullptr) throw AnalysisError(std::string("resampling failed: ") + error);
        out_.append(resampled_.data(), made);
        consumed += taken;
        if (mono == nullptr && made == 0) break;
    } while (mono == nullptr || consumed < frames);
}

SignalStore& MonoDownsampler::finish() {
    if (!finished_) {
        resample(nullptr, 0);
        finished_ = true;
    }
    return out_;
}

}  // namespace murmelix::analysis
