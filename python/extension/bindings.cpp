// murmelix._murmelix: the instance layer, the analysis library and the host's shared pieces for
// Python.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/downsampler.h"
#include "analysis/stoi.h"
#include "host/shared/arguments.h"
#include "host/shared/intelligibility.h"
#include "host/shared/presets.h"
#include "host/shared/setting_warnings.h"
#include "include/murmelix_params.h"
#include "instance/block_helpers.h"
#include "instance/instance.h"
#include "instance/seeded_start.h"
#include "python/extension/audio_arrays.h"
#include "python/extension/errors.h"
#include "python/extension/file_processing.h"
#include "python/extension/instance_pool.h"
#include "python/extension/settings.h"

namespace py = pybind11;
namespace instance = murmelix::instance;
namespace analysis = murmelix::analysis;
using murmelix::python::AudioView;
using murmelix::python::Keywords;
using murmelix::python::resolveSettings;

namespace {

// A new numpy array of shape (frames, 2) is contiguous in row order, so its memory is already the
// interleaved layout the module processes. Its contents are undefined until copyAsStereo fills
// them.
py::array_t<float> stereoArray(long long frames) {
    return py::array_t<float>({static_cast<py::ssize_t>(frames), static_cast<py::ssize_t>(2)});
}

// One whole array through a pooled copy of the module, from its initial
// state; (the result, the host's warnings about the values).
py::tuple processArray(const std::string& modulePath, py::handle audio, double sampleRateHz,
                       const std::string& presetPath, const Keywords& keywords, int blockFrames,
                       std::optional<std::uint32_t> seed) {
    // Checking the array, resolving the settings and allocating the result come first, while the
    // interpreter lock is held. The block below then works only on raw pointers and C++ values.
    const AudioView view = murmelix::python::viewAudio(audio, "audio");
    const instance::ParamValues values = resolveSettings(presetPath, keywords);
    py::array_t<float> result = stereoArray(view.frames);
    float* const out = result.mutable_data();
    // Declared outside the block and kept as C++ strings, because the Python list can only be made
    // once the lock is held again.
    std::vector<std::string> warnings;
    {
        // Other Python threads run during the processing. If something below throws, this object's
        // destructor takes the lock back before pybind11 turns the exception into a Python one.
        const py::gil_scoped_release released;
        // Declared after `released`, so it is destroyed first, while the lock is still free for
        // other threads.
        const murmelix::python::PooledInstance module(modulePath);
        // Init, then the values, then the optional warm-up is the order the Effect constructor
        // uses too. Keep the two in step, or the same seed and settings would start differently in
        // the two paths.
        module->init(sampleRateHz);
        warnings = host::applySettings(values, *module);
        if (seed) instance::warmUpForSeed(*module, sampleRateHz, *seed);
        // The result array doubles as the working buffer: the input is copied in and processed in
        // place, so the caller's array is never written.
        murmelix::python::copyAsStereo(view, out);
        instance::processInBlocks(*module, out, static_cast<size_t>(view.frames), blockFrames);
    }
    return py::make_tuple(result, warnings);
}

// The streaming effect behind murmelix.Scrambler: one private copy of its own.
class Effect {
public:
    // Settings are resolved before the module is loaded, so an exception from them leaves no copy
    // behind. The rate and the seed are kept because reset needs them again.
    Effect(const std::string& modulePath, double sampleRateHz, const std::string& presetPath,
           const Keywords& keywords, std::optional<std::uint32_t> seed)
        : sampleRateHz_(sampleRateHz), seed_(seed) {
        const instance::ParamValues values = resolveSettings(presetPath, keywords);
        const py::gil_scoped_release released;
        module_ = murmelix::python::loadPrivateCopy(modulePath);
        module_->init(sampleRateHz_);
        startWarnings_ = host::applySettings(values, *module_);
        if (seed_) instance::warmUpForSeed(*module_, sampleRateHz_, *seed_);
    }

    // The host's warnings about the values it started with, once.
    std::vector<std::string> takeStartWarnings() { return std::move(startWarnings_); }

