// One FFT per frame, the power summed over each band's bins.
#include "analysis/band_envelopes.h"

#include <cmath>
#include <new>

#include "analysis/third_octave_bands.h"

namespace murmelix::analysis::detail {

namespace {

// Made once, on the first analyser (C++ makes the first call's initialisation
// thread-safe; FFTW's planner itself is not). Used with fftw_execute_dft_r2c on
// each analyser's own fftw_malloc'd, equally aligned buffers.
fftw_plan sharedPlan() {
    static const fftw_plan plan = [] {
        double* in = fftw_alloc_real(kFftLength);
        fftw_complex* out = fftw_alloc_complex(kBinCount);
        const fftw_plan p = fftw_plan_dft_r2c_1d(kFftLength, in, out, FFTW_ESTIMATE);
        fftw_free(in);
        fftw_free(out);
        return p;
    }();
    return plan;
}

}  // namespace

BandAnalyser::BandAnalyser()
    : in_(fftw_alloc_real(kFftLength)), spectrum_(fftw_alloc_complex(kBinCount)) {
    if (in_ == nullptr || spectrum_ == nullptr) {
        fftw_free(in_);
        fftw_free(spectrum_);
        throw std::bad_alloc();
    }
    for (int n = 0; n < kFftLength; ++n) in_[n] = 0.0;
    sharedPlan();
}

BandAnalyser::~BandAnalyser() {
    fftw_free(in_);
    fftw_free(spectrum_);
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
