// Frames to one-third-octave band envelopes, through FFTW.
#pragma once

#include <fftw3.h>
#include <memory>
#include <vector>

#include "analysis/parallel_tasks.h"
#include "analysis/stoi_frames.h"

namespace murmelix::analysis::detail {

// The band envelopes of a run of frames, band by band: values[band * frames + frame]
// is the square root of the band's power in that frame.
struct Envelopes {
    long long frames = 0;
    std::vector<double> values;

    void resize(long long frameCount) {
        frames = frameCount;
        values.assign(static_cast<size_t>(frameCount) * kBandCount, 0.0);
    }
    const double* band(int j) const { return values.data() + j * frames; }
};

// Makes the program's one FFTW plan now, while memory is plenty: FFTW's
// planner ends the program when an allocation of its own fails, and it is
// the only part of FFTW here that allocates.
void prepareBandAnalysis();

// The 512-point FFT of a zero-padded 256-sample frame and its band envelopes.
// The FFTW plan is made once for the program; each analyser has its own
// buffers, so analysers on different threads do not share any. Out of
// memory, the constructor throws std::bad_alloc.
class BandAnalyser {
public:
    BandAnalyser();
    ~BandAnalyser();
    BandAnalyser(const BandAnalyser&) = delete;
    BandAnalyser& operator=(const BandAnalyser&) = delete;

    // The first 256 samples of the FFT input, to be filled with a windowed frame.
    double* frame() { return in_; }
    // Transforms frame() and stores its envelopes as frame `index` of `out`.
    void analyse(Envelopes& out, long long index);

private:
    double* in_;
    fftw_complex* spectrum_;
};

// One analyser for each thread that a split loop runs on.
class AnalyserSet {
public:
    AnalyserSet();
    BandAnalyser& operator[](size_t part) { return *analysers_[part]; }

private:
    std::vector<std::unique_ptr<BandAnalyser>> analysers_;
};

// The envelopes of `frames` frames into `out`, the frames split across
// threads: fill(frame, f) writes frame f, windowed, into the 256 samples at
// `frame`.
template <typename Fill>
void analyseFrames(long long frames, AnalyserSet& analysers, Envelopes& out, Fill fill) {
    out.resize(frames);
    splitAcrossThreads(frames, [&](size_t part, long long first, long long end) {
        BandAnalyser& analyser = analysers[part];
        for (long long f = first; f < end; ++f) {
            fill(analyser.frame(), f);
            analyser.analyse(out, f);
        }
    });
}

}  // namespace murmelix::analysis::detail