    // Returns a new array for each block, while the engine state carries over from one call to the
    // next until reset.
    py::array_t<float> process(py::handle audio) {
        const AudioView view = murmelix::python::viewAudio(audio, "block");
        py::array_t<float> result = stereoArray(view.frames);
        float* const out = result.mutable_data();
        // The interpreter lock is released before running_ is taken, and the reverse order of
        // destruction frees running_ before the interpreter lock is taken back. With the two lines
        // swapped, one thread could wait for running_ holding the interpreter lock while the owner
        // of running_ waits for that lock, and neither would go on.
        const py::gil_scoped_release released;
        const std::lock_guard<std::mutex> running(running_);
        murmelix::python::copyAsStereo(view, out);
        instance::processInBlocks(*module_, out, static_cast<size_t>(view.frames), kChunkFrames);
        // Still without the interpreter lock here: the array is moved or built in place, which
        // touches no reference count.
        return result;
    }

    // Any thread: takes effect from the next block.
    std::vector<std::string> set(const Keywords& keywords) {
        // Does not take running_, so a change need not wait for a long block to finish. The module
        // keeps its parameters in lock-free atomics and takes one snapshot per process call, so a
        // change can take effect between two pieces of the same Python block.
        return host::applySettings(resolveSettings("", keywords), *module_);
    }

    // Waits for a running block, since init resets the engine state that block is using. The
    // settings are not applied again: the module keeps its parameter values across init, so
    // changes made through set survive.
    void reset() {
        const py::gil_scoped_release released;
        const std::lock_guard<std::mutex> running(running_);
        module_->init(sampleRateHz_);
        if (seed_) instance::warmUpForSeed(*module_, sampleRateHz_, *seed_);
    }

    // By index, as the module holds them.
    std::vector<float> values() const {
        // Read from the module each time, so there is no second copy here to keep in step with
        // set.
        std::vector<float> held(murmelix::kParamCount);
        for (int index = 0; index < murmelix::kParamCount; ++index)
            held[index] = module_->param(index);
        return held;
    }

    // The loaded module's own records: display name, minimum, maximum, default.
    py::list moduleParams() const {
        py::list rows;
        for (int index = 0; index < murmelix::kParamCount; ++index) {
            // Asked of the loaded library, whereas paramList reports the list compiled into this
            // extension; a caller can compare the two.
            const ParamInfo info = module_->paramInfo(index);
            rows.append(py::make_tuple(module_->displayName(index), info.minValue, info.maxValue,
                                       info.defaultValue));
        }
        return rows;
    }

    std::string modulePath() const { return module_->path(); }

private:
    // The module takes any block; pieces of this size keep its buffers in cache.
    static constexpr int kChunkFrames = 8192;

    // Set once in the constructor and never replaced, so the methods use it without a check.
    std::unique_ptr<instance::Instance> module_;
    double sampleRateHz_;
    std::optional<std::uint32_t> seed_;
    // Moved out by takeStartWarnings, so a second call returns an empty list.
    std::vector<std::string> startWarnings_;
    // One block at a time: the module's state is not to be shared.
    std::mutex running_;
};

// STOI of two arrays, each summed to mono and taken to 10 kHz as the
// command-line host does with the files it reads; (STOI, best STOI, its
// delay, the reading, the host's line).
py::tuple assessArrays(py::handle reference, py::handle processed, double sampleRateHz) {
    // Both arrays are checked before any work starts, and an error names the one at fault.
    const AudioView referenceView = murmelix::python::viewAudio(reference, "reference");
    const AudioView processedView = murmelix::python::viewAudio(processed, "processed");
    analysis::StoiScore score;
    {
        const py::gil_scoped_release released;
        // Piece by piece, so that no second copy of a whole signal is made.
        const auto downsampled = [&](const AudioView& view) {
            constexpr int kPieceFrames = 8192;
            // Sized for the view's own channel count: 8192 floats for mono, 16384 for stereo.
            // Summing to mono is left to the downsampler.
            std::vector<float> piece(static_cast<size_t>(kPieceFrames) * view.channels);
            analysis::MonoDownsampler downsampler(sampleRateHz);
            instance::forEachChunk(view.frames, kPieceFrames, [&](long long offset, int frames) {
                // A copy of the view moved along by whole frames, with the strides unchanged. For
                // contiguous float32 stereo a frame is 8 bytes, so the piece at offset 8192 starts
                // 65536 bytes in.
                AudioView part = view;
                part.data += offset * view.frameStrideBytes;
                part.frames = frames;
                murmelix::python::copyAsIs(part, piece.data());
                downsampler.push(piece.data(), frames, view.channels);
            });
            // The lambda returns by value, so the store is moved out of the local downsampler and
            // outlives it.
            return std::move(downsampler.finish());
        };
        const analysis::SignalStore referenceStore = downsampled(referenceView);
        const analysis::SignalStore processedStore = downsampled(processedView);
        score = analysis::assess(referenceStore, processedStore);
    }
    // An empty reason means the score can be judged. Otherwise the reading becomes "no verdict",
    // but the numbers are still returned. The reading rests on the best STOI, not on the one
    // without delay.
    const bool verdict = host::noVerdictReason(score).empty();
    return py::make_tuple(score.stoi, score.bestStoi, score.bestDelaySeconds,
                          verdict ? host::intelligibilityReading(score.bestStoi) : "no verdict",
                          host::describeScore(score));
}

// The parameter list the package is built with, row by row.
py::list paramList() {
    // Plain tuples carry no field names, so the order of the values is the contract with callers.
    // The unit goes out as its symbol and the step as a bool that is true for whole numbers.
    py::list rows;
    for (const murmelix::ParamSpec& row : murmelix::kParamList) {
        rows.append(py::make_tuple(row.identifier, row.displayName, row.minValue, row.maxValue,
                                   row.defaultValue, murmelix::unitSymbol(row.unit),
                                   row.step == murmelix::ParamStep::kWholeNumbers, row.summary));
    }
    return rows;
}

// The presets of `folder`, by name: (name, path, label, description, [(name, value)]).
py::list shippedPresets(const std::string& folder) {
    py::list presets;
    for (const host::ShippedPreset& shipped : host::shippedPresets({folder})) {
        const instance::PresetFile preset = murmelix::python::readPreset(shipped.path);
        // A list of pairs keeps the order of the assignments and any repeated name, which a dict
        // would merge.
        py::list assignments;
        for (const instance::ParamAssignment& line : preset.assignments)
            assignments.append(py::make_tuple(line.name, line.value));
        presets.append(py::make_tuple(shipped.name, shipped.path, preset.label, preset.description,
                                      assignments));
    }
    return presets;
}

}  // namespace

