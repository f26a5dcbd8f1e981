// The plugin inside a lilv host: fidelity to the module, independent instances, presets, refusal.
#include <dirent.h>
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "include/murmelix.h"
#include "instance/preset_file.h"
#include "tests/common/bits.h"
#include "tests/common/loaded_module.h"
#include "tests/lv2/lv2_test_host.h"

namespace {

using lv2test::Instance;
using lv2test::Settings;
using lv2test::Stereo;
using murmelix_test::sameBits;

// Block sizes a host might use, around the adapter's chunk of 256 frames.
const uint32_t kBlockSizes[] = {1, 64, 255, 256, 257, 1000, 4096, 3};

// Both the plugin under test and lilv's state code use these features. `list` holds pointers into
// this same object, and `map` and `log` carry their own addresses as handles, so an instance must
// stay where it was built: a copy would still point into the original. The closing null ends the
// list, as LV2 requires.
struct Features {
    lv2test::UridMap map;
    lv2test::CapturingLog log;
    const LV2_Feature* list[3] = {&map.feature, &log.feature, nullptr};
};

// Runs `input` through `instance` in the block sizes above; in place when asked.
Stereo runPlugin(Instance& instance, const Stereo& input, bool inPlace) {
    // Copying the input gives the output its size and, for in-place runs, the samples to be read:
    // each block is read before it is overwritten, and no block is visited twice.
    Stereo output = input;
    size_t offset = 0;
    for (size_t block = 0; offset < input.frames(); ++block) {
        // The size list is cycled and the last block cut to what is left. One cycle covers 5932
        // frames, so 66150 frames take 11 cycles (65252), then 1, 64, 255, 256 and 257, and a last
        // block of 65 instead of 1000.
        const uint32_t frames = static_cast<uint32_t>(
            std::min<size_t>(kBlockSizes[block % std::size(kBlockSizes)], input.frames() - offset));
        if (inPlace) {
            instance.run(&output.left[offset], &output.right[offset], &output.left[offset],
                         &output.right[offset], frames);
        } else {
            instance.run(&input.left[offset], &input.right[offset], &output.left[offset],
                         &output.right[offset], frames);
        }
        offset += frames;
    }
    return output;
}

// What the module itself gives, driven directly: all ten values set, init at
// the rate, then the whole signal interleaved in blocks of 4096 frames.
Stereo runModule(double rateHz, const Settings& settings, const Stereo& input) {
    murmelix_test::LoadedModule module(MURMELIX_MODULE_PATH);
    // Parameters missing from `settings` take the module's own default, while Instance takes it
    // from the plugin's port ranges. A default that differs between the two can therefore show up
    // as a difference in the audio.
    for (int i = 0; i < murmelix::kParamCount; ++i) {
        ParamInfo info;
        module.getParamInfo(i, &info);
        auto found = settings.find(murmelix::kParamList[i].identifier);
        module.setParam(i, found != settings.end() ? found->second : info.defaultValue);
    }
    module.init(rateHz);
    std::vector<float> interleaved(2 * input.frames());
    for (size_t i = 0; i < input.frames(); ++i) {
        interleaved[2 * i] = input.left[i];
        interleaved[2 * i + 1] = input.right[i];
    }
    // The plugin is run in quite different block sizes, so a bit-exact match also demands that the
    // result not depend on how the signal is cut.
    module.processInBlocks(interleaved, 4096);
    Stereo output = input;
    for (size_t i = 0; i < input.frames(); ++i) {
        output.left[i] = interleaved[2 * i];
        output.right[i] = interleaved[2 * i + 1];
    }
    return output;
}

// Compares bits, not values within a tolerance: the plugin has to pass the module's samples on
// unchanged.
void expectSameAudio(const Stereo& actual, const Stereo& expected, const std::string& what) {
    EXPECT_TRUE(sameBits(actual.left, expected.left)) << what << ": left differs";
    EXPECT_TRUE(sameBits(actual.right, expected.right)) << what << ": right differs";
}

// Counts the memory mappings of private module copies in this process.
int countModuleCopyMappings() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    // Counts lines, not copies: a loaded library normally takes several lines, one for each mapped
    // segment. Callers have to measure how many belong to one copy before they can count copies.
    int count = 0;
    while (std::getline(maps, line)) count += line.find("memfd:Murmelix.so") != std::string::npos;
    return count;
}

