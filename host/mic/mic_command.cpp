// `murmelix mic on|off|status`: a scrambled microphone on PipeWire.
//
// The chain runs in a pw-cli that loads PipeWire's filter-chain module into itself: unlike
// `pipewire -c FILE`, pw-cli ends when the PipeWire server goes away, so no process outlives
// the session that it served. Everything `status` says is read back from PipeWire itself.
#include "host/mic/mic_command.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/mic/filter_chain.h"
#include "host/mic/pipewire_graph.h"
#include "host/mic/plugin_check.h"
#include "host/mic/programs.h"
#include "host/shared/host_error.h"
#include "host/shared/module_settings.h"
#include "host/shared/report.h"
#include "instance/module_path.h"

namespace host::mic {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kDefaultPreset[] = "privacy";
constexpr char kChainProgram[] = "pw-cli";
constexpr auto kStartWait = std::chrono::seconds(10);
constexpr auto kStopWait = std::chrono::seconds(5);
constexpr auto kLinkWait = std::chrono::seconds(3);
constexpr auto kPoll = std::chrono::milliseconds(100);
// A recording that waits when its target is gone, rather than take the default source, which
// is the unscrambled microphone.
constexpr char kRecordCommand[] =
    "pw-record -P '{ node.dont-reconnect = true }' --target murmelix_mic FILE";

std::string environmentOr(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}

std::string homeFolder() { return environmentOr("HOME", "."); }

// $XDG_CONFIG_HOME/murmelix/mic.conf: what runs, as a PipeWire configuration.
std::string configPath() {
    return environmentOr("XDG_CONFIG_HOME", homeFolder() + "/.config") + "/murmelix/mic.conf";
}

// The errors pw-cli and the plugin inside it reported, where PipeWire keeps its own runtime
// files.
std::string logPath() {
    const std::string runtime = environmentOr("XDG_RUNTIME_DIR", "");
    return runtime.empty() ? "/dev/null" : runtime + "/murmelix-mic.log";
}

bool isFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool holdsBundle(const std::string& folder) {
    return !folder.empty() && isFile(folder + "/murmelix.lv2/manifest.ttl");
}

// PipeWire makes the source before it instantiates the plugin, which it does only once a
// program records, and a source whose plugin failed gives silence while `status` says it is
// on; a bundle that cannot work is refused here instead.
void checkBundle(const std::string& folder) {
    for (const char* file : {"manifest.ttl", "murmelix.ttl", "murmelix_lv2.so", "Murmelix.so"})
        if (!isFile(folder + "/murmelix.lv2/" + file))
            throw failure(folder + "/murmelix.lv2 has no " + file +
                          "; reinstall the package, or build the bundle again");
    checkPluginRuns(folder + "/murmelix.lv2");
}

// The LV2_PATH the chain loads the plugin with: the user's, when set; else the bundle beside
// this program (a build tree) or in ../lib/lv2 from it (an installed tree), before the
// folders LV2 hosts look in by default.
std::string pluginPath() {
    const std::string given = environmentOr("LV2_PATH", "");
    if (!given.empty()) {
        std::stringstream folders(given);
        std::string folder;
        while (std::getline(folders, folder, ':'))
            if (holdsBundle(folder)) {
                checkBundle(folder);
                return given;
            }
        throw failure("no folder on LV2_PATH (" + given +
                      ") holds murmelix.lv2; add the one that does, or unset LV2_PATH");
    }
    const std::string program = murmelix::instance::executableFolder();
    for (const std::string& folder : {program + "/lv2-bundles", program + "/../lib/lv2"})
        if (holdsBundle(folder)) {
            checkBundle(folder);
            return folder + ":" + homeFolder() + "/.lv2:/usr/local/lib/lv2:/usr/lib/lv2";
        }
    throw failure("cannot find the LV2 plugin murmelix.lv2 in " + program + "/lv2-bundles or " +
                  program +
                  "/../lib/lv2; install the murmelix package, or set LV2_PATH to its folder");
}

MicSettings settingsOf(const Arguments& arguments) {
    Arguments withPreset = arguments;
    if (withPreset.preset.empty()) withPreset.preset = kDefaultPreset;
    const murmelix::instance::ParamValues values = resolveSettings(withPreset);
    MicSettings settings;
    settings.presetName = withPreset.preset;
    settings.sourceName = arguments.mic.sourceName;
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        const murmelix::ParamSpec& row = murmelix::kParamList[index];
        settings.values[index] = values[index].value_or(row.defaultValue);
        if (settings.values[index] < row.minValue || settings.values[index] > row.maxValue)
            printWarning(arguments.quiet,
                         std::string(row.identifier) + " = " + formatFloat(settings.values[index]) +
                             " is outside its range; PipeWire's filter-chain "
                             "clamps it to " +
                             formatFloat(row.minValue) + ".." + formatFloat(row.maxValue));
    }
    return settings;
}

