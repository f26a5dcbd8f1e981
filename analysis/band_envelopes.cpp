// One FFT per frame, the power summed over each band's bins.
#include "analysis/band_envelopes.h"

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "analysis/third_octave_bands.h"

namespace murmelix::analysis::detail {

namespace {

// FFTW's own allocator ends the program when memory runs out; these buffers
// come from posix_memalign, at an alignment at least FFTW's, so that running
// out is a std::bad_alloc like any other.
constexpr size_t kBufferAlignment = 64;

template <typename T>
T* alignedBuffer(size_t count) {
    void* memory = nullptr;
    if (posix_memalign(&memory, kBufferAlignment, count * sizeof(T)) != 0) throw std::bad_alloc();
    return static_cast<T*>(memory);
}

// Made once, on the first analyser or by prepareBandAnalysis() (C++ makes
// the first call's initialisation thread-safe; FFTW's planner itself is
// not). Used with fftw_execute_dft_r2c on each analyser's own, equally
// aligned buffers; executing a plan allocates nothing.
fftw_plan sharedPlan() {
    static const fftw_plan plan = [] {
        double* in = alignedBuffer<double>(kFftLength);
        fftw_complex* out = nullptr;
        try {
            out = alignedBuffer<fftw_complex>(kBinCount);
        } catch (...) {
            std::free(in);
            throw;
        }
        const fftw_plan p = fftw_plan_dft_r2c_1d(kFftLength, in, out, FFTW_ESTIMATE);
        std::free(in);
        std::free(out);
        return p;
    }();
    return plan;
}

}  // namespace

void prepareBandAnalysis() { sharedPlan(); }

BandAnalyser::BandAnalyser() : in_(alignedBuffer<double>(kFftLength)), spectrum_(nullptr) {
    try {
        spectrum_ = alignedBuffer<fftw_complex>(kBinCount);
    } catch (...) {
        std::free(in_);
        throw;
    }
    for (int n = 0; n < kFftLength; ++n) in_[n] = 0.0;
    sharedPlan();
}

BandAnalyser::~BandAnalyser() {
    std::free(in_);
    std::free(spectrum_);
}

AnalyserSet::AnalyserSet() {
    for (unsigned i = 0; i < analysisThreads(); ++i)
        analysers_.push_back(std::make_unique<BandAnalyser>());
}

void BandAnalyser::analyse(Envelopes& out, long long index) {
    fftw_execute_dft_r2c(sharedPlan(), in_, spectrum_);
    const auto& bands = thirdOctaveBands();
    for (int j = 0; j < kBandCount; ++j) {
        double power = 0.0;
        for (int k = bands[j].firstBin; k < bands[j].endBin; ++k) {
            power += spectrum_[k][0] * spectrum_[k][0] + spectrum_[k][1] * spectrum_[k][1];
        }
        out.values[static_cast<size_t>(j * out.frames + index)] = std::sqrt(power);
    }
}

}  // namespace murmelix::analysis::detail