int countOpenDescriptors() {
    int count = 0;
    // The iterator has a descriptor of its own open on this directory while it runs, which is
    // counted too. It adds the same one to every call, so compare two results with each other and
    // not with a fixed number.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

struct Case {
    const char* name;
    double rateHz;
    // Keys must be identifiers from kParamList, because Instance turns each into an index into its
    // controls. An empty map means all defaults.
    Settings settings;
};

const Case kCases[] = {
    {"defaults at 44.1 kHz", 44100.0, {}},
    {"long reversed grains at 48 kHz",
     48000.0,
     {{"grainSizeMs", 120.0f}, {"reverseChance", 1.0f}, {"pitchScramble", 12.0f}, {"mix", 1.0f}}},
    {"dense short grains at 96 kHz",
     96000.0,
     {{"grainSizeMs", 30.0f}, {"grainRateHz", 40.0f}, {"density", 5.5f}, {"panScramble", 1.0f}}},
};

class LilvHostTest : public ::testing::Test {
protected:
    // Test bodies create their instances as locals, so these are freed before the world and the
    // features they were made with.
    lv2test::World world;
    Features features;

    void SetUp() override { ASSERT_NE(world.plugin, nullptr) << "LV2_PATH lacks the plugin"; }
};

// What a host reads besides names and ranges: a description for every control, steps of one
// where only whole numbers count (never lv2:integer, which GStreamer cannot restore from a
// preset), units, and the project's version.
TEST_F(LilvHostTest, ControlsCarryTheListsDescriptionsUnitsAndWholeNumbers) {
    LilvWorld* w = world.world;
    LilvNode* comment = lilv_new_uri(w, LILV_NS_RDFS "comment");
    LilvNode* integer = lilv_new_uri(w, LV2_CORE__integer);
    LilvNode* rangeSteps = lilv_new_uri(w, LV2_PORT_PROPS__rangeSteps);
    LilvNode* unit = lilv_new_uri(w, "http://lv2plug.in/ns/extensions/units#unit");
    // A unit absent from this map is expected to have no unit property at all, so a new ParamUnit
    // needs a row here once the plugin declares it.
    const std::map<murmelix::ParamUnit, const char*> units = {
        {murmelix::ParamUnit::kMilliseconds, "http://lv2plug.in/ns/extensions/units#ms"},
        {murmelix::ParamUnit::kHertz, "http://lv2plug.in/ns/extensions/units#hz"},
        {murmelix::ParamUnit::kSemitones, "http://lv2plug.in/ns/extensions/units#semitone12TET"},
    };
    for (int i = 0; i < murmelix::kParamCount; ++i) {
        const murmelix::ParamSpec& row = murmelix::kParamList[i];
        SCOPED_TRACE(row.identifier);
        // Control ports follow the order of kParamList, starting at kFirstControlPort; the same
        // offset is used when Instance connects them.
        const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin, kFirstControlPort + i);
        ASSERT_NE(port, nullptr);
        LilvNodes* comments = lilv_port_get_value(world.plugin, port, comment);
        // lilv returns null when a port has no such value, which counts as zero here. Exactly one
        // description is wanted, so a duplicate fails as well.
        ASSERT_EQ(comments ? lilv_nodes_size(comments) : 0u, 1u);
        EXPECT_GT(std::strlen(lilv_node_as_string(lilv_nodes_get_first(comments))), 10u);
        lilv_nodes_free(comments);
        EXPECT_FALSE(lilv_port_has_property(world.plugin, port, integer));
        LilvNodes* steps = lilv_port_get_value(world.plugin, port, rangeSteps);
        if (row.step == murmelix::ParamStep::kWholeNumbers) {
            ASSERT_NE(steps, nullptr);
            // rangeSteps counts the points, both ends included: a range of 0 to 12 needs 13 of
            // them to be one apart; 12 would put them at fractions.
            EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(steps)),
                      static_cast<int>(row.maxValue - row.minValue) + 1);
        } else {
            EXPECT_EQ(steps, nullptr);
        }
        lilv_nodes_free(steps);
        LilvNodes* unitValues = lilv_port_get_value(world.plugin, port, unit);
        const auto expected = units.find(row.unit);
        if (expected == units.end()) {
            EXPECT_EQ(unitValues, nullptr);
        } else {
            ASSERT_NE(unitValues, nullptr);
            EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(unitValues)), expected->second);
        }
        lilv_nodes_free(unitValues);
    }
    lilv_node_free(unit);
    lilv_node_free(rangeSteps);
    lilv_node_free(integer);
    lilv_node_free(comment);

    // LV2 has no major version (the URI stands for it): the minor and micro of the project's.
    int major = 0, minor = 0, micro = 0;
    // All three numbers must be read, so "1.2" fails here, while text after the third number is
    // ignored.
    ASSERT_EQ(std::sscanf(MURMELIX_VERSION, "%d.%d.%d", &major, &minor, &micro), 3);
    for (const auto& [predicate, value] :
         {std::pair{LV2_CORE__minorVersion, minor}, std::pair{LV2_CORE__microVersion, micro}}) {
        LilvNode* node = lilv_new_uri(w, predicate);
        LilvNodes* values = lilv_plugin_get_value(world.plugin, node);
        ASSERT_NE(values, nullptr) << predicate;
        EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(values)), value) << predicate;
        lilv_nodes_free(values);
        lilv_node_free(node);
    }
}

