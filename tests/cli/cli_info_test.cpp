// `murmelix info`: the module's description and its whole parameter table.
#include <gtest/gtest.h>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "include/murmelix_params.h"
#include "tests/common/cli_harness.h"

using namespace clitest;

namespace {

// Columns are separated by at least two spaces; display names hold single ones.
std::vector<std::string> columnsOf(const std::string& line) {
    // The line "  0  ab  Cd Ef" gives "0", "ab" and "Cd Ef": the single space inside the last name
    // does not split it.
    std::vector<std::string> columns;
    // Skips the indentation. An empty or blank line gives npos at once, and so no columns.
    size_t start = line.find_first_not_of(' ');
    while (start != std::string::npos) {
        // No further gap means that this is the last column, which then runs to the end of the
        // line.
        size_t gap = line.find("  ", start);
        columns.push_back(
            line.substr(start, gap == std::string::npos ? std::string::npos : gap - start));
        // Skips padding of whatever width. If only spaces follow the gap, this gives npos and the
        // loop ends without adding an empty column.
        start = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
    }
    return columns;
}

}  // namespace

// Checks the printed table against two sources: identifiers come from kParamList, while names and
// ranges are asked of the module itself through DirectModule.
TEST(Info, ListsTheModuleAndEveryParameterWithTheTablesValues) {
    const CliResult result = runCli({"info", "--module", kModulePath});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = linesOf(result.out);
    const size_t tableStart = 5;
    ASSERT_GE(lines.size(), tableStart) << result.out;
    EXPECT_EQ(lines[0], "Murmelix 1.0 by Tarvolo");
    EXPECT_EQ(lines[1], std::string("module: ") + kModulePath);
    EXPECT_EQ(lines[2], "program: murmelix " MURMELIX_VERSION);
    EXPECT_EQ(columnsOf(lines[4]), (std::vector<std::string>{"index", "identifier", "display name",
                                                             "min", "max", "default"}));

    DirectModule module;
    // The loop below uses one index for the module, kParamList and the printed lines, so their
    // counts must agree before it starts.
    ASSERT_EQ(module.paramCount(), murmelix::kParamCount);
    // An exact count, so an extra line after the last parameter fails as well as a missing one.
    ASSERT_EQ(lines.size(), tableStart + murmelix::kParamCount) << result.out;
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        const std::vector<std::string> columns = columnsOf(lines[tableStart + index]);
        ASSERT_EQ(columns.size(), 6u) << lines[tableStart + index];
        // paramInfo fills these four through its reference parameters.
        float minValue, maxValue, defaultValue;
        std::string name;
        module.paramInfo(index, minValue, maxValue, defaultValue, name);
        EXPECT_EQ(columns[0], std::to_string(index));
        EXPECT_EQ(columns[1], murmelix::kParamList[index].identifier);
        EXPECT_EQ(columns[2], name);
        // An exact comparison of floats: the program must print enough digits for the text to read
        // back as the same value. One third printed as 0.33 would fail.
        EXPECT_EQ(std::stof(columns[3]), minValue) << columns[3];
        EXPECT_EQ(std::stof(columns[4]), maxValue) << columns[4];
        EXPECT_EQ(std::stof(columns[5]), defaultValue) << columns[5];
    }
}

// Without --module the program finds Murmelix.so beside itself.
TEST(Info, FindsTheModuleBesideTheProgram) {
    const CliResult result = runCli({"info"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_GE(lines.size(), 2u);
    // The path is compared as text, so the program must print it spelled just as kModulePath is.
    EXPECT_EQ(lines[1], std::string("module: ") + kModulePath);
}

TEST(Info, HelpForEachCommand) {
    // The first element names its type because the list's type is deduced from it; the bare braces
    // after it give the compiler nothing to deduce from.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--help"},
                                                      {"info", "--help"},
                                                      {"process", "--help"},
                                                      {"live", "--help"},
                                                      {"mic", "--help"}}) {
        const CliResult result = runCli(arguments);
        EXPECT_EQ(result.exitStatus, 0) << arguments[0];
        EXPECT_EQ(result.out.rfind("usage: murmelix", 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

// The manual page is written by hand: every option and parameter the help names is in it.
TEST(Info, ManualPageNamesEveryOptionAndParameterOfTheHelp) {
    std::string page = fileBytes(MURMELIX_MAN_PAGE);
    // roff writes a minus that must stay one as "\-".
    for (size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at))
        page.erase(at, 1);
    for (const char* command : {"info", "process", "live", "assess", "presets", "mic"}) {
        const CliResult help = runCli({command, "--help"});
        ASSERT_EQ(help.exitStatus, 0);
        std::istringstream words(help.out);
        std::string word;
        while (words >> word) {
            // Keeps words that look like options: "-p" and "--block=N" pass, while a lone "-", a
            // number such as "-1" and a word ending in punctuation are skipped. The cast is needed
            // because isalpha is undefined for negative char values.
            if (word.size() < 2 || word[0] != '-' ||
                !std::isalpha(static_cast<unsigned char>(word.back())))
                continue;
            // Cuts a value off, so "--block=N" is looked up as "--block". Without an "=" find
            // gives npos and substr keeps the whole word.
            EXPECT_NE(page.find(word.substr(0, word.find('='))), std::string::npos)
                << command << ": " << word;
        }
    }
    // Goes through the table and not the help text, so a parameter is required in the manual even
    // if no help mentions it.
    for (const murmelix::ParamSpec& row : murmelix::kParamList)
        EXPECT_NE(page.find(row.identifier), std::string::npos) << row.identifier;
    // The loop above asks for the help of single commands, and this option is given without a
    // command, so it is looked up separately.
    EXPECT_NE(page.find("--version"), std::string::npos);
}

// The project's version, the one the module reports in `info` too.
TEST(Info, VersionIsTheProjectsVersion) {
    // The whole output is compared, including the newline, so a script can rely on getting this
    // one line and nothing else.
    const CliResult result = runCli({"--version"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "murmelix " MURMELIX_VERSION "\n");
    EXPECT_EQ(result.err, "");
}
