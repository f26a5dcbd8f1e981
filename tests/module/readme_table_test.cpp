// The README's parameter table against the module's own table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "include/murmelix.h"
#include "module/param_store.h"

#ifndef MURMELIX_SOURCE_DIR
#error "MURMELIX_SOURCE_DIR must name the repository root"
#endif

namespace {

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t`");
    const size_t e = s.find_last_not_of(" \t`");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The data rows of the table under "## Parameters", split into cells.
std::vector<std::vector<std::string>> readmeParameterRows() {
    std::ifstream in(std::string(MURMELIX_SOURCE_DIR) + "/README.md");
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## Parameters";
            continue;
        }
        if (!inSection || line.rfind("|", 0) != 0) continue;
        std::vector<std::string> cells;
        std::stringstream fields(line.substr(1));
        std::string cell;
        while (std::getline(fields, cell, '|')) cells.push_back(trim(cell));
        if (cells.empty() || cells[0].empty() ||
            !std::isdigit(static_cast<unsigned char>(cells[0][0])))
            continue;
        rows.push_back(cells);
    }
    return rows;
}

TEST(Readme, ParameterTableMatchesTheModule) {
    const auto rows = readmeParameterRows();
    ASSERT_EQ(static_cast<int>(rows.size()), qulm_mod_get_param_count())
        << "README.md: rows under ## Parameters";
    for (int i = 0; i < qulm_mod_get_param_count(); ++i) {
        SCOPED_TRACE(::testing::Message() << "README row " << i);
        const auto& cells = rows[i];
        ASSERT_GE(cells.size(), 6u);
        ParamInfo info;
        qulm_mod_get_param_info(i, &info);
        EXPECT_EQ(std::atoi(cells[0].c_str()), i);
        EXPECT_EQ(cells[1], murmelix::kParamList[i].identifier);
        EXPECT_EQ(cells[2], std::string(info.name));
        EXPECT_EQ(std::strtof(cells[3].c_str(), nullptr), info.minValue);
        EXPECT_EQ(std::strtof(cells[4].c_str(), nullptr), info.maxValue);
        EXPECT_EQ(std::strtof(cells[5].c_str(), nullptr), info.defaultValue);
    }
}

}  // namespace