TEST_F(LilvHostTest, EachInstanceGivesExactlyWhatTheModuleGives) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // One and a half seconds, such as 66150 frames at 44.1 kHz, which goes through the whole
        // list of block sizes several times.
        const Stereo input =
            murmelix_test::makeSpeechLikeStereo(static_cast<size_t>(1.5 * c.rateHz), c.rateHz, 7);
        Instance instance(world, c.rateHz, c.settings, features.list);
        ASSERT_NE(instance.instance, nullptr) << features.log.text;
        const Stereo output = runPlugin(instance, input, false);
        expectSameAudio(output, runModule(c.rateHz, c.settings, input), c.name);
        // Without this, a plugin and a module that both left the signal untouched would pass the
        // comparison above.
        EXPECT_FALSE(sameBits(output.left, input.left)) << "the plugin passed its input through";
    }
}

TEST_F(LilvHostTest, InterleavedInstancesMatchInstancesRunAlone) {
    std::vector<Stereo> inputs, alone;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        inputs.push_back(murmelix_test::makeSpeechLikeStereo(static_cast<size_t>(kCases[i].rateHz),
                                                             kCases[i].rateHz,
                                                             static_cast<uint32_t>(11 + i)));
        // Freed at the end of each pass, so no two of these reference instances are ever alive
        // together.
        Instance solo(world, kCases[i].rateHz, kCases[i].settings, features.list);
        ASSERT_NE(solo.instance, nullptr) << features.log.text;
        alone.push_back(runPlugin(solo, inputs[i], false));
    }

    // All live at once, block by block in turn; the last one runs in place.
    std::vector<std::unique_ptr<Instance>> instances;
    // Starts as a copy of the inputs because the in-place instance reads its samples from here;
    // for the others it only sets the size.
    std::vector<Stereo> outputs = inputs;
    for (const Case& c : kCases) {
        instances.push_back(std::make_unique<Instance>(world, c.rateHz, c.settings, features.list));
        ASSERT_NE(instances.back()->instance, nullptr) << features.log.text;
    }
    std::vector<size_t> offsets(instances.size(), 0);
    // `busy` counts the instances that still had frames in this round. It starts above zero to
    // enter the loop, which ends after a round that finds nothing to do. The signals last 44100,
    // 48000 and 96000 frames, so the shorter ones drop out while the longest runs on.
    for (size_t block = 0, busy = instances.size(); busy > 0; ++block) {
        busy = 0;
        for (size_t i = 0; i < instances.size(); ++i) {
            const size_t left = inputs[i].frames() - offsets[i];
            if (left == 0) continue;
            ++busy;
            const uint32_t frames = static_cast<uint32_t>(
                std::min<size_t>(kBlockSizes[block % std::size(kBlockSizes)], left));
            const size_t o = offsets[i];
            const bool inPlace = i + 1 == instances.size();
            const float* inLeft = inPlace ? &outputs[i].left[o] : &inputs[i].left[o];
            const float* inRight = inPlace ? &outputs[i].right[o] : &inputs[i].right[o];
            instances[i]->run(inLeft, inRight, &outputs[i].left[o], &outputs[i].right[o], frames);
            offsets[i] += frames;
        }
    }
    for (size_t i = 0; i < instances.size(); ++i)
        expectSameAudio(outputs[i], alone[i], kCases[i].name);
    // If the cases sounded alike, instances that mixed up their state could go unnoticed.
    EXPECT_FALSE(sameBits(alone[0].left, alone[1].left));
}

