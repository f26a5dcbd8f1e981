// murmelix._murmelix: the instance layer and the analysis library for Python.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/downsampler.h"
#include "analysis/stoi.h"
#include "host/shared/intelligibility.h"
#include "include/murmelix_params.h"
#include "instance/block_helpers.h"
#include "instance/errors.h"
#include "instance/instance.h"
#include "instance/param_names.h"
#include "instance/preset_file.h"
#include "instance/seeded_start.h"
#include "python/extension/audio_arrays.h"
#include "python/extension/errors.h"
#include "python/extension/instance_pool.h"

namespace py = pybind11;
namespace instance = murmelix::instance;
namespace analysis = murmelix::analysis;
using murmelix::python::AudioView;

namespace {

// NAME=VALUE pairs from keyword arguments, the values as decimal text.
using Keywords = std::vector<std::pair<std::string, std::string>>;

instance::PresetFile readPreset(const std::string& path) {
    try {
        return instance::readPresetFile(path);
    } catch (const instance::PresetFileError& error) {
        struct stat status;
        if (stat(path.c_str(), &status) != 0 && errno == ENOENT)
            throw murmelix::python::MissingFile(error.what());
        throw;
    }
}

// The preset's lines, then the keywords in order: a later one wins, as -p
// wins over --preset.
instance::ParamValues resolveSettings(const std::string& presetPath, const Keywords& keywords) {
    std::vector<instance::ParamAssignment> assignments;
    if (!presetPath.empty()) assignments = readPreset(presetPath).assignments;
    for (const auto& [name, value] : keywords) assignments.push_back({"", name, value});
    return instance::resolveAssignments(assignments);
}

void setValues(const instance::Instance& module, const instance::ParamValues& values) {
    for (int index = 0; index < murmelix::kParamCount; ++index)
        if (values[index]) module.setParam(index, *values[index]);
}

void processInBlocks(const instance::Instance& module, float* interleaved, long long frames,
                     int blockFrames) {
    instance::forEachChunk(frames, blockFrames, [&](long long offset, int chunk) {
        module.process(interleaved + 2 * offset, chunk);
    });
}

py::array_t<float> stereoArray(long long frames) {
    return py::array_t<float>({static_cast<py::ssize_t>(frames), static_cast<py::ssize_t>(2)});
}

// One whole array through a pooled copy of the module.
py::array_t<float> processArray(const std::string& modulePath, py::handle audio,
                                double sampleRateHz, const std::string& presetPath,
                                const Keywords& keywords, int blockFrames,
                                std::optional<std::uint32_t> seed) {
    const AudioView view = murmelix::python::viewAudio(audio, "audio");
    const instance::ParamValues values = resolveSettings(presetPath, keywords);
    py::array_t<float> result = stereoArray(view.frames);
    float* const out = result.mutable_data();
    {
        const py::gil_scoped_release released;
        const murmelix::python::PooledInstance module(modulePath);
        module->init(sampleRateHz);
        module->setDefaultParams();
        setValues(*module, values);
        if (seed) instance::warmUpForSeed(*module, sampleRateHz, *seed);
        murmelix::python::copyAsStereo(view, out);
        processInBlocks(*module, out, view.frames, blockFrames);
    }
    return result;
}

// The streaming effect behind murmelix.Scrambler: one private copy of its own.
class Effect {
public:
    Effect(const std::string& modulePath, double sampleRateHz, const std::string& presetPath,
           const Keywords& keywords, std::optional<std::uint32_t> seed)
        : sampleRateHz_(sampleRateHz), seed_(seed) {
        const instance::ParamValues values = resolveSettings(presetPath, keywords);
        const py::gil_scoped_release released;
        module_ = murmelix::python::loadPrivateCopy(modulePath);
        module_->init(sampleRateHz_);
        setValues(*module_, values);
        if (seed_) instance::warmUpForSeed(*module_, sampleRateHz_, *seed_);
    }

    py::array_t<float> process(py::handle audio) {
        const AudioView view = murmelix::python::viewAudio(audio, "block");
        py::array_t<float> result = stereoArray(view.frames);
        float* const out = result.mutable_data();
        const py::gil_scoped_release released;
        const std::lock_guard<std::mutex> running(running_);
        murmelix::python::copyAsStereo(view, out);
        processInBlocks(*module_, out, view.frames, kChunkFrames);
        return result;
    }

    // Any thread: takes effect from the next block.
    void set(const Keywords& keywords) { setValues(*module_, resolveSettings("", keywords)); }

    void reset() {
        const py::gil_scoped_release released;
        const std::lock_guard<std::mutex> running(running_);
        module_->init(sampleRateHz_);
        if (seed_) instance::warmUpForSeed(*module_, sampleRateHz_, *seed_);
    }

