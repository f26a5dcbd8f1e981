// murmelix: command-line host that runs audio files through Murmelix.so.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/arguments.h"
#include "host/file_processor.h"
#include "host/host_error.h"
#include "host/module_loader.h"
#include "host/param_names.h"
#include "host/report.h"
#include "host/safe_output.h"

using namespace host;

namespace {

// Every error is one line, whatever a library put into its message.
std::string asOneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string modulePathOf(const Arguments& arguments) {
    return arguments.modulePath.empty() ? defaultModulePath() : arguments.modulePath;
}

void printInfo(const LoadedModule& module) {
    ModuleInfo info{};
    module.getInfo(&info);
    std::printf("%s %s by %s\nmodule: %s\n\n", recordText(info.name, sizeof info.name).c_str(),
                recordText(info.version, sizeof info.version).c_str(),
                recordText(info.author, sizeof info.author).c_str(), module.path.c_str());

    std::vector<std::vector<std::string>> rows = {{"index", "identifier", "display name", "min", "max", "default"}};
    for (int index = 0; index < kHostParamCount; ++index) {
        ParamInfo param{};
        module.getParamInfo(index, &param);
        rows.push_back({std::to_string(index), kHostParamNames[index].identifier, paramDisplayName(param),
                        formatFloat(param.minValue), formatFloat(param.maxValue), formatFloat(param.defaultValue)});
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t column = 0; column < row.size(); ++column) widths[column] = std::max(widths[column], row[column].size());
    // Numbers right-aligned, names left-aligned.
    const bool rightAligned[] = {true, false, false, true, true, true};
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            std::string cell = row[column];
            std::string padding(widths[column] - cell.size(), ' ');
            line += rightAligned[column] ? padding + cell : cell + padding;
            if (column + 1 < row.size()) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

int run(int argc, char** argv) {
    const Arguments arguments = parseArguments(argc, argv);
    switch (arguments.command) {
    case Command::kHelp:
        std::fputs(kMainHelp, stdout);
        return kExitSuccess;
    case Command::kInfo:
        if (arguments.helpRequested) {
            std::fputs(kInfoHelp, stdout);
            return kExitSuccess;
        }
        printInfo(loadModule(modulePathOf(arguments)));
        return kExitSuccess;
    case Command::kProcess: {
        if (arguments.helpRequested) {
            std::fputs(processHelp().c_str(), stdout);
            return kExitSuccess;
        }
        // Everything the user can get wrong on the command line is answered
        // before the module is loaded or a file is opened.
        std::vector<ParamAssignment> assignments;
        if (!arguments.presetPath.empty()) assignments = readPresetFile(arguments.presetPath);
        assignments.insert(assignments.end(), arguments.paramAssignments.begin(), arguments.paramAssignments.end());
        const ParamValues values = resolveAssignments(assignments);
        checkOutputTarget(arguments);
        processFile(arguments, values, loadModule(modulePathOf(arguments)));
        return kExitSuccess;
    }
    }
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    int status = kExitFailure;
    try {
        status = run(argc, argv);
    } catch (const HostError& error) {
        std::fprintf(stderr, "murmelix: %s\n", asOneLine(error.what()).c_str());
        status = error.exitStatus;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murmelix: %s\n", asOneLine(error.what()).c_str());
        status = kExitFailure;
    }
    reraiseInterruptSignal();
    return status;
}
