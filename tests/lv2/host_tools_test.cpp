// The bundle under Debian's LV2 tools and the media tools people run it in: sord_validate,
// lv2info, and lv2apply, GStreamer and ffmpeg against the command-line host.
#include <glob.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "include/murmelix.h"
#include "tests/common/audio_files.h"
#include "tests/common/loaded_module.h"
#include "tests/lv2/lv2_test_host.h"
#include "tests/lv2/shell_command.h"

namespace {

using lv2test::runCommand;
using lv2test::shellQuoted;

std::vector<std::string> globFiles(const std::string& pattern) {
    glob_t found{};
    std::vector<std::string> files;
    // A pattern that matches nothing makes glob() return nonzero, so the list comes back empty
    // without an error; callers that need files must check the count. The zeroed glob_t keeps
    // globfree() valid on that path too.
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) files.push_back(found.gl_pathv[i]);
    }
    globfree(&found);
    return files;
}

// Asks the built module for its parameters instead of copying kParamList, so the lv2info test
// compares the bundle with what the module itself reports.
std::vector<ParamInfo> readModuleTable() {
    murmelix_test::LoadedModule module(MURMELIX_MODULE_PATH);
    std::vector<ParamInfo> table(murmelix::kParamCount);
    for (int i = 0; i < murmelix::kParamCount; ++i) module.getParamInfo(i, &table[i]);
    return table;
}

constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Alternates the channels frame by frame, as WAV stores them: left {1, 2} and right {3, 4} become
// 1, 3, 2, 4.
void writeWav(const std::string& path, const lv2test::Stereo& signal, int rateHz) {
    std::vector<float> interleaved;
    for (size_t i = 0; i < signal.frames(); ++i) {
        interleaved.push_back(signal.left[i]);
        interleaved.push_back(signal.right[i]);
    }
    murmelix_test::writeAudioFile(path, kFloatWav, rateHz, 2, interleaved);
}

// The sample data, not the header bytes: two writers may lay out headers differently.
std::vector<float> readWavSamples(const std::string& path, SF_INFO* info) {
    murmelix_test::AudioFile file = murmelix_test::readAudioFile(path);
    *info = file.info;
    // A member of a local is not moved implicitly on return, so without std::move the whole sample
    // vector would be copied.
    return std::move(file.samples);
}

// Gives each test a scratch folder named after the process id and the test, so that tests running
// at the same time, in one process or several, do not overwrite each other's in.wav or cli.wav. It
// is removed with all its contents afterwards, also when an assertion failed.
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
    "port-props.lv2/port-props.ttl",
    "log.lv2/log.ttl",
    "urid.lv2/urid.ttl",
};

TEST_F(HostToolsTest, SordValidateAcceptsTheBundleWithTheLv2Schemas) {
    std::vector<std::string> command = {SORD_VALIDATE};
    for (const char* schema : kLv2Schemas) {
        const std::string path = std::string(MURMELIX_LV2_SCHEMA_DIR) + "/" + schema;
        // Stops with the path of an absent schema, which is easier to understand than the
        // validator's complaints about undefined terms.
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << " is missing";
        command.push_back(path);
    }
    // The first element is the program, so size() - 1 counts files: 14 schemas here, and 16 once
    // the bundle's two Turtle files are added. Without the exact check below, an empty glob would
    // validate the schemas alone and still pass. A bundle that gains or loses a .ttl file needs a
    // new number there.
    const size_t schemaCount = command.size() - 1;
    for (const std::string& file : globFiles(MURMELIX_LV2_BUNDLE + std::string("/*.ttl")))
        command.push_back(file);
    ASSERT_EQ(command.size() - 1, schemaCount + 2);
    std::string output;
    EXPECT_EQ(runCommand(command, &output), 0) << output;
    // The summary line is checked besides the exit status, so a run that ends with 0 but reports
    // errors, or never reaches its summary, fails as well.
    EXPECT_NE(output.find("Found 0 errors"), std::string::npos) << output;
}

