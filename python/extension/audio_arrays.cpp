// numpy arrays of samples as the package takes them: frames along the first axis.
#include "python/extension/audio_arrays.h"

#include <pybind11/numpy.h>

#include <string>

namespace py = pybind11;

namespace murmelix::python {

namespace {

// Builds the shape as Python prints a tuple, so the error text matches what the caller sees from
// array.shape.
std::string shapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
        if (axis > 0) text += ", ";
        text += std::to_string(array.shape(axis));
    }
    // A one-element tuple keeps its comma: 480 frames of mono give (480,), while two rows of 480
    // give (2, 480).
    return text + (array.ndim() == 1 ? ",)" : ")");
}

constexpr const char* kExpected =
    "expected frames along the first axis: shape (n,) or (n, 1) for mono, (n, 2) for stereo";

// Strides count bytes, so the address is worked out on a char pointer and cast last. Slices with
// gaps and reversed arrays, whose stride is negative, are therefore read correctly. Sample must
// agree with audio.doubles.
template <typename Sample>
float sampleAt(const AudioView& audio, long long frame, int channel) {
    const char* at =
        audio.data + frame * audio.frameStrideBytes + channel * audio.channelStrideBytes;
    return static_cast<float>(*reinterpret_cast<const Sample*>(at));
}

// Packs the samples without gaps; `out` needs room for frames times outChannels floats.
template <typename Sample>
void copyFrames(const AudioView& audio, float* out, bool asStereo) {
    const int outChannels = asStereo ? 2 : audio.channels;
    for (long long frame = 0; frame < audio.frames; ++frame) {
        // A mono source reads channel 0 for both outputs, so the samples 0.1, 0.2 become 0.1, 0.1,
        // 0.2, 0.2.
        for (int channel = 0; channel < outChannels; ++channel)
            out[frame * outChannels + channel] =
                sampleAt<Sample>(audio, frame, audio.channels == 1 ? 0 : channel);
    }
}

}  // namespace

AudioView viewAudio(py::handle audio, const char* what) {
    if (!py::isinstance<py::array>(audio))
        throw py::value_error(std::string(what) +
                              ": expected a numpy array of float32 or float64 samples, got " +
                              std::string(py::str(audio.get_type())));
    const py::array array = py::reinterpret_borrow<py::array>(audio);
    AudioView view;
    // These checks compare the dtype and convert nothing, so integer samples are refused instead
    // of being taken at the wrong scale.
    if (py::isinstance<py::array_t<double>>(array)) {
        view.doubles = true;
    } else if (!py::isinstance<py::array_t<float>>(array)) {
        throw py::value_error(std::string(what) + ": expected float32 or float64 samples, got " +
                              std::string(py::str(array.dtype())));
    }
    const py::ssize_t ndim = array.ndim();
    if (ndim == 1 || (ndim == 2 && (array.shape(1) == 1 || array.shape(1) == 2))) {
        view.channels = ndim == 1 ? 1 : static_cast<int>(array.shape(1));
    } else {
        // Shape (2, 48000) gets the hint to transpose; (2, 2) was already accepted above as two
        // stereo frames.
        std::string hint;
        if (ndim == 2 && array.shape(0) <= 2 && array.shape(1) > 2)
            hint = "; a (channels, n) array takes .T";
        throw py::value_error(std::string(what) + ": shape " + shapeText(array) + ": " + kExpected +
                              hint);
    }
    view.data = static_cast<const char*>(array.data());
    view.frames = array.shape(0);
    view.frameStrideBytes = array.strides(0);
    // A one-dimensional array has no second stride to ask for. Zero serves, as a mono view is only
    // read at channel 0.
    view.channelStrideBytes = ndim == 2 ? array.strides(1) : 0;
    return view;
}

void copyAsStereo(const AudioView& audio, float* interleaved) {
    audio.doubles ? copyFrames<double>(audio, interleaved, true)
                  : copyFrames<float>(audio, interleaved, true);
}

void copyAsIs(const AudioView& audio, float* interleaved) {
    audio.doubles ? copyFrames<double>(audio, interleaved, false)
                  : copyFrames<float>(audio, interleaved, false);
}

}  // namespace murmelix::python
