// The README's parameter table is the one the parameter list makes, row for row.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <string>

#include "include/murmelix.h"
#include "include/murmelix_params.h"

#ifndef MURMELIX_SOURCE_DIR
#error "MURMELIX_SOURCE_DIR must name the repository root"
#endif

namespace {

std::string shortest(float value) {
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The table as the README must show it, made from the list.
std::string tableFromList() {
    std::string table =
        "| Index | Identifier | Display name | Min | Max | Default | What it does |\n"
        "|---|---|---|---|---|---|---|\n";
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        const murmelix::ParamSpec& row = murmelix::kParamList[index];
        table += "| " + std::to_string(index) + " | `" + row.identifier + "` | " +
                 row.displayName + " | " + shortest(row.minValue) + " | " +
                 shortest(row.maxValue) + " | " + shortest(row.defaultValue) + " | " +
                 row.summary + " |\n";
    }
    return table;
}

// The lines of the first table under "## Parameters".
std::string tableInReadme() {
    std::ifstream in(std::string(MURMELIX_SOURCE_DIR) + "/README.md");
    std::string table;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Parameters";
        if (!inSection) continue;
        if (line.rfind("|", 0) == 0) {
            table += line + "\n";
        } else if (!table.empty()) {
            break;
        }
    }
    return table;
}

TEST(Readme, ParameterTableIsTheListsTable) {
    EXPECT_EQ(tableInReadme(), tableFromList())
        << "README.md, ## Parameters: replace the table with the expected one above";
}

// The list is what the module reports, so the README describes the module.
TEST(Readme, ListIsWhatTheModuleReports) {
    ASSERT_EQ(qulm_mod_get_param_count(), murmelix::kParamCount);
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        ParamInfo info;
        qulm_mod_get_param_info(index, &info);
        EXPECT_STREQ(info.name, murmelix::kParamList[index].displayName);
        EXPECT_EQ(info.minValue, murmelix::kParamList[index].minValue);
        EXPECT_EQ(info.maxValue, murmelix::kParamList[index].maxValue);
        EXPECT_EQ(info.defaultValue, murmelix::kParamList[index].defaultValue);
    }
}

}  // namespace
