// Writes the bundle's Turtle from the parameter list, the built module and the preset files.
//
// generate_ttl MODULE.so OUT_DIR PLUGIN_BINARY LICENSE_URI [PRESET_FILE...]
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "include/murmelix.h"
#include "include/murmelix_params.h"
#include "instance/instance.h"
#include "instance/param_names.h"
#include "instance/preset_file.h"
#include "lv2/murmelix_ports.h"

namespace {

using murmelix::instance::Instance;

// The project's version (CMakeLists.txt); LV2 has no major version, the URI stands for it.
constexpr int kMinorVersion = MURMELIX_VERSION_MINOR;
constexpr int kMicroVersion = MURMELIX_VERSION_MICRO;
static_assert(kMinorVersion > 0 && kMinorVersion % 2 == 0,
              "LV2 hosts treat an odd or zero minor version as a development release");

// The plugin's and the project's one-line description.
constexpr char kShortDescription[] = "Granular speech scrambler";

struct ControlDescription {
    std::string symbol;
    std::string displayName;
    std::string comment;
    const char* unit;   // local name in the LV2 units vocabulary, or null
    bool wholeNumbers;  // the engine rounds it
    float minValue;
    float maxValue;
    float defaultValue;
};

struct Preset {
    std::string stem;  // file name without folder and extension
    std::string label;
    std::string comment;
    std::vector<std::pair<std::string, float>> values;  // every parameter, in index order
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "generate_ttl: " << message << "\n";
    std::exit(1);
}

// The shortest decimal that reads back as the same float, so a host that
// parses the Turtle gets exactly the module's value. Plain notation where it
// stays short, exponent notation only for very small or large magnitudes.
std::string formatFloat(float value) {
    char text[64];
    const float magnitude = std::fabs(value);
    if (value == 0.0f || (magnitude >= 1e-4f && magnitude < 1e9f)) {
        for (int decimals = 1; decimals <= 12; ++decimals) {
            std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
            if (std::strtof(text, nullptr) == value) return text;
        }
    }
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

std::string quoted(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + "\"";
}

const char* lv2UnitOf(murmelix::ParamUnit unit) {
    switch (unit) {
    case murmelix::ParamUnit::kNone: return nullptr;
    case murmelix::ParamUnit::kMilliseconds: return "ms";
    case murmelix::ParamUnit::kHertz: return "hz";
    case murmelix::ParamUnit::kSemitones: return "semitone12TET";
    }
    return nullptr;
}

// A summary as a sentence for a host's tooltip: capital first, a full stop,
// and names without the backticks that mark them in plain text.
std::string sentenceOf(const char* summary) {
    std::string sentence;
    for (const char* c = summary; *c != '\0'; ++c)
        if (*c != '`') sentence += *c;
    if (!sentence.empty()) sentence[0] = static_cast<char>(std::toupper(sentence[0]));
    return sentence + ".";
}

// Names, ranges and defaults as the built module reports them (the loader has
// checked them against the list); symbols and units from the list.
std::vector<ControlDescription> readModuleTable(const char* modulePath, ModuleInfo* info) {
    try {
        const Instance module(modulePath);
        *info = module.info();
        std::vector<ControlDescription> controls;
        for (int i = 0; i < murmelix::kParamCount; ++i) {
            const ParamInfo param = module.paramInfo(i);
            const murmelix::ParamSpec& row = murmelix::kParamList[i];
            controls.push_back({row.identifier, module.displayName(i), sentenceOf(row.summary),
                                lv2UnitOf(row.unit), row.step == murmelix::ParamStep::kWholeNumbers,
                                param.minValue, param.maxValue, param.defaultValue});
            const ControlDescription& control = controls.back();
            if (control.wholeNumbers && (std::floor(control.minValue) != control.minValue ||
                                         std::floor(control.maxValue) != control.maxValue))
                fail(control.symbol + " counts whole numbers but its range does not end on them");
        }
        return controls;
    } catch (const std::exception& error) {
        fail(error.what());
    }
}

// A host restores only the ports a preset lists, so every preset lists every
// parameter: the file's value, or the default for those the file does not
// name, as the command-line host applies a preset over the defaults.
Preset readPreset(const std::string& path, const std::vector<ControlDescription>& controls) {
    Preset preset;
    size_t slash = path.find_last_of('/');
    preset.stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = preset.stem.rfind('.');
    if (dot != std::string::npos) preset.stem.erase(dot);
    for (char c : preset.stem) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            fail(path + ": a preset file name may hold letters, digits, '-' and '_' only");
        }
    }
    try {
        const murmelix::instance::PresetFile file = murmelix::instance::readPresetFile(path);
        preset.label = file.label.empty() ? preset.stem : file.label;
        preset.comment = file.description;
        // A shipped preset names each parameter once, so that what it sets is plain.
        murmelix::instance::ParamValues values;
        for (const murmelix::instance::ParamAssignment& assignment : file.assignments) {
            const murmelix::instance::ParamValues value =
                murmelix::instance::resolveAssignments({assignment});
            for (int index = 0; index < murmelix::kParamCount; ++index) {
                if (!value[index]) continue;
                if (values[index])
                    fail(assignment.origin + ": \"" + assignment.name + "\" set twice");
                values[index] = value[index];
            }
        }
        for (int index = 0; index < murmelix::kParamCount; ++index)
            preset.values.emplace_back(controls[index].symbol,
                                       values[index].value_or(controls[index].defaultValue));
    } catch (const std::exception& error) {
        fail(error.what());
    }
    return preset;
}