// Works on the text lv2info prints, so spacing and tabs in the expected strings are part of the
// match. Port blocks are located by their number, then compared with the module's table.
TEST_F(HostToolsTest, Lv2infoListsEveryControlPortWithTheModulesTableAndThePresets) {
    std::string output;
    ASSERT_EQ(runCommand({LV2INFO, MURMELIX_LV2_URI}, &output), 0) << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    EXPECT_NE(output.find("Name:              Murmelix"), std::string::npos) << output;
    EXPECT_NE(output.find("Author:            Tarvolo"), std::string::npos) << output;
    // The class is named only where LV2's own hierarchy is on the path too.
    EXPECT_NE(output.find("Class:             Delay Plugin\n"), std::string::npos) << output;
    for (const char* feature : {"lv2core#hardRTCapable", "ext/log#log", "ext/urid#map"})
        EXPECT_NE(output.find(feature), std::string::npos) << feature << "\n" << output;

    // Each audio port in its stereo group, with its side.
    const char* const groups[] = {"in", "in", "out", "out"};
    const char* const sides[] = {"left", "right", "left", "right"};
    // The port number itself indexes `groups` and `sides`, so the four audio ports must be
    // numbered 0 to 3 in the order in left, in right, out left, out right.
    for (unsigned port = kInLeftPort; port <= kOutRightPort; ++port) {
        // The colon and newline in the heading keep port 1 from matching port 10. The block ends
        // at the next blank line, or at the end of the output when there is none, so a group or
        // side found in it belongs to this port.
        const size_t start = output.find("\tPort " + std::to_string(port) + ":\n");
        ASSERT_NE(start, std::string::npos) << output;
        const std::string block = output.substr(start, output.find("\n\n", start) - start);
        EXPECT_NE(block.find("Group:       " MURMELIX_LV2_URI ":" + std::string(groups[port])),
                  std::string::npos)
            << block;
        EXPECT_NE(block.find("Designation: http://lv2plug.in/ns/ext/port-groups#" +
                             std::string(sides[port])),
                  std::string::npos)
            << block;
    }

    const std::vector<ParamInfo> table = readModuleTable();
    for (int i = 0; i < murmelix::kParamCount; ++i) {
        char expected[512];
        // %f prints six decimals, as in the listing, so a value of 120 has to appear as
        // 120.000000. The symbol comes from kParamList and the rest from the module's table, which
        // ties the two together index by index.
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
        // Control ports follow one another from kFirstControlPort in kParamList order; a port out
        // of order shows up as a wrong symbol.
        const size_t start = output.find("\tPort " + std::to_string(kFirstControlPort + i) + ":\n");
        ASSERT_NE(start, std::string::npos) << output;
        const size_t symbolLine = output.find("\t\tSymbol:", start);
        ASSERT_NE(symbolLine, std::string::npos);
        // Takes just as many characters as `expected` has, so the five lines must stand together
        // in this order, while whatever follows the default is ignored.
        EXPECT_EQ(output.substr(symbolLine, std::strlen(expected)), expected);
        // lv2info prints the two port types in either order.
        const std::string types = output.substr(start, symbolLine - start);
        EXPECT_NE(types.find("lv2core#ControlPort"), std::string::npos) << types;
        EXPECT_NE(types.find("lv2core#InputPort"), std::string::npos) << types;
    }
    // The indent and the newline around each label demand a whole line, so a longer label that
    // merely contains this one does not count.
    for (const char* label : {"Light blur", "Reversed chatter", "Unintelligible"}) {
        EXPECT_NE(output.find("\t         " + std::string(label) + "\n"), std::string::npos)
            << output;
    }
}

using Settings = std::vector<std::pair<std::string, std::string>>;

// Settings hold the values as text, so every host receives the same characters and does its own
// parsing. An empty list leaves all controls at their defaults.
struct HostCase {
    const char* name;
    int rateHz;
    Settings settings;
};

const HostCase kHostCases[] = {
    {"defaults at 44.1 kHz", 44100, {}},
    {"longer grains at 48 kHz", 48000, {{"grainSizeMs", "120"}}},
    {"several controls at 32 kHz",
     32000,
     {{"grainSizeMs", "120"},
      {"pitchScramble", "12.5"},
      {"reverseChance", "0.75"},
      {"density", "2"},
      {"mix", "1"}}},
    // Stored as sent, although hosts step it in whole numbers.
    {"a density between whole numbers", 44100, {{"density", "2.5"}, {"mix", "1"}}},
};

