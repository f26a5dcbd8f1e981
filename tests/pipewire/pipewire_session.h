// A private PipeWire session for one test: a D-Bus session bus, pipewire and wireplumber with
// their own runtime, configuration and state folders, so that nothing of the user's is seen
// or touched.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"

namespace pwtest {

class PipeWireSession {
public:
    // Starts the daemons and points this process's environment (which the programs a test
    // runs inherit) at them; returns once WirePlumber manages the graph. `skipReason()` says
    // why not when a daemon is missing or cannot run on this machine.
    PipeWireSession();
    // Stops the daemons, and every program the test started, and restores the environment.
    ~PipeWireSession();
    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    const std::string& skipReason() const { return skipReason_; }
    std::string configHome() const { return folder_ / "config"; }
    std::string runtimeFolder() const { return folder_ / "runtime"; }
    std::string path(const std::string& name) const { return folder_ / name; }

    // Starts a program in the session, its output in a log of its own; it is stopped (SIGINT,
    // then SIGKILL) by stop() or when the session ends.
    pid_t start(const std::vector<std::string>& argv);
    // Stops it with `signalNumber` and waits for it; its exit status, -1 for a signal.
    int stop(pid_t pid, int signalNumber);
    // Waits for it to end by itself, for `seconds` at most; its exit status, or nothing.
    std::optional<int> waitFor(pid_t pid, double seconds);

    // Runs a program to its end; its exit status, its standard output in `out`.
    int run(const std::vector<std::string>& argv, std::string* out = nullptr);

    // Stops pipewire alone (wireplumber and D-Bus stay), as when the server ends.
    void stopServer();

    // A virtual source of that node name, fed through its input ports; returns once it is the
    // default source.
    void addVirtualSource(const std::string& name, const std::string& description);
    // Whether pw-dump lists a node of that name.
    bool hasNode(const std::string& name);

private:
    pid_t startDaemon(const std::vector<std::string>& argv, const std::string& log);
    bool waitForGraph();

    murmelix_test::TempFolder folder_;
    std::string skipReason_;
    std::map<std::string, std::optional<std::string>> savedEnvironment_;
    pid_t bus_ = -1, server_ = -1, manager_ = -1;
    std::vector<pid_t> programs_;
    int logCount_ = 0;
};

}  // namespace pwtest