std::string presetUri(const Preset& preset) {
    return std::string(MURMELIX_LV2_URI) + ":preset:" + preset.stem;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) fail("cannot write " + path);
}

const char* kPrefixes =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log:   <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A preset's whole body, so that a host that has read only the manifest can
// apply it (jalv's first `preset` command, a host's preset menu before any scan).
std::string presetTtl(const Preset& preset) {
    std::ostringstream out;
    out << "\n# From examples/presets/" << preset.stem << ".preset.\n"
        << "<" << presetUri(preset) << ">\n\ta pset:Preset ;\n"
        << "\tlv2:appliesTo <" MURMELIX_LV2_URI "> ;\n"
        << "\trdfs:label " << quoted(preset.label);
    if (!preset.comment.empty()) out << " ;\n\trdfs:comment " << quoted(preset.comment);
    out << " ;\n\tlv2:port ";
    const char* separator = "";
    for (const auto& [symbol, value] : preset.values) {
        out << separator << "[\n\t\tlv2:symbol " << quoted(symbol) << " ;\n"
            << "\t\tpset:value " << formatFloat(value) << "\n\t]";
        separator = " , ";
    }
    out << " .\n";
    return out.str();
}

std::string manifestTtl(const std::string& binary, const std::vector<Preset>& presets) {
    std::ostringstream out;
    out << "# Generated by generate_ttl from the parameter list and the presets; do not edit.\n"
        << kPrefixes;
    out << "<" MURMELIX_LV2_URI ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary
        << "> ;\n\trdfs:seeAlso <murmelix.ttl> .\n";
    for (const Preset& preset : presets) out << presetTtl(preset);
    return out.str();
}

// The stereo input and output as one group each, so that hosts map them to a
// stereo bus (GStreamer makes one two-channel pad of each, not four mono ones).
struct AudioPort {
    int index;
    const char* direction;
    const char* name;
    const char* group;
    const char* designation;
};
const AudioPort kAudioPorts[] = {
    {kInLeftPort, "lv2:InputPort", "Left In", "in", "pg:left"},
    {kInRightPort, "lv2:InputPort", "Right In", "in", "pg:right"},
    {kOutLeftPort, "lv2:OutputPort", "Left Out", "out", "pg:left"},
    {kOutRightPort, "lv2:OutputPort", "Right Out", "out", "pg:right"},
};

std::string groupUri(const char* group) { return std::string(MURMELIX_LV2_URI) + ":" + group; }

