// Writes the npm package's parameter and preset modules from the parameter list, the built module and the preset files.
//
// generate_package_data MODULE.so OUT_DIR READINGS.md [PRESET_FILE...]
//
// READINGS.md is scripts/measure-presets.sh's table: one row per preset, and
// one for the defaults, with the best STOI on speech, sentences and isolated
// words, and the reading of the highest.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "include/murmelix.h"
#include "include/murmelix_params.h"
#include "instance/instance.h"
#include "instance/param_names.h"
#include "instance/preset_file.h"

namespace {

using murmelix::instance::Instance;

struct Control {
    const murmelix::ParamSpec* row;
    std::string displayName;  // as the module reports it
    float minValue;
    float maxValue;
    float defaultValue;
};

struct Reading {
    std::string speech;  // best STOI on examples/speech.wav
    std::string sentencesMean;
    std::string sentencesLow;
    std::string sentencesHigh;
    std::string wordsStoi;  // best STOI on examples/words.flac, isolated words
    std::string reading;    // "followable", "unintelligible", ... of the highest figure
};

struct Preset {
    std::string id;  // file name without folder and extension
    std::string label;
    std::string description;
    std::vector<float> values;  // every parameter, in index order
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "generate_package_data: " << message << "\n";
    std::exit(1);
}

// The shortest decimal from which JavaScript's Math.fround(Number(text))
// gives back exactly `value`: a script reads a double and rounds it to float,
// which for some decimals is not the float that strtof would give.
std::string jsNumber(float value) {
    if (!std::isfinite(value)) fail("a value of the parameter list or a preset is not finite");
    const auto readsBack = [value](const char* text) {
        return static_cast<float>(std::strtod(text, nullptr)) == value;
    };
    char text[64];
    const float magnitude = std::fabs(value);
    if (value == 0.0f || (magnitude >= 1e-4f && magnitude < 1e9f)) {
        for (int decimals = 0; decimals <= 12; ++decimals) {
            std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
            if (readsBack(text)) return text;
        }
    }
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
        if (readsBack(text)) return text;
    }
    fail("no decimal of nine digits reads back as " + std::to_string(value));
}

std::string jsString(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') result += '\\';
        if (static_cast<unsigned char>(c) < 0x20) fail("a control character in \"" + text + "\"");
        result += c;
    }
    return result + "\"";
}

// The display name without the unit it ends with ("Grain Size ms" is "Grain Size").
std::string labelOf(const std::string& displayName, const std::string& unit) {
    const std::string suffix = " " + unit;
    if (!unit.empty() && displayName.size() > suffix.size() &&
        displayName.compare(displayName.size() - suffix.size(), suffix.size(), suffix) == 0)
        return displayName.substr(0, displayName.size() - suffix.size());
    return displayName;
}

// A summary without the backticks that mark names in plain text.
std::string plainSummary(const char* summary) {
    std::string text;
    for (const char* c = summary; *c != '\0'; ++c)
        if (*c != '`') text += *c;
    return text;
}

// Names, ranges and defaults as the built module reports them (the loader has
// checked its count and display names against the list).
std::vector<Control> readControls(const char* modulePath) {
    try {
        const Instance module(modulePath);
        std::vector<Control> controls;
        for (int i = 0; i < murmelix::kParamCount; ++i) {
            const ParamInfo info = module.paramInfo(i);
            controls.push_back({&murmelix::kParamList[i], module.displayName(i), info.minValue,
                                info.maxValue, info.defaultValue});
        }
        return controls;
    } catch (const std::exception& error) {
        fail(error.what());
    }
}

// Rows "| `NAME` | 0.71 | 0.70 (0.67-0.77) | 0.74 | followable |", by NAME.
std::map<std::string, Reading> readReadings(const std::string& path) {
    std::ifstream file(path);
    if (!file) fail(path + ": cannot open the table of readings");
    std::map<std::string, Reading> readings;
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            const size_t first = cell.find_first_not_of(' ');
            const size_t last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        char mean[16], low[16], high[16];
        if (cells.size() < 5 || cells[0].size() < 3 ||
            std::sscanf(cells[2].c_str(), "%15[0-9.-] (%15[0-9.]-%15[0-9.])", mean, low, high) != 3)
            fail(path + ": cannot read the row \"" + line + "\"");
        readings[cells[0].substr(1, cells[0].size() - 2)] = {cells[1], mean, low, high, cells[3], cells[4]};
    }
    return readings;
}

