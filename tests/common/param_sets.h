// Parameter values for a test run, taken from the parameter list and changed where a test says.
#pragma once

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "include/murmelix_params.h"
#include "instance/param_names.h"

namespace murmelix_test {

// One value per parameter, in index order.
using ParamArray = std::array<float, murmelix::kParamCount>;

// A value for one parameter, named by its index constant (murmelix::kMix).
struct ParamOverride {
    int index;
    float value;
};

// `base` with `overrides` applied in order. In a constant expression a bad
// index stops the build.
constexpr ParamArray withOverrides(ParamArray base,
                                   std::initializer_list<ParamOverride> overrides) {
    for (const ParamOverride& change : overrides) {
        if (!murmelix::isValidParamIndex(change.index))
            throw std::out_of_range("no parameter has this index");
        base[change.index] = change.value;
    }
    return base;
}

// One field of every row of the parameter list, in index order.
constexpr ParamArray listColumn(float murmelix::ParamSpec::*field) {
    ParamArray values{};
    for (int index = 0; index < murmelix::kParamCount; ++index)
        values[index] = murmelix::kParamList[index].*field;
    return values;
}

constexpr ParamArray defaultParams() { return listColumn(&murmelix::ParamSpec::defaultValue); }
// Every parameter at the low end of its range.
constexpr ParamArray minimumParams() { return listColumn(&murmelix::ParamSpec::minValue); }
// Every parameter at the high end of its range.
constexpr ParamArray maximumParams() { return listColumn(&murmelix::ParamSpec::maxValue); }

// The defaults with `overrides` applied: a test names only what it changes,
// and a parameter added to the list later takes its default.
constexpr ParamArray defaultsWith(std::initializer_list<ParamOverride> overrides) {
    return withOverrides(defaultParams(), overrides);
}

// The defaults with every value that `values` holds, as resolved from
// NAME=VALUE assignments by the instance layer.
ParamArray defaultsWithValues(const murmelix::instance::ParamValues& values);

// A preset file read and resolved by the instance layer, over the defaults.
// Throws the instance layer's PresetFileError or SettingError.
ParamArray readPresetParams(const std::string& path);

}  // namespace murmelix_test