std::string pluginTtl(const ModuleInfo& info, const std::string& license,
                      const std::vector<ControlDescription>& controls) {
    const std::string name(info.name, strnlen(info.name, sizeof info.name));
    const std::string author(info.author, strnlen(info.author, sizeof info.author));
    std::ostringstream out;
    out << "# Generated by generate_ttl from the parameter list; do not edit.\n" << kPrefixes;
    out << "<" MURMELIX_LV2_URI ">\n"
        << "\ta lv2:Plugin ,\n\t\tlv2:DelayPlugin ;\n"
        << "\tlv2:project <" MURMELIX_LV2_URI ":project> ;\n"
        << "\tdoap:name " << quoted(name) << " ;\n"
        << "\tdoap:shortdesc " << quoted(kShortDescription) << " ;\n"
        << "\trdfs:comment \"Scrambles speech by replaying short grains of its recent past.\" ;\n"
        << "\tdoap:license <" << license << "> ;\n"
        << "\tlv2:minorVersion " << kMinorVersion << " ;\n"
        << "\tlv2:microVersion " << kMicroVersion << " ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable ,\n\t\tlog:log ,\n\t\turid:map ;\n"
        << "\tpg:mainInput <" << groupUri("in") << "> ;\n"
        << "\tpg:mainOutput <" << groupUri("out") << "> ;\n";
    out << "\tlv2:port ";
    const char* separator = "";
    for (const AudioPort& port : kAudioPorts) {
        out << separator << "[\n\t\ta lv2:AudioPort ,\n\t\t\t" << port.direction << " ;\n"
            << "\t\tlv2:index " << port.index << " ;\n"
            << "\t\tlv2:symbol \"" << kAudioPortSymbols[port.index] << "\" ;\n"
            << "\t\tlv2:name \"" << port.name << "\" ;\n"
            << "\t\tpg:group <" << groupUri(port.group) << "> ;\n"
            << "\t\tlv2:designation " << port.designation << "\n\t]";
        separator = " , ";
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        const ControlDescription& control = controls[i];
        out << " , [\n\t\ta lv2:InputPort ,\n\t\t\tlv2:ControlPort ;\n"
            << "\t\tlv2:index " << kFirstControlPort + i << " ;\n"
            << "\t\tlv2:symbol " << quoted(control.symbol) << " ;\n"
            << "\t\tlv2:name " << quoted(control.displayName) << " ;\n"
            << "\t\trdfs:comment " << quoted(control.comment) << " ;\n"
            << "\t\tlv2:default " << formatFloat(control.defaultValue) << " ;\n"
            << "\t\tlv2:minimum " << formatFloat(control.minValue) << " ;\n"
            << "\t\tlv2:maximum " << formatFloat(control.maxValue);
        // Steps of one rather than lv2:integer: GStreamer makes an integer port an int
        // property, which its preset loader then sets with a float and fails.
        if (control.wholeNumbers)
            out << " ;\n\t\tpprops:rangeSteps "
                << static_cast<int>(control.maxValue - control.minValue) + 1;
        if (control.unit) out << " ;\n\t\tunits:unit units:" << control.unit;
        out << "\n\t]";
    }
    out << " .\n\n";
    out << "<" << groupUri("in") << ">\n\ta pg:StereoGroup ,\n\t\tpg:InputGroup ;\n"
        << "\tlv2:symbol \"in\" ;\n\trdfs:label \"Stereo In\" .\n\n"
        << "<" << groupUri("out") << ">\n\ta pg:StereoGroup ,\n\t\tpg:OutputGroup ;\n"
        << "\tlv2:symbol \"out\" ;\n\trdfs:label \"Stereo Out\" ;\n"
        << "\tpg:source <" << groupUri("in") << "> .\n\n";
    out << "<" MURMELIX_LV2_URI ":project>\n\ta doap:Project ;\n"
        << "\tdoap:name " << quoted(name) << " ;\n"
        << "\tdoap:shortdesc " << quoted(kShortDescription) << " ;\n"
        << "\tdoap:license <" << license << "> ;\n"
        << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name " << quoted(author)
        << "\n\t] .\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: generate_ttl MODULE.so OUT_DIR PLUGIN_BINARY LICENSE_URI "
                     "[PRESET_FILE...]\n";
        return 2;
    }
    const std::string outDir = argv[2];
    const std::string binary = argv[3];
    const std::string license = argv[4];

    ModuleInfo info;
    const std::vector<ControlDescription> controls = readModuleTable(argv[1], &info);
    std::vector<Preset> presets;
    for (int i = 5; i < argc; ++i) {
        presets.push_back(readPreset(argv[i], controls));
        for (size_t j = 0; j + 1 < presets.size(); ++j) {
            if (presets[j].stem == presets.back().stem)
                fail("two presets named " + presets[j].stem);
        }
    }

    // Everything is checked before anything is written.
    writeFile(outDir + "/manifest.ttl", manifestTtl(binary, presets));
    writeFile(outDir + "/murmelix.ttl", pluginTtl(info, license, controls));
    return 0;
}
