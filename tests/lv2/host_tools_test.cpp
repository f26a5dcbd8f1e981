// The bundle under Debian's LV2 tools: sord_validate, lv2info and lv2apply against the command-line
// host.
#include <glob.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "include/murmelix.h"
#include "tests/common/loaded_module.h"
#include "tests/lv2/lv2_test_host.h"

namespace {

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs `command` through the shell; returns its exit status, output in `output`.
int runCommand(const std::vector<std::string>& command, std::string* output,
               const std::string& environment = "") {
    std::string line = environment;
    for (const std::string& word : command) line += " " + shellQuoted(word);
    line += " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return -1;
    char chunk[4096];
    size_t got;
    output->clear();
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> globFiles(const std::string& pattern) {
    glob_t found{};
    std::vector<std::string> files;
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) files.push_back(found.gl_pathv[i]);
    }
    globfree(&found);
    return files;
}

std::vector<ParamInfo> readModuleTable() {
    murmelix_test::LoadedModule module(MURMELIX_MODULE_PATH);
    std::vector<ParamInfo> table(murmelix::kParamCount);
    for (int i = 0; i < murmelix::kParamCount; ++i) module.getParamInfo(i, &table[i]);
    return table;
}

void writeWav(const std::string& path, const lv2test::Stereo& signal, int rateHz) {
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> interleaved;
    for (size_t i = 0; i < signal.frames(); ++i) {
        interleaved.push_back(signal.left[i]);
        interleaved.push_back(signal.right[i]);
    }
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(signal.frames()));
    sf_close(file);
}

// The sample data, not the header bytes: two writers may lay out headers differently.
std::vector<float> readWavSamples(const std::string& path, SF_INFO* info) {
    *info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!file) return {};
    std::vector<float> samples(static_cast<size_t>(info->frames * info->channels));
    sf_readf_float(file, samples.data(), info->frames);
    sf_close(file);
    return samples;
}

class HostToolsTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("murmelix-lv2-tools-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

// The vocabularies the bundle's Turtle uses and those they are written in,
// by name: a glob would also validate whatever else is installed beside them.
const char* const kLv2Schemas[] = {
    "schemas.lv2/rdf.ttl",
    "schemas.lv2/rdfs.ttl",
    "schemas.lv2/owl.ttl",
    "schemas.lv2/xsd.ttl",
    "schemas.lv2/dct.ttl",
    "schemas.lv2/doap.ttl",
    "schemas.lv2/foaf.ttl",
    "core.lv2/lv2core.ttl",
    "presets.lv2/presets.ttl",
    "units.lv2/units.ttl",
    "port-groups.lv2/port-groups.ttl",
    "log.lv2/log.ttl",
    "urid.lv2/urid.ttl",
};

TEST_F(HostToolsTest, SordValidateAcceptsTheBundleWithTheLv2Schemas) {
    std::vector<std::string> command = {SORD_VALIDATE};
    for (const char* schema : kLv2Schemas) {
        const std::string path = std::string(MURMELIX_LV2_SCHEMA_DIR) + "/" + schema;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << " is missing";
        command.push_back(path);
    }
    const size_t schemaCount = command.size() - 1;
    for (const std::string& file : globFiles(MURMELIX_LV2_BUNDLE + std::string("/*.ttl")))
        command.push_back(file);
    ASSERT_EQ(command.size() - 1, schemaCount + 2);
    std::string output;
    EXPECT_EQ(runCommand(command, &output), 0) << output;
    EXPECT_NE(output.find("Found 0 errors"), std::string::npos) << output;
}

TEST_F(HostToolsTest, Lv2infoListsEveryControlPortWithTheModulesTableAndThePresets) {
    std::string output;
    ASSERT_EQ(runCommand({LV2INFO, MURMELIX_LV2_URI}, &output), 0) << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    EXPECT_NE(output.find("Name:              Murmelix"), std::string::npos) << output;
    EXPECT_NE(output.find("Author:            Tarvolo"), std::string::npos) << output;
    EXPECT_NE(output.find("hardRTCapable"), std::string::npos) << output;

    const std::vector<ParamInfo> table = readModuleTable();
    for (int i = 0; i < murmelix::kParamCount; ++i) {
        char expected[512];
        std::snprintf(expected, sizeof expected,
                      "\t\tSymbol:      %s\n"
                      "\t\tName:        %s\n"
                      "\t\tMinimum:     %f\n"
                      "\t\tMaximum:     %f\n"
                      "\t\tDefault:     %f",
                      murmelix::kParamList[i].identifier, table[i].name,
                      static_cast<double>(table[i].minValue),
                      static_cast<double>(table[i].maxValue),
                      static_cast<double>(table[i].defaultValue));
        const size_t start = output.find("\tPort " + std::to_string(kFirstControlPort + i) + ":\n");
        ASSERT_NE(start, std::string::npos) << output;
        const size_t symbolLine = output.find("\t\tSymbol:", start);
        ASSERT_NE(symbolLine, std::string::npos);
        EXPECT_EQ(output.substr(symbolLine, std::strlen(expected)), expected);
        // lv2info prints the two port types in either order.
        const std::string types = output.substr(start, symbolLine - start);
        EXPECT_NE(types.find("lv2core#ControlPort"), std::string::npos) << types;
        EXPECT_NE(types.find("lv2core#InputPort"), std::string::npos) << types;
    }
    for (const char* label : {"Light blur", "Reversed chatter", "Unintelligible"}) {
        EXPECT_NE(output.find("\t         " + std::string(label) + "\n"), std::string::npos)
            << output;
    }
}

struct ApplyCase {
    const char* name;
    int rateHz;
    std::vector<std::pair<std::string, std::string>> settings;
};

TEST_F(HostToolsTest, Lv2applyGivesTheCommandLineHostsOutputBitForBit) {
    const ApplyCase cases[] = {
        {"defaults at 44.1 kHz", 44100, {}},
        {"longer grains at 48 kHz", 48000, {{"grainSizeMs", "120"}}},
        {"several controls at 32 kHz",
         32000,
         {{"grainSizeMs", "120"},
          {"pitchScramble", "12.5"},
          {"reverseChance", "0.75"},
          {"density", "2.5"},
          {"mix", "1"}}},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = (dir / "in.wav").string();
        const std::string viaLv2 = (dir / "lv2apply.wav").string();
        const std::string viaCli = (dir / "cli.wav").string();
        writeWav(
            in,
            murmelix_test::makeSpeechLikeStereo(static_cast<size_t>(2.5 * c.rateHz), c.rateHz, 21),
            c.rateHz);

        std::vector<std::string> apply = {LV2APPLY, "-i", in, "-o", viaLv2};
        std::vector<std::string> process = {MURMELIX_PROCESS_COMMAND, "process", in, viaCli};
        for (const auto& [symbol, value] : c.settings) {
            apply.insert(apply.end(), {"-c", symbol, value});
            process.insert(process.end(), {"-p", symbol + "=" + value});
        }
        apply.push_back(MURMELIX_LV2_URI);
        process.insert(process.end(), {"--float", "--quiet"});

        std::string output;
        ASSERT_EQ(runCommand(apply, &output, MURMELIX_HOST_ENVIRONMENT), 0) << output;
        ASSERT_EQ(runCommand(process, &output), 0) << output;

        SF_INFO lv2Info, cliInfo;
        const std::vector<float> lv2Samples = readWavSamples(viaLv2, &lv2Info);
        const std::vector<float> cliSamples = readWavSamples(viaCli, &cliInfo);
        EXPECT_EQ(lv2Info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        EXPECT_EQ(lv2Info.samplerate, c.rateHz);
        EXPECT_EQ(lv2Info.channels, 2);
        ASSERT_EQ(lv2Samples.size(), cliSamples.size());
        ASSERT_GT(lv2Samples.size(), 0u);
        EXPECT_EQ(
            std::memcmp(lv2Samples.data(), cliSamples.data(), lv2Samples.size() * sizeof(float)),
            0);

        SF_INFO inInfo;
        EXPECT_NE(readWavSamples(in, &inInfo), lv2Samples) << "output equals input";
    }
}

TEST_F(HostToolsTest, GeneratorRefusesPresetFilesItCannotTranslate) {
    struct BadPreset {
        const char* text;
        const char* complaint;
    };
    const BadPreset cases[] = {
        {"# Typo\ngrainSize=120\n", "unknown parameter \"grainSize\""},
        {"mix=0.5\nmix=0.6\n", "\"mix\" set twice"},
        {"mix=half\n", "\"half\" is not a finite number"},
        {"mix=0.5 0.6\n", "is not a finite number"},
        {"mix=\n", "is not a finite number"},
        {"density 4\n", "expected NAME=VALUE"},
    };
    for (const BadPreset& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string preset = (dir / "bad.preset").string();
        std::ofstream(preset) << c.text;
        std::string output;
        EXPECT_NE(runCommand({MURMELIX_GENERATOR, MURMELIX_MODULE_PATH, dir.string(),
                              "murmelix_lv2.so", "http://opensource.org/licenses/isc", preset},
                             &output),
                  0);
        EXPECT_NE(output.find(preset + ":"), std::string::npos) << output;
        EXPECT_NE(output.find(c.complaint), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(dir / "manifest.ttl")) << "wrote before checking";
    }
}

void collectPortValue(const char* symbol, void* values, const void* value, uint32_t size,
                      uint32_t) {
    if (size == sizeof(float))
        (*static_cast<lv2test::Settings*>(values))[symbol] = *static_cast<const float*>(value);
}

// A host restores only the ports a preset lists: a preset file that names
// some parameters becomes an LV2 preset of all of them, the rest at their
// defaults, as the command-line host applies it. The bundle's manifest alone
// holds it, so no further file is read.
TEST_F(HostToolsTest, GeneratorListsEveryParameterInEachPreset) {
    const std::string preset = (dir / "partial.preset").string();
    std::ofstream(preset) << "# Partial: two parameters by two kinds of name\nmix=0.5\nDensity=2\n";
    std::string output;
    ASSERT_EQ(runCommand({MURMELIX_GENERATOR, MURMELIX_MODULE_PATH, dir.string(), "murmelix_lv2.so",
                          "http://opensource.org/licenses/isc", preset},
                         &output),
              0)
        << output;

    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, (dir.string() + "/").c_str());
    lilv_world_load_bundle(world, bundle);
    LilvNode* presetUri = lilv_new_uri(world, MURMELIX_LV2_URI ":preset:partial");
    lv2test::UridMap map;
    LilvState* state = lilv_state_new_from_world(world, &map.map, presetUri);
    ASSERT_NE(state, nullptr);
    lv2test::Settings values;
    lilv_state_emit_port_values(state, collectPortValue, &values);
    lilv_state_free(state);
    lilv_node_free(presetUri);
    lilv_node_free(bundle);
    lilv_world_free(world);

    EXPECT_EQ(values.size(), static_cast<size_t>(murmelix::kParamCount));
    for (int i = 0; i < murmelix::kParamCount; ++i) {
        const murmelix::ParamSpec& row = murmelix::kParamList[i];
        const float expected = i == murmelix::kMix       ? 0.5f
                               : i == murmelix::kDensity ? 2.0f
                                                         : row.defaultValue;
        ASSERT_EQ(values.count(row.identifier), 1u) << row.identifier;
        EXPECT_EQ(values[row.identifier], expected) << row.identifier;
    }
}

}  // namespace