    // By index, as the module holds them.
    std::vector<float> values() const {
        std::vector<float> held(murmelix::kParamCount);
        for (int index = 0; index < murmelix::kParamCount; ++index)
            held[index] = module_->param(index);
        return held;
    }

    // The loaded module's own records: display name, minimum, maximum, default.
    py::list moduleParams() const {
        py::list rows;
        for (int index = 0; index < murmelix::kParamCount; ++index) {
            const ParamInfo info = module_->paramInfo(index);
            rows.append(py::make_tuple(module_->displayName(index), info.minValue, info.maxValue,
                                       info.defaultValue));
        }
        return rows;
    }

    std::string modulePath() const { return module_->path(); }

private:
    // The module takes any block; pieces of this size keep its buffers warm.
    static constexpr int kChunkFrames = 8192;

    std::unique_ptr<instance::Instance> module_;
    double sampleRateHz_;
    std::optional<std::uint32_t> seed_;
    // One block at a time: the module's state is not to be shared.
    std::mutex running_;
};

// STOI of two arrays, each summed to mono and taken to 10 kHz as the
// command-line host does with the files it reads.
py::tuple assessArrays(py::handle reference, py::handle processed, double sampleRateHz) {
    const AudioView referenceView = murmelix::python::viewAudio(reference, "reference");
    const AudioView processedView = murmelix::python::viewAudio(processed, "processed");
    analysis::StoiScore score;
    {
        const py::gil_scoped_release released;
        const auto downsampled = [&](const AudioView& view) {
            std::vector<float> samples(static_cast<size_t>(view.frames) * view.channels);
            murmelix::python::copyAsIs(view, samples.data());
            analysis::MonoDownsampler downsampler(sampleRateHz);
            downsampler.push(samples.data(), view.frames, view.channels);
            return downsampler.finish();
        };
        score = analysis::assess(downsampled(referenceView), downsampled(processedView));
    }
    return py::make_tuple(score.stoi, score.bestStoi, score.bestDelaySeconds,
                          host::intelligibilityReading(score.bestStoi), host::describeScore(score));
}

const char* unitText(murmelix::ParamUnit unit) {
    switch (unit) {
    case murmelix::ParamUnit::kMilliseconds: return "ms";
    case murmelix::ParamUnit::kHertz: return "Hz";
    case murmelix::ParamUnit::kSemitones: return "semitones";
    case murmelix::ParamUnit::kNone: break;
    }
    return "";
}

// The parameter list the package is built with, row by row.
py::list paramList() {
    py::list rows;
    for (const murmelix::ParamSpec& row : murmelix::kParamList) {
        rows.append(py::make_tuple(row.identifier, row.displayName, row.minValue, row.maxValue,
                                   row.defaultValue, unitText(row.unit),
                                   row.step == murmelix::ParamStep::kWholeNumbers, row.summary));
    }
    return rows;
}

py::tuple presetFile(const std::string& path) {
    const instance::PresetFile preset = readPreset(path);
    py::list assignments;
    for (const instance::ParamAssignment& line : preset.assignments)
        assignments.append(py::make_tuple(line.name, line.value));
    return py::make_tuple(preset.label, preset.description, assignments);
}

}  // namespace

PYBIND11_MODULE(_murmelix, module) {
    module.doc() = "The native part of the murmelix package; use the murmelix module instead.";
    murmelix::python::registerErrors(module);
    module.attr("VERSION") = MURMELIX_VERSION;
    module.attr("SEED_CYCLES") = instance::kSeedCycles;
    module.attr("SEED_CYCLE_FRAMES") = instance::kSeedCycleFrames;
    module.def("param_list", &paramList);
    module.def("preset_file", &presetFile, py::arg("path"));
    module.def("process", &processArray, py::arg("module_path"), py::arg("audio"),
               py::arg("sample_rate"), py::arg("preset_path"), py::arg("keywords"),
               py::arg("block"), py::arg("seed"));
    module.def("assess", &assessArrays, py::arg("reference"), py::arg("processed"),
               py::arg("sample_rate"));
    module.def("seed_warm_up_frames", [](std::uint32_t seed) {
        return static_cast<long long>(instance::seedCycles(seed)) * instance::kSeedCycleFrames;
    });
    py::class_<Effect>(module, "Effect")
        .def(py::init<const std::string&, double, const std::string&, const Keywords&,
                      std::optional<std::uint32_t>>(),
             py::arg("module_path"), py::arg("sample_rate"), py::arg("preset_path"),
             py::arg("keywords"), py::arg("seed"))
        .def("process", &Effect::process, py::arg("block"))
        .def("set", &Effect::set, py::arg("keywords"))
        .def("reset", &Effect::reset)
        .def("values", &Effect::values)
        .def("module_params", &Effect::moduleParams)
        .def_property_readonly("module_path", &Effect::modulePath);
}