// A host's command line that runs IN through the plugin into a float OUT.
struct MediaHost {
    const char* name;
    std::vector<std::string> (*command)(const std::string& in, const std::string& out,
                                        const Settings& settings);
};

// Each control takes three separate arguments, as in -c mix 1, and the plugin URI comes last.
std::vector<std::string> lv2applyCommand(const std::string& in, const std::string& out,
                                         const Settings& settings) {
    std::vector<std::string> command = {LV2APPLY, "-i", in, "-o", out};
    for (const auto& [symbol, value] : settings)
        command.insert(command.end(), {"-c", symbol, value});
    command.push_back(MURMELIX_LV2_URI);
    return command;
}

// The element is named after the URI; wavparse and wavenc carry 32-bit float unchanged, and
// audioconvert has nothing to convert.
std::vector<std::string> gstreamerCommand(const std::string& in, const std::string& out,
                                          const Settings& settings) {
    // Each "!" is an argument of its own. The settings follow the element's name directly, because
    // gst-launch applies NAME=VALUE to the element before it; after the next "!" they would reach
    // audioconvert instead.
    std::vector<std::string> command = {
        GST_LAUNCH, "-q",           "filesrc", "location=" + in,      "!", "wavparse",
        "!",        "audioconvert", "!",       "urn-tarvolo-murmelix"};
    for (const auto& [symbol, value] : settings) command.push_back(symbol + "=" + value);
    command.insert(command.end(),
                   {"!", "audioconvert", "!", "wavenc", "!", "filesink", "location=" + out});
    return command;
}

// The URI's colons escaped twice: once for the filter graph, once for the option.
std::vector<std::string> ffmpegCommand(const std::string& in, const std::string& out,
                                       const Settings& settings) {
    // C++ halves the backslashes, so the string holds two before each colon. The filter graph
    // parser turns \\: into \:, and the option parser turns that into a plain colon, which gives
    // urn:tarvolo:murmelix.
    std::string filter = "lv2=p=urn\\\\:tarvolo\\\\:murmelix";
    // The first setting opens the controls option and later ones are joined with a bar:
    // grainSizeMs 120 and mix 1 give :c=grainSizeMs=120|mix=1. Without settings no c option is
    // written at all.
    const char* separator = ":c=";
    for (const auto& [symbol, value] : settings) {
        filter += separator + symbol + "=" + value;
        separator = "|";
    }
    // The codec is named because ffmpeg would otherwise write 16-bit WAV, which could not match
    // the float reference. -y lets it overwrite without asking, and -nostdin keeps it from reading
    // the test's input.
    return {FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error",     "-y", "-i",
            in,     "-af",      filter,         "-c:a",      "pcm_f32le", out};
}

const MediaHost kMediaHosts[] = {
    {"lv2apply", lv2applyCommand},
    {"gst-launch-1.0", gstreamerCommand},
    {"ffmpeg", ffmpegCommand},
};