// Every preset lists every parameter: the file's value, or the default for
// those it does not name, as the command-line host applies a preset.
Preset readPreset(const std::string& path, const std::vector<Control>& controls) {
    Preset preset;
    const size_t slash = path.find_last_of('/');
    preset.id = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = preset.id.rfind('.');
    if (dot != std::string::npos) preset.id.erase(dot);
    try {
        const murmelix::instance::PresetFile file = murmelix::instance::readPresetFile(path);
        preset.label = file.label.empty() ? preset.id : file.label;
        preset.description = file.description;
        if (!preset.description.empty())
            preset.description[0] = static_cast<char>(std::toupper(preset.description[0]));
        const murmelix::instance::ParamValues values =
            murmelix::instance::resolveAssignments(file.assignments);
        for (int index = 0; index < murmelix::kParamCount; ++index)
            preset.values.push_back(values[index].value_or(controls[index].defaultValue));
    } catch (const std::exception& error) {
        fail(error.what());
    }
    return preset;
}

std::string readingJs(const Reading& reading) {
    return "{ speechStoi: " + reading.speech + ", sentencesStoi: { mean: " +
           reading.sentencesMean + ", low: " + reading.sentencesLow +
           ", high: " + reading.sentencesHigh + " }, wordsStoi: " + reading.wordsStoi +
           ", reading: " + jsString(reading.reading) + " }";
}

const char kHeader[] =
    "// Generated by generate_package_data from the parameter list, the built module and the "
    "presets; do not edit.\n";

std::string paramsJs(const std::vector<Control>& controls) {
    std::ostringstream out;
    out << kHeader << "\nexport const params = Object.freeze([\n";
    for (size_t index = 0; index < controls.size(); ++index) {
        const Control& control = controls[index];
        const std::string unit = murmelix::unitSymbol(control.row->unit);
        out << "  Object.freeze({ index: " << index << ", id: " << jsString(control.row->identifier)
            << ", name: " << jsString(control.displayName)
            << ", label: " << jsString(labelOf(control.displayName, unit))
            << ", unit: " << jsString(unit) << ", min: " << jsNumber(control.minValue)
            << ", max: " << jsNumber(control.maxValue)
            << ", default: " << jsNumber(control.defaultValue) << ", wholeNumbers: "
            << (control.row->step == murmelix::ParamStep::kWholeNumbers ? "true" : "false")
            << ", summary: " << jsString(plainSummary(control.row->summary)) << " }),\n";
    }
    out << "]);\n";
    return out.str();
}

// The names as TypeScript types, for murmelix.d.ts.
std::string namesDts(const std::vector<Control>& controls, const std::vector<Preset>& presets) {
    std::ostringstream out;
    out << kHeader << "\n/** A parameter's identifier. */\nexport type ParamId =";
    for (const Control& control : controls) out << "\n  | " << jsString(control.row->identifier);
    out << ";\n\n/** A shipped preset's name. */\nexport type PresetId =";
    for (const Preset& preset : presets) out << "\n  | " << jsString(preset.id);
    if (presets.empty()) out << " never";
    out << ";\n";
    return out.str();
}

std::string presetsJs(const std::vector<Control>& controls, const std::vector<Preset>& presets,
                      const std::map<std::string, Reading>& readings) {
    std::ostringstream out;
    out << kHeader << "\n// Intelligibility as `scripts/measure-presets.sh` measures it: the best "
        << "STOI\n// on examples/speech.wav, on six sentences and on isolated words, and the "
        << "reading of\n// the highest.\n";
    out << "export const defaultsIntelligibility = Object.freeze("
        << readingJs(readings.at("defaults")) << ");\n\n";
    out << "export const presets = Object.freeze([\n";
    for (const Preset& preset : presets) {
        out << "  Object.freeze({\n    id: " << jsString(preset.id)
            << ",\n    label: " << jsString(preset.label)
            << ",\n    description: " << jsString(preset.description)
            << ",\n    values: Object.freeze({ ";
        for (size_t index = 0; index < controls.size(); ++index)
            out << (index ? ", " : "") << controls[index].row->identifier << ": "
                << jsNumber(preset.values[index]);
        out << " }),\n    intelligibility: Object.freeze(" << readingJs(readings.at(preset.id))
            << "),\n  }),\n";
    }
    out << "]);\n";
    return out.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: generate_package_data MODULE.so OUT_DIR READINGS.md [PRESET_FILE...]\n";
        return 2;
    }
    const std::string outDir = argv[2];
    const std::vector<Control> controls = readControls(argv[1]);
    const std::map<std::string, Reading> readings = readReadings(argv[3]);
    if (!readings.count("defaults")) fail(std::string(argv[3]) + ": no row for the defaults");
    std::vector<Preset> presets;
    for (int i = 4; i < argc; ++i) {
        presets.push_back(readPreset(argv[i], controls));
        if (!readings.count(presets.back().id))
            fail(std::string(argv[3]) + ": no reading for the preset " + presets.back().id);
        for (size_t j = 0; j + 1 < presets.size(); ++j)
            if (presets[j].id == presets.back().id) fail("two presets named " + presets[j].id);
    }

    // Everything is checked before anything is written.
    writeFile(outDir + "/params.js", paramsJs(controls));
    writeFile(outDir + "/names.d.ts", namesDts(controls, presets));
    writeFile(outDir + "/presets.js", presetsJs(controls, presets, readings));
    return 0;
}
