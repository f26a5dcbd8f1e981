// The option table written out: a command's option list for --help, and the
// manual page's.
#include "host/shell/usage.h"

#include <algorithm>
#include <cctype>

#include "host/shared/report.h"
#include "include/murmelix_params.h"

namespace host {

namespace {

constexpr size_t kHelpColumn = 26;

// "-o, --output-dir DIR", "--block N", "-q, --quiet".
std::string helpLabel(const OptionSpec& option) {
    std::string label = option.shortName ? std::string(option.shortName) + ", " : "";
    label += option.longName;
    if (option.argumentName) label += std::string(" ") + option.argumentName;
    return label;
}

// Text for roff, where a '-' must be written "\-" to stay a minus.
std::string roffText(const std::string& text) {
    std::string escaped;
    for (char c : text) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    return escaped;
}

// An argument name in italics, the '=' or '|' in it upright: NAME\fR=\fIVALUE.
std::string roffArgument(const std::string& name) {
    std::string text;
    for (char c : name) {
        if (c == '=' || c == '|')
            text += std::string("\\fR") + c + "\\fI";
        else
            text += c;
    }
    return text;
}

// The line that names an option in the manual page, as its own macros set it:
// .BI \-o " DIR" "\fR, \fP\-\-output\-dir " DIR
std::string manualLabel(const OptionSpec& option) {
    const std::string longName = roffText(option.longName);
    if (!option.argumentName) {
        if (!option.shortName) return ".B " + longName;
        return ".BR " + roffText(option.shortName) + " \", \" " + longName;
    }
    const std::string argument = roffArgument(option.argumentName);
    if (!option.shortName) return ".BI " + longName + " \" " + argument + "\"";
    return ".BI " + roffText(option.shortName) + " \" " + argument + "\" \"\\fR, \\fP" + longName +
           " \" " + argument;
}

}  // namespace

std::string optionHelp(CommandSet command, OptionGroup group) {
    std::string text;
    for (const OptionSpec& option : optionTable()) {
        if (!(option.listedBy & command) || option.group != group) continue;
        std::string line = "  " + helpLabel(option);
        line.resize(std::max(kHelpColumn, line.size() + 2), ' ');
        for (const char c : option.help) {
            if (c == '\n') {
                text += line + "\n";
                line.assign(kHelpColumn, ' ');
            } else {
                line += c;
            }
        }
        text += line + "\n";
    }
    return text;
}

std::string manualParameters() {
    std::string text;
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        const murmelix::ParamSpec& row = murmelix::kParamList[index];
        // The summary as a sentence, the names it marks in bold.
        std::string sentence;
        bool inName = false;
        for (const char* c = row.summary; *c != '\0'; ++c) {
            if (*c == '`') {
                sentence += inName ? "\\fR" : "\\fB";
                inName = !inName;
            } else {
                sentence += *c;
            }
        }
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
        const std::string symbol = murmelix::unitSymbol(row.unit);
        const std::string unit = symbol.empty() ? "" : " " + symbol;
        text += ".TP\n.BR " + std::string(row.identifier) + " \" (" + std::to_string(index) +
                ", \\(dq" + row.displayName + "\\(dq)\"\n" + roffText(sentence) + ". From " +
                roffText(formatFloat(row.minValue)) + " to " + roffText(formatFloat(row.maxValue)) +
                unit + (row.step == murmelix::ParamStep::kWholeNumbers ? ", whole numbers" : "") +
                "; default " + roffText(formatFloat(row.defaultValue)) + ".\n";
    }
    return text;
}

std::string manualOptions() {
    std::string text;
    for (const OptionSpec& option : optionTable())
        text += ".TP\n" + manualLabel(option) + "\n" + option.manual + "\n";
    return text;
}

}  // namespace host
