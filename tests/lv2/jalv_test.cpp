// The plugin in jalv on a real JACK server: presets straight from the manifest, and a control
// change.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "include/murmelix_params.h"
#include "instance/preset_file.h"
#include "lv2/murmelix_ports.h"
#include "tests/common/jack_server.h"
#include "tests/common/temp_folder.h"
#include "tests/lv2/shell_command.h"

namespace {

using Values = std::map<std::string, float>;

// Each listing of control values that jalv printed ("symbol = value" lines), in order; a "> "
// prompt separates one answer from the next.
std::vector<Values> controlListings(const std::string& output) {
    std::vector<Values> listings(1);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // The prompt stands before the next answer on its line.
        while (line.compare(0, 2, "> ") == 0) {
            if (!listings.back().empty()) listings.emplace_back();
            line.erase(0, 2);
        }
        char symbol[64];
        float value;
        if (std::sscanf(line.c_str(), "%63s = %f", symbol, &value) == 2)
            listings.back()[symbol] = value;
    }
    if (listings.back().empty()) listings.pop_back();
    return listings;
}

// The preset file's values over the defaults, as the command-line host applies it.
Values presetValues(const std::string& stem) {
    const murmelix::instance::ParamValues values = murmelix::instance::resolveAssignments(
        murmelix::instance::readPresetFile(std::string(MURMELIX_PRESET_DIR) + "/" + stem +
                                           ".preset")
            .assignments);
    Values result;
    for (int i = 0; i < murmelix::kParamCount; ++i)
        result[murmelix::kParamList[i].identifier] =
            values[i].value_or(murmelix::kParamList[i].defaultValue);
    return result;
}

// jalv reads its commands from standard input and ends at its end.
std::string runJalv(const murmelix_test::JackServer& server, const std::string& commands) {
    murmelix_test::TempFolder folder;
    std::ofstream(folder / "commands") << commands;
    const std::string environment =
        std::string(MURMELIX_HOST_ENVIRONMENT) +
        " JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=" + lv2test::shellQuoted(server.name());
    std::string output;
    const int status = lv2test::runCommand(
        {JALV, "-n", murmelix_test::uniqueName("jalv"), "-x", MURMELIX_LV2_URI}, &output,
        environment + " <" + lv2test::shellQuoted(folder / "commands"));
    EXPECT_EQ(status, 0) << output << "\njackd:\n" << server.log();
    return output;
}

// jalv lists the controls once at the start, after a preset, after a change and on `controls`.
TEST(Jalv, APresetAsTheFirstCommandAndAControlChangeTakeEffect) {
    murmelix_test::JackServer server(256);
    const std::string output = runJalv(server, "preset " MURMELIX_LV2_URI
                                               ":preset:unintelligible\n"
                                               "set grainSizeMs 120\n"
                                               "controls\n");
    const std::vector<Values> listings = controlListings(output);
    ASSERT_EQ(listings.size(), 4u) << output;

    Values defaults;
    for (const murmelix::ParamSpec& row : murmelix::kParamList)
        defaults[row.identifier] = row.defaultValue;
    EXPECT_EQ(listings[0], defaults) << output;

    Values expected = presetValues("unintelligible");
    EXPECT_NE(expected, defaults);
    EXPECT_EQ(listings[1], expected) << output;
    EXPECT_EQ(listings[2], (Values{{"grainSizeMs", 120.0f}})) << output;
    expected["grainSizeMs"] = 120.0f;
    EXPECT_EQ(listings[3], expected) << output;
}

// Every shipped preset, each as the first command of its own run.
TEST(Jalv, EveryShippedPresetAppliesFromTheManifestAlone) {
    murmelix_test::JackServer server(256);
    for (const char* stem : {"light-blur", "privacy", "reversed-chatter", "unintelligible"}) {
        SCOPED_TRACE(stem);
        const std::string output =
            runJalv(server, "preset " MURMELIX_LV2_URI ":preset:" + std::string(stem) + "\n");
        const std::vector<Values> listings = controlListings(output);
        ASSERT_EQ(listings.size(), 2u) << output;
        EXPECT_EQ(listings[1], presetValues(stem)) << output;
    }
}

}  // namespace