TEST_F(LilvHostTest, CreatingAndFreeingManyInstancesLeavesNothingBehind) {
    // Taken after the fixture has loaded the world, so whatever lilv keeps open for it is part of
    // the baseline.
    const int descriptorsBefore = countOpenDescriptors();
    // The checks below compare absolute counts, so nothing may be mapped at the start.
    ASSERT_EQ(countModuleCopyMappings(), 0);
    const Stereo input = murmelix_test::makeSpeechLikeStereo(512, 48000.0, 3);

    int mappingsPerCopy = 0;
    for (int round = 0; round < 200; ++round) {
        // Lives for one round only. A copy that stayed mapped after its instance was freed would
        // double the count in round 1.
        Instance instance(world, 48000.0, {}, features.list);
        ASSERT_NE(instance.instance, nullptr) << "round " << round << ": " << features.log.text;
        runPlugin(instance, input, false);
        // Measured from the single live instance of the first round, so the test needs no
        // knowledge of how many segments the module has.
        if (round == 0) mappingsPerCopy = countModuleCopyMappings();
        ASSERT_EQ(countModuleCopyMappings(), mappingsPerCopy) << "round " << round;
    }
    // Guards the search text in countModuleCopyMappings: if it no longer matched, every count
    // would be zero and the other checks would pass without testing anything.
    EXPECT_GT(mappingsPerCopy, 0);
    EXPECT_EQ(countModuleCopyMappings(), 0);
    EXPECT_EQ(countOpenDescriptors(), descriptorsBefore);

    // Live side by side, every instance holds a copy of its own.
    {
        std::vector<std::unique_ptr<Instance>> live;
        for (int i = 0; i < 24; ++i) {
            live.push_back(std::make_unique<Instance>(world, 44100.0, Settings{}, features.list));
            ASSERT_NE(live.back()->instance, nullptr) << features.log.text;
        }
        // With 5 mappings per copy this would be 120; instances sharing a copy would give fewer.
        EXPECT_EQ(countModuleCopyMappings(), 24 * mappingsPerCopy);
    }
    EXPECT_EQ(countModuleCopyMappings(), 0);
    EXPECT_EQ(countOpenDescriptors(), descriptorsBefore);
}

// lilv hands every stored port value to the host through this.
void setPortBySymbol(const char* symbol, void* userData, const void* value, uint32_t size,
                     uint32_t) {
    auto* instance = static_cast<Instance*>(userData);
    // An unknown symbol gives -1 and is skipped, as is a value that is not the size of a float.
    // The control then keeps the marker value set before the restore, and the test fails on it.
    const int index = lv2test::controlIndex(symbol);
    if (index >= 0 && size == sizeof(float)) {
        // Copied bytewise because `value` is an untyped pointer that promises no alignment for a
        // float.
        std::memcpy(&instance->controls[index], value, sizeof(float));
    }
}

TEST_F(LilvHostTest, ShippedPresetsApplyTheirFilesValues) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(MURMELIX_PRESET_DIR)) {
        if (entry.path().extension() == ".preset") files.push_back(entry.path().string());
    }
    // An empty directory would let the loop below pass without checking a single preset.
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // The file name without its extension is the last part of the preset's URI: "slow.preset"
        // is looked up as the plugin's URI followed by ":preset:slow".
        const std::string stem = std::filesystem::path(file).stem().string();
        // Only the manifests are loaded: the preset must be whole there.
        LilvNode* preset = lilv_new_uri(world.world, (MURMELIX_LV2_URI ":preset:" + stem).c_str());
        // Uses the same map as the instance below, so that a type has one number both in the state
        // and in the plugin.
        LilvState* state = lilv_state_new_from_world(world.world, &features.map.map, preset);
        ASSERT_NE(state, nullptr);

        // Every control away from any value a preset could give it, so that
        // the restore must set each one.
        Instance instance(world, 48000.0, {}, features.list);
        ASSERT_NE(instance.instance, nullptr) << features.log.text;
        for (int i = 0; i < murmelix::kParamCount; ++i)
            instance.controls[i] = murmelix::kParamList[i].minValue - 1.0f;
        // Writes into `controls` through setPortBySymbol. The plugin reads these only once it
        // runs, so the out-of-range markers don't reach it unless the restore missed one.
        lilv_state_restore(state, instance.instance, setPortBySymbol, &instance, 0, nullptr);

        // The file as the command-line host reads it, over the defaults.
        const murmelix::instance::ParamValues values = murmelix::instance::resolveAssignments(
            murmelix::instance::readPresetFile(file).assignments);
        Settings expected;
        for (int i = 0; i < murmelix::kParamCount; ++i) {
            const char* symbol = murmelix::kParamList[i].identifier;
            expected[symbol] = values[i].value_or(murmelix::kParamList[i].defaultValue);
            // An exact comparison: the preset's number and the file's text have to end up as the
            // very same float.
            EXPECT_EQ(instance.controls[i], expected[symbol]) << symbol;
        }
        const Stereo input = murmelix_test::makeSpeechLikeStereo(48000, 48000.0, 5);
        expectSameAudio(runPlugin(instance, input, false), runModule(48000.0, expected, input),
                        stem);
        lilv_state_free(state);
        lilv_node_free(preset);
    }
}