// Bit for bit at float output only: at 16 bit the two writers' libsndfile
// conversions differ (clipping on or off scales differently).
TEST_F(HostToolsTest, EachHostGivesTheCommandLineHostsFloatOutputBitForBit) {
    // GStreamer's own cache of what plugins it found, private to the run, so
    // that it scans this LV2_PATH and touches no user's cache.
    const std::string environment = std::string(MURMELIX_HOST_ENVIRONMENT) +
                                    " GST_REGISTRY=" + shellQuoted((dir / "gst.registry").string());
    for (const HostCase& c : kHostCases) {
        const std::string in = (dir / "in.wav").string();
        const std::string viaCli = (dir / "cli.wav").string();
        // Two and a half seconds of signal at the case's own rate: 110250 frames at 44.1 kHz,
        // 80000 at 32 kHz.
        writeWav(
            in,
            murmelix_test::makeSpeechLikeStereo(static_cast<size_t>(2.5 * c.rateHz), c.rateHz, 21),
            c.rateHz);
        // The command-line host renders the reference once for each case, and every media host is
        // then compared with that one file.
        std::vector<std::string> process = {MURMELIX_PROCESS_COMMAND, "process", in, viaCli};
        for (const auto& [symbol, value] : c.settings)
            process.insert(process.end(), {"-p", symbol + "=" + value});
        process.insert(process.end(), {"--float", "--quiet"});
        std::string output;
        ASSERT_EQ(runCommand(process, &output), 0) << output;
        SF_INFO cliInfo, inInfo;
        const std::vector<float> cliSamples = readWavSamples(viaCli, &cliInfo);
        // An empty reference would make the comparisons below hold for hosts that wrote nothing.
        ASSERT_GT(cliSamples.size(), 0u);
        // If the plugin passed its input through, all hosts would agree without proving anything,
        // so the reference has to differ from the input.
        EXPECT_NE(readWavSamples(in, &inInfo), cliSamples) << "output equals input";

        for (const MediaHost& host : kMediaHosts) {
            SCOPED_TRACE(std::string(host.name) + ", " + c.name);
            const std::string viaHost = (dir / "host.wav").string();
            // Only the media hosts get `environment`; the command-line host above runs without it.
            ASSERT_EQ(runCommand(host.command(in, viaHost, c.settings), &output, environment), 0)
                << output;
            SF_INFO hostInfo;
            const std::vector<float> hostSamples = readWavSamples(viaHost, &hostInfo);
            // The mask keeps just the sample encoding, so hosts may differ in the kind of WAV
            // header they write.
            EXPECT_EQ(hostInfo.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
            EXPECT_EQ(hostInfo.samplerate, c.rateHz);
            EXPECT_EQ(hostInfo.channels, 2);
            // Must come before memcmp, which reads as many bytes from the reference as the host's
            // file holds; a host that drops or adds frames stops here.
            ASSERT_EQ(hostSamples.size(), cliSamples.size());
            // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different,
            // while a NaN with the same bits counts as equal.
            EXPECT_EQ(std::memcmp(hostSamples.data(), cliSamples.data(),
                                  hostSamples.size() * sizeof(float)),
                      0);
            // The next host writes to the same path; with the old file gone, a host that exits
            // with 0 but writes nothing cannot pass on its predecessor's output.
            std::filesystem::remove(viaHost);
        }
    }
}

// ffmpeg upmixes a mono file 3 dB down; docs/lv2.md's recipe duplicates the
// channel first and gets what `murmelix process` makes of the mono file.
TEST_F(HostToolsTest, FfmpegMonoRecipeGivesTheCommandLineHostsFloatOutput) {
    const std::string in = (dir / "mono.wav").string();
    const lv2test::Stereo speech = murmelix_test::makeSpeechLikeStereo(2 * 44100, 44100, 5);
    // Only the left channel is written, as a one-channel file of two seconds, or 88200 frames.
    murmelix_test::writeAudioFile(in, kFloatWav, 44100, 1, speech.left);
    const std::string viaCli = (dir / "cli.wav").string();
    const std::string viaFfmpeg = (dir / "ffmpeg.wav").string();
    std::string output;
    ASSERT_EQ(runCommand({MURMELIX_PROCESS_COMMAND, "process", in, viaCli, "-p", "mix=1", "--float",
                          "--quiet"},
                         &output),
              0)
        << output;
    // The pan filter copies c0 to both sides at full gain, so a sample of 0.5 reaches the plugin
    // as 0.5 and 0.5; ffmpeg's own upmix would give about 0.354 on each. The escaping of the URI
    // is that of ffmpegCommand().
    ASSERT_EQ(
        runCommand({FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", in, "-af",
                    "pan=stereo|c0=c0|c1=c0,lv2=p=urn\\\\:tarvolo\\\\:murmelix:c=mix=1", "-c:a",
                    "pcm_f32le", viaFfmpeg},
                   &output, MURMELIX_HOST_ENVIRONMENT),
        0)
        << output;
    SF_INFO cliInfo, ffmpegInfo;
    const std::vector<float> cliSamples = readWavSamples(viaCli, &cliInfo);
    const std::vector<float> ffmpegSamples = readWavSamples(viaFfmpeg, &ffmpegInfo);
    ASSERT_GT(cliSamples.size(), 0u);
    // The sizes count interleaved samples, so a mono output from one side and a stereo output of
    // the same length from the other would fail here.
    ASSERT_EQ(ffmpegSamples.size(), cliSamples.size());
    EXPECT_EQ(
        std::memcmp(ffmpegSamples.data(), cliSamples.data(), cliSamples.size() * sizeof(float)), 0);
}

// Every bad file must give a nonzero exit, a message that starts its complaint with the file's
// path and a colon, and no manifest. The checks are EXPECTs, so one failing case does not hide the
// rest.
TEST_F(HostToolsTest, GeneratorRefusesPresetFilesItCannotTranslate) {
    struct BadPreset {
        const char* text;
        const char* complaint;
    };
    // Covers an unknown name, a repeated one, and values that are a word, a number with more text
    // behind it, or empty; the last case has no equals sign. The 0.5 0.6 case matters because a
    // parser that stops at the first number would accept it.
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
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the generator starts. Opening it again also truncates the previous case's file.
        std::ofstream(preset) << c.text;
        std::string output;
        EXPECT_NE(runCommand({MURMELIX_GENERATOR, MURMELIX_MODULE_PATH, dir.string(),
                              "murmelix_lv2.so", "http://opensource.org/licenses/isc", preset},
                             &output),
                  0);
        EXPECT_NE(output.find(preset + ":"), std::string::npos) << output;
        EXPECT_NE(output.find(c.complaint), std::string::npos) << output;
        // All cases share one folder, so a manifest written by one case would fail the later ones
        // too; the first failure is the one to look at.
        EXPECT_FALSE(std::filesystem::exists(dir / "manifest.ttl")) << "wrote before checking";
    }
}