// The name must match the last part of the import name, as Python looks for the function
// PyInit__murmelix when it loads the library.
PYBIND11_MODULE(_murmelix, module) {
    module.doc() = "The native part of the murmelix package; use the murmelix module instead.";
    murmelix::python::registerErrors(module);
    module.attr("VERSION") = MURMELIX_VERSION;
    module.attr("LARGEST_BLOCK") = host::kMaxBlockFrames;
    module.attr("LARGEST_TAIL_SECONDS") = host::kMaxTailSeconds;
    module.def("param_list", &paramList);
    module.def("shipped_presets", &shippedPresets, py::arg("folder"));
    // Wraps the single folder string in the braced form that host::findPreset takes.
    module.def(
        "find_preset",
        [](const std::string& nameOrPath, const std::string& folder) {
            return host::findPreset(nameOrPath, {folder});
        },
        py::arg("name_or_path"), py::arg("folder"));
    // No argument has a default, so callers pass each one. None as the seed becomes an empty
    // optional, through pybind11/stl.h, and skips the warm-up.
    module.def("process", &processArray, py::arg("module_path"), py::arg("audio"),
               py::arg("sample_rate"), py::arg("preset_path"), py::arg("keywords"),
               py::arg("block"), py::arg("seed"));
    module.def("process_file", &murmelix::python::processFile, py::arg("module_path"),
               py::arg("input_path"), py::arg("output_path"), py::arg("preset_path"),
               py::arg("keywords"), py::arg("block"), py::arg("seed"), py::arg("tail"),
               py::arg("float_output"));
    module.def("assess", &assessArrays, py::arg("reference"), py::arg("processed"),
               py::arg("sample_rate"));
    // The types in py::init must follow the constructor's order, and the py::arg names pair with
    // them by position. Each method is entered with the interpreter lock held; the constructor,
    // process and reset release it themselves.
    py::class_<Effect>(module, "Effect")
        .def(py::init<const std::string&, double, const std::string&, const Keywords&,
                      std::optional<std::uint32_t>>(),
             py::arg("module_path"), py::arg("sample_rate"), py::arg("preset_path"),
             py::arg("keywords"), py::arg("seed"))
        .def("take_start_warnings", &Effect::takeStartWarnings)
        .def("process", &Effect::process, py::arg("block"))
        .def("set", &Effect::set, py::arg("keywords"))
        .def("reset", &Effect::reset)
        .def("values", &Effect::values)
        .def("module_params", &Effect::moduleParams)
        .def_property_readonly("module_path", &Effect::modulePath);
}
