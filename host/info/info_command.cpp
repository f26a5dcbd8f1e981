// `murmelix info`: the module's description and its parameter table, aligned for a terminal.
#include "host/info/info_command.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/shared/host_error.h"
#include "host/shared/module_settings.h"
#include "host/shared/report.h"

namespace host {

namespace {

using murmelix::instance::recordText;

// Prints name, version, author and the module's path, then one row per
// parameter: index, identifier, display name, min, max, default.
void printInfo(const murmelix::instance::Instance& module) {
    const ModuleInfo info = module.info();
    // The strings recordText returns are temporaries that live until the end of this full
    // expression, so their c_str() pointers stay valid throughout the call.
    std::printf("%s %s by %s\nmodule: %s\nprogram: murmelix %s\n\n",
                recordText(info.name, sizeof info.name).c_str(),
                recordText(info.version, sizeof info.version).c_str(),
                recordText(info.author, sizeof info.author).c_str(), module.path().c_str(),
                MURMELIX_VERSION);

    // The titles are row 0, so they count towards the column widths and are aligned like the data.
    // A new column needs a cell in both row initialisers and an entry in rightAligned, which is
    // indexed by column.
    std::vector<std::vector<std::string>> rows = {
        {"index", "identifier", "display name", "min", "max", "default"}};
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        const ParamInfo param = module.paramInfo(index);
        // The identifier comes from kParamList and the rest from the module, joined only by index,
        // so both must keep the same parameter order.
        rows.push_back({std::to_string(index), murmelix::kParamList[index].identifier,
                        module.displayName(index), formatFloat(param.minValue),
                        formatFloat(param.maxValue), formatFloat(param.defaultValue)});
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    // Numbers right-aligned, names left-aligned.
    const bool rightAligned[] = {true, false, false, true, true, true};
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            std::string cell = row[column];
            // Cannot underflow, because widths holds the longest cell of each column: under
            // "index", 5 wide, the cell "0" gets 4 spaces.
            std::string padding(widths[column] - cell.size(), ' ');
            line += rightAligned[column] ? padding + cell : cell + padding;
            if (column + 1 < row.size()) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace

int runInfoCommand(const Arguments& arguments) {
    const murmelix::instance::Instance module = loadModule(arguments);
    printInfo(module);
    // Comes after printInfo, which still queries the module for each parameter.
    module.shutdown();
    return kExitSuccess;
}

}  // namespace host
