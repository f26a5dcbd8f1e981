// Setting the values a user gave, with warnings about those the module takes but a user may
// not mean.
#include "host/shared/setting_warnings.h"

#include "host/shared/report.h"

namespace host {

std::vector<std::string> settingWarnings(const murmelix::instance::ParamValues& values,
                                         const murmelix::instance::Instance& module) {
    std::vector<std::string> warnings;
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        if (!values[index]) continue;
        const float value = *values[index];
        const ParamInfo info = module.paramInfo(index);
        if (value < info.minValue || value > info.maxValue)
            warnings.push_back(std::string(murmelix::kParamList[index].identifier) + " = " +
                               formatFloat(value) + " is outside its range " +
                               formatFloat(info.minValue) + ".." + formatFloat(info.maxValue) +
                               "; used as given");
    }
    // The module does what it is told, but a user who sets it will not expect it.
    const auto& repeat = values[murmelix::kRepeatChance];
    if (repeat && *repeat >= 1.0f)
        warnings.push_back("repeatChance = " + formatFloat(*repeat) +
                           ": every grain repeats for ever and no new grain starts, so the wet "
                           "sound freezes (silent for good if the first grains caught silence)");
    return warnings;
}

std::vector<std::string> applySettings(const murmelix::instance::ParamValues& values,
                                       const murmelix::instance::Instance& module) {
    for (int index = 0; index < murmelix::kParamCount; ++index)
        if (values[index]) module.setParam(index, *values[index]);
    return settingWarnings(values, module);
}

}  // namespace host
