// One effect instance for a front end: a loaded module, checked against the parameter list.
#include "instance/instance.h"

#include <cstring>

#include "instance/errors.h"

namespace murmelix::instance {

namespace {

// Puts a C++ object over the module's C functions: queries let the module fill a local record and
// return it by value. Construction loads the library, then compares parameter count and names, so
// list indices fit the module afterwards.
void checkParamList(const Instance& instance) {
    const int count = instance.functions().getParamCount();
    if (count != kParamCount)
        throw ModuleError(instance.path() + ": module has " + std::to_string(count) +
                          " parameters, this host knows " + std::to_string(kParamCount));
    for (int index = 0; index < kParamCount; ++index) {
        const std::string name = instance.displayName(index);
        if (name != kParamList[index].displayName)
            throw ModuleError(instance.path() + ": module's parameter " + std::to_string(index) +
                              " is \"" + name + "\", this host expects \"" +
                              kParamList[index].displayName + "\"");
    }
}

}  // namespace

// A 32-byte name without a NUL gives 32 characters; strnlen never reads past the field.
std::string recordText(const char* field, size_t fieldSize) {
    return std::string(field, strnlen(field, fieldSize));
}

// If the check throws, the already built library_ is destroyed, which unloads the module.
Instance::Instance(const std::string& path, ModuleCopy copy) : library_(path, copy) {
    checkParamList(*this);
}

ModuleInfo Instance::info() const {
    ModuleInfo info{};
    functions().getInfo(&info);
    return info;
}

ParamInfo Instance::paramInfo(int index) const {
    // Zeroed first, so bytes the module leaves unwritten read as 0.
    ParamInfo info{};
    functions().getParamInfo(index, &info);
    return info;
}

std::string Instance::displayName(int index) const {
    const ParamInfo info = paramInfo(index);
    return recordText(info.name, sizeof info.name);
}

// Defaults come from the module because checkParamList doesn't compare them with kParamList.
void Instance::setDefaultParams() const {
    for (int index = 0; index < kParamCount; ++index)
        setParam(index, paramInfo(index).defaultValue);
}

}  // namespace murmelix::instance
