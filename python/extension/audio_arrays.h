// numpy arrays of samples as the package takes them: frames along the first axis.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>

namespace murmelix::python {

// A checked audio array: float32 or float64, shape (n,), (n, 1) or (n, 2).
// Valid while the array lives; read without the interpreter lock.
struct AudioView {
    const char* data = nullptr;
    long long frames = 0;
    int channels = 1;
    std::ptrdiff_t frameStrideBytes = 0;
    std::ptrdiff_t channelStrideBytes = 0;
    bool doubles = false;
};

// ValueError naming `what` for anything else, saying what was expected.
AudioView viewAudio(pybind11::handle audio, const char* what);

// Interleaved stereo floats, a mono array on both sides; float64 samples
// rounded to the nearest float, as libsndfile reads a 64-bit file.
void copyAsStereo(const AudioView& audio, float* interleaved);

// Interleaved floats with the array's own channel count.
void copyAsIs(const AudioView& audio, float* interleaved);

}  // namespace murmelix::python