// lilv calls this once for each port value in the state, with `values` as passed to
// lilv_state_emit_port_values(). A value that is not the size of a float is skipped, and its
// symbol is then missing from the map, which the test's count reports.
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
    // The file's stem becomes the end of the preset's URI, so partial.preset is looked up as
    // :preset:partial below.
    const std::string preset = (dir / "partial.preset").string();
    std::ofstream(preset) << "# Partial: two parameters by two kinds of name\nmix=0.5\nDensity=2\n";
    std::string output;
    ASSERT_EQ(runCommand({MURMELIX_GENERATOR, MURMELIX_MODULE_PATH, dir.string(), "murmelix_lv2.so",
                          "http://opensource.org/licenses/isc", preset},
                         &output),
              0)
        << output;

    LilvWorld* world = lilv_world_new();
    // The trailing slash marks the URI as a folder; lilv needs it to find manifest.ttl inside and
    // to resolve relative names against the bundle.
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, (dir.string() + "/").c_str());
    // Loads this one bundle instead of everything on LV2_PATH, so an installed copy of the plugin
    // cannot supply the preset.
    lilv_world_load_bundle(world, bundle);
    LilvNode* presetUri = lilv_new_uri(world, MURMELIX_LV2_URI ":preset:partial");
    lv2test::UridMap map;
    LilvState* state = lilv_state_new_from_world(world, &map.map, presetUri);
    ASSERT_NE(state, nullptr);
    lv2test::Settings values;
    // The callback copies the floats into `values`, so they remain usable after the state and the
    // world are freed. The world goes last because the nodes and the state were made from it.
    lilv_state_emit_port_values(state, collectPortValue, &values);
    lilv_state_free(state);
    lilv_node_free(presetUri);
    lilv_node_free(bundle);
    lilv_world_free(world);

    // The total together with the single lookups below shows that the preset lists exactly the
    // known parameters and no stray symbol.
    EXPECT_EQ(values.size(), static_cast<size_t>(murmelix::kParamCount));
    for (int i = 0; i < murmelix::kParamCount; ++i) {
        const murmelix::ParamSpec& row = murmelix::kParamList[i];
        // The comparison is exact: 0.5 and 2 are representable as floats, and every default has to
        // survive being written to Turtle and read back.
        const float expected = i == murmelix::kMix       ? 0.5f
                               : i == murmelix::kDensity ? 2.0f
                                                         : row.defaultValue;
        ASSERT_EQ(values.count(row.identifier), 1u) << row.identifier;
        EXPECT_EQ(values[row.identifier], expected) << row.identifier;
    }
}

}  // namespace