// "a, b, c".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string sourceNames(const Graph& graph) {
    std::vector<std::string> names;
    for (const GraphNode* source : graph.sources())
        if (source->name != kMicNodeName) names.push_back(source->name);
    return names.empty() ? "there is none" : "there are " + joined(names);
}

// "Test mic (test-mic)", or "no source yet".
std::string listenedTo(const Graph& graph) {
    const GraphNode* capture = graph.nodeNamed(kMicCaptureNodeName);
    std::vector<std::string> sources;
    if (capture)
        for (const GraphNode* source : graph.feeding(*capture))
            sources.push_back(source->description + " (" + source->name + ")");
    return sources.empty() ? "no source yet" : joined(sources);
}

// Waits until `ready(graph)`, reading the graph every kPoll; false after `wait`.
template <typename Ready>
bool waitForGraph(Clock::duration wait, Ready ready) {
    const auto deadline = Clock::now() + wait;
    while (true) {
        if (ready(readGraph())) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

bool micGone(const Graph& graph) { return graph.nodeNamed(kMicNodeName) == nullptr; }

// The programs recording from the microphone: "pw-record, Firefox", or "".
std::string recordingPrograms(const Graph& graph) {
    std::vector<std::string> names;
    for (const GraphNode& node : graph.nodes)
        if (node.name == kMicNodeName)
            for (const GraphNode* recording : graph.fedBy(node)) {
                const std::string program = recording->property("application.name");
                const std::string name = program.empty() ? recording->description : program;
                if (std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
    return joined(names);
}

// When the source goes, PipeWire moves the programs recording from it to the default source,
// which is the unscrambled microphone; so it goes only when nothing records or when asked to.
void checkNothingRecords(const Graph& graph, const Arguments& arguments, const char* doing) {
    const std::string programs = recordingPrograms(graph);
    if (programs.empty()) return;
    const std::string consequence = "PipeWire moves " + programs +
                                    " to the unscrambled microphone when \"" + kMicDescription +
                                    "\" goes";
    if (!arguments.mic.force)
        throw failure(programs + " records from \"" + std::string(kMicDescription) + "\", and " +
                      consequence + "; stop recording there first, or " + doing + " with --force");
    printWarning(arguments.quiet, consequence + ", as it does now (--force)");
}

// Stops the chain `mic on` started, wherever it came from; one that runs inside another
// program (the PipeWire server itself, with the configuration as a drop-in) is left alone.
// False when there was none.
bool stopRunning(const Graph& graph) {
    bool found = false;
    for (const GraphNode& node : graph.nodes) {
        if (node.name != kMicNodeName) continue;
        found = true;
        const pid_t pid = graph.processOf(node);
        if (!isProgram(pid, kChainProgram))
            throw failure("the source " + std::string(kMicNodeName) + " runs in process " +
                          std::to_string(pid) +
                          ", which `murmelix mic` did not start; stop it where it was set up");
        kill(pid, SIGTERM);
    }
    if (!found) return false;
    if (!waitForGraph(kStopWait, micGone)) {
        const Graph now = readGraph();
        for (const GraphNode& node : now.nodes)
            if (node.name == kMicNodeName && isProgram(now.processOf(node), kChainProgram))
                kill(now.processOf(node), SIGKILL);
        if (!waitForGraph(kStopWait, micGone))
            throw failure("the running " + std::string(kMicNodeName) + " does not stop");
    }
    return true;
}

// The last line of the file at `path` that holds `mark`; "" when none does.
std::string lastLineWith(const std::string& path, const std::string& mark) {
    std::ifstream file(path);
    std::string line, last;
    while (std::getline(file, line))
        if (line.find(mark) != std::string::npos) last = line;
    return last;
}

// Why the plugin last could not start inside the chain, as it said it, or "".
std::string pluginFailure(const std::string& path) {
    const std::string mark = "cannot start the plugin: ";
    const std::string line = lastLineWith(path, mark);
    return line.empty() ? "" : line.substr(line.find(mark) + mark.size());
}

// "error" and "Error" alike.
std::string lastErrorOf(const std::string& path) {
    const std::string error = lastLineWith(path, "rror");
    return error.empty() ? "it said nothing" : "it said: " + error;
}

void writeConfig(const MicSettings& settings) {
    const std::string path = configPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    for (size_t at = 1; at != std::string::npos; at = folder.find('/', at + 1))
        mkdir(folder.substr(0, at).c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    std::ofstream file(path, std::ios::trunc);
    file << pipewireConfig(settings);
    file.close();
    if (!file) throw failure("cannot write " + path);
}

int turnOn(const Arguments& arguments) {
    const MicSettings settings = settingsOf(arguments);
    const Graph graph = readGraph();
    if (!settings.sourceName.empty()) {
        const GraphNode* source = graph.nodeNamed(settings.sourceName);
        const std::vector<const GraphNode*> sources = graph.sources();
        if (!source || source->name == kMicNodeName ||
            std::find(sources.begin(), sources.end(), source) == sources.end())
            throw failure("PipeWire has no source named \"" + settings.sourceName + "\"; " +
                          sourceNames(graph));
    }
    const std::string lv2Path = pluginPath();
    checkNothingRecords(graph, arguments, "replace it");
    const bool replaced = stopRunning(graph);
    writeConfig(settings);

    const std::string log = logPath();
    const pid_t pid = startDetached(
        {kChainProgram}, {{"LV2_PATH", lv2Path}},
        "load-module libpipewire-module-filter-chain " + filterChainArguments(settings) + "\n",
        log);
    bool ended = false;
    const bool appeared = waitForGraph(kStartWait, [&](const Graph& now) {
        ended = ended || waitpid(pid, nullptr, WNOHANG) == pid;
        const GraphNode* node = now.nodeNamed(kMicNodeName);
        return ended || (node && now.processOf(*node) == pid);
    });
    if (ended || !appeared) {
        if (!ended) kill(pid, SIGTERM);
        std::remove(configPath().c_str());
        throw failure("PipeWire did not make the source " + std::string(kMicNodeName) +
                      " (pw-cli with its filter-chain, LV2_PATH=" + lv2Path + "; " +
                      lastErrorOf(log) + ")");
    }
    Graph now = readGraph();
    waitForGraph(kLinkWait, [&](const Graph& latest) {
        now = latest;
        return listenedTo(latest) != "no source yet";
    });
    if (!arguments.quiet) {
        std::printf("murmelix mic: \"%s\" (node %s) is on%s, listening to %s, with %s: %s\n",
                    kMicDescription, kMicNodeName, replaced ? " in place of the one before" : "",
                    listenedTo(now).c_str(), settings.presetName.c_str(),
                    describeValues(settings.values).c_str());
        std::printf(
            "murmelix mic: pick \"%s\" as the microphone in a program, or record it with "
            "`%s`; `murmelix mic off` removes it\n",
            kMicDescription, kRecordCommand);
    }
    return kExitSuccess;
}

int turnOff(const Arguments& arguments) {
    const Graph graph = readGraph();
    checkNothingRecords(graph, arguments, "turn it off");
    const bool stopped = stopRunning(graph);
    const bool hadConfig = std::remove(configPath().c_str()) == 0;
    if (!arguments.quiet)
        std::printf("murmelix mic: %s\n", stopped     ? "off; the source is gone"
                                          : hadConfig ? "off (it was no longer running)"
                                                      : "off (it was not on)");
    return kExitSuccess;
}

int reportStatus() {
    const Graph graph = readGraph();
    const GraphNode* node = graph.nodeNamed(kMicNodeName);
    if (!node) {
        std::printf("murmelix mic: off%s\n",
                    isFile(configPath())
                        ? (" (" + configPath() +
                           " remains: PipeWire has restarted since `murmelix mic on`, which "
                           "starts it again)")
                              .c_str()
                        : "");
        return kExitSuccess;
    }
    std::printf("murmelix mic: on: \"%s\" (node %s, process %d)\n", node->description.c_str(),
                kMicNodeName, static_cast<int>(graph.processOf(*node)));
    std::printf("  listening to: %s\n", listenedTo(graph).c_str());
    std::printf("  preset: %s\n  settings: %s\n", node->property(kPresetProperty).c_str(),
                node->property(kSettingsProperty).c_str());
    std::printf("  record it with: %s\n", kRecordCommand);
    const std::string failed = pluginFailure(logPath());
    if (!failed.empty())
        std::printf(
            "  not working: the plugin could not start when a program recorded (%s); the source "
            "gives silence until the bundle is mended and `murmelix mic on` runs again\n",
            failed.c_str());
    return kExitSuccess;
}

}  // namespace

int runMicCommand(const Arguments& arguments) {
    switch (arguments.mic.action) {
    case MicAction::kOn: return turnOn(arguments);
    case MicAction::kOff: return turnOff(arguments);
    case MicAction::kStatus: return reportStatus();
    }
    return kExitFailure;
}

}  // namespace host::mic
