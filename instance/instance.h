// One effect instance for a front end: a loaded Murmelix.so whose parameters
// have been checked against the parameter list.
#pragma once

#include <string>

#include "include/murmelix.h"
#include "include/murmelix_params.h"
#include "instance/module_library.h"

namespace murmelix::instance {

// A text field of a module record, safe against a text that fills it.
std::string recordText(const char* field, size_t fieldSize);

class Instance {
public:
    // Instantiation thread. Throws ModuleError when the module does not load,
    // or when its parameter count or display names differ from the list: a
    // front end knows parameters by identifier, and identifiers are only
    // right for the module the list describes.
    explicit Instance(const std::string& path, ModuleCopy copy = ModuleCopy::kShared);

    const std::string& path() const { return library_.path(); }
    // How it was loaded where not as asked (ModuleLibrary::note), else empty.
    const std::string& loadNote() const { return library_.note(); }
    const ModuleFunctions& functions() const { return library_.functions(); }

    ModuleInfo info() const;
    ParamInfo paramInfo(int index) const;
    std::string displayName(int index) const;

    // Not concurrently with process.
    void init(double sampleRateHz) const { functions().init(sampleRateHz); }
    void shutdown() const { functions().shutdown(); }
    // Any thread.
    void setParam(int index, float value) const { functions().setParam(index, value); }
    float param(int index) const { return functions().getParam(index); }
    // Every parameter to the default the module reports. The module keeps
    // values across init, so a run that expects defaults sets them.
    void setDefaultParams() const;
    // Audio thread, real-time safe: interleaved stereo, in place.
    void process(float* interleaved, int frames) const {
        functions().process(interleaved, frames, 2);
    }

private:
    ModuleLibrary library_;
};

}  // namespace murmelix::instance