TEST(LilvHostRefusal, BundleWithoutItsModuleCopyGivesNoInstanceAndSaysWhy) {
    // A copy of the bundle that lacks Murmelix.so, loaded on its own.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("murmelix-lv2-" + std::to_string(getpid()));
    const std::filesystem::path bundle = dir / "murmelix.lv2";
    std::filesystem::create_directories(bundle);
    std::filesystem::copy(MURMELIX_LV2_BUNDLE, bundle,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(bundle / "Murmelix.so");

    LilvWorld* world = lilv_world_new();
    // The trailing slash is needed: a bundle's URI names a directory, and the relative paths in
    // its manifest are resolved against it.
    LilvNode* bundleUri = lilv_new_file_uri(world, nullptr, (bundle.string() + "/").c_str());
    // Loads this bundle alone instead of everything in LV2_PATH, where an intact copy of the
    // plugin could be found in its place.
    lilv_world_load_bundle(world, bundleUri);
    LilvNode* pluginUri = lilv_new_uri(world, MURMELIX_LV2_URI);
    const LilvPlugin* plugin =
        lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    // Discovery reads just the bundle's data files, so the plugin is still listed and the refusal
    // comes when it is instantiated.
    ASSERT_NE(plugin, nullptr);

    Features features;
    EXPECT_EQ(lilv_plugin_instantiate(plugin, 48000.0, features.list), nullptr);
    EXPECT_NE(features.log.text.find("Murmelix.so"), std::string::npos) << features.log.text;
    // Without a log, the reason goes to standard error instead.
    const LV2_Feature* mapOnly[] = {&features.map.feature, nullptr};
    // Checks the refusal only; the text on standard error is not captured.
    EXPECT_EQ(lilv_plugin_instantiate(plugin, 48000.0, mapOnly), nullptr);

    lilv_node_free(pluginUri);
    lilv_node_free(bundleUri);
    lilv_world_free(world);
    std::filesystem::remove_all(dir);
}

// Under a file-size limit below the module's size, the first instance loads
// the bundle's file itself, saying so, and a second is refused, saying why;
// neither ends the host by SIGXFSZ. In a child, as the limit is the process's.
[[noreturn]] void instantiateTwiceUnderAFileSizeLimit() {
    const auto moduleBytes = std::filesystem::file_size(std::string(MURMELIX_LV2_BUNDLE) +
                                                        "/Murmelix.so");
    // One byte short of the module, so a full copy cannot be written. Both the soft and the hard
    // limit are set.
    const rlimit limit{moduleBytes - 1, moduleBytes - 1};
    setrlimit(RLIMIT_FSIZE, &limit);
    LilvWorld* world = lilv_world_new();
    LilvNode* bundleUri =
        lilv_new_file_uri(world, nullptr, (std::string(MURMELIX_LV2_BUNDLE) + "/").c_str());
    lilv_world_load_bundle(world, bundleUri);
    LilvNode* pluginUri = lilv_new_uri(world, MURMELIX_LV2_URI);
    const LilvPlugin* plugin =
        lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    Features features;
    // Kept alive while the second is made, since the second is refused because the first is using
    // the file.
    LilvInstance* first = plugin ? lilv_plugin_instantiate(plugin, 48000.0, features.list) : nullptr;
    LilvInstance* second =
        plugin ? lilv_plugin_instantiate(plugin, 48000.0, features.list) : nullptr;
    // The parent test sees only the exit code and standard error, so the outcome and the captured
    // log are both printed there.
    std::fprintf(stderr, "first %s, second %s; %s", first ? "made" : "refused",
                 second ? "made" : "refused", features.log.text.c_str());
    // If the plugin isn't found, both pointers are null and the status is 1, so that cannot pass
    // for the expected refusal.
    const int status = first != nullptr && second == nullptr ? 0 : 1;
    if (first != nullptr) lilv_instance_free(first);
    if (second != nullptr) lilv_instance_free(second);
    lilv_node_free(pluginUri);
    lilv_node_free(bundleUri);
    lilv_world_free(world);
    std::exit(status);
}

TEST(LilvHostRefusal, AFileSizeLimitBelowTheModuleLeavesOneInstanceAndSaysWhy) {
    // This style runs the test binary afresh for the child instead of going on from a plain fork,
    // which matters if threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern also fixes the order of the messages: no room for a copy, the file itself
    // loaded, then that file in use.
    EXPECT_EXIT(instantiateTwiceUnderAFileSizeLimit(), ::testing::ExitedWithCode(0),
                "first made, second refused; .*leaves no room for a private copy.*loaded the "
                "file itself.*the file itself is in use");
}

}  // namespace
