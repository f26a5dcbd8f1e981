// A private PipeWire session for one test.
#include "tests/pipewire/pipewire_session.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/common/cli_harness.h"
#include "tests/common/logged_child.h"

namespace pwtest {

namespace {

using Clock = std::chrono::steady_clock;

// Brings up a D-Bus session bus, a PipeWire server and WirePlumber as child processes, with the
// process environment pointed at folders inside the session's own. The constructor sets the
// environment before the first spawn, because the children inherit it, and a stage that fails
// leaves its reason in skipReason_, which makes the later stages do nothing. Children are watched
// by polling waitpid, and an exit status can be collected only once, so whichever function
// collects it is the last to see it. The destructor stops the test's programs before the daemons
// they talk to, then puts the environment back.
constexpr auto kReadyWait = std::chrono::seconds(20);
// The grace period in reap(). run() waits through reap() too, so a tool run that way has about
// five seconds before it is killed and reported as -1.
constexpr auto kStopWait = std::chrono::seconds(5);

// All of these are looked up before anything starts, so that one skip message names every missing
// tool.
const char* const kTools[] = {"dbus-daemon", "pipewire",  "wireplumber", "pw-cli",
                              "pw-dump",     "pw-record", "pw-play",     "pw-link"};

// What the session sets; everything else of PipeWire's, PulseAudio's and LV2's that would
// point elsewhere is unset.
const char* const kClearedVariables[] = {
    "PIPEWIRE_REMOTE",  "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_CONFIG_DIR", "PIPEWIRE_LATENCY",
    "PIPEWIRE_QUANTUM", "PULSE_SERVER",         "PULSE_RUNTIME_PATH",  "LV2_PATH"};

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Nothing of the session outlives the test.
pid_t spawn(const std::vector<std::string>& argv, const std::string& logPath) {
    return murmelix_test::startLoggedChild(argv, logPath, SIGKILL);
}

// Its exit status (-1 for a signal) once it has ended, SIGKILL after kStopWait.
int reap(pid_t pid) {
    const auto deadline = Clock::now() + kStopWait;
    bool killed = false;
    while (true) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Nothing is left to wait for, for instance because alive() has already collected the
        // status; without this return the loop would not end.
        if (ended < 0) return -1;
        // SIGKILL is sent once, and the loop goes on until waitpid reports the end, so that no
        // zombie is left behind.
        if (!killed && Clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Asking about a child that has ended also collects it, so a later reap() gives -1. The test for a
// positive pid matters: waitpid(-1) would collect whichever child had ended.
bool alive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

}  // namespace

PipeWireSession::PipeWireSession() {
    std::string missing;
    for (const char* tool : kTools)
        if (!clitest::onPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
    // Returning here leaves the environment untouched and the pids at -1, so the destructor has
    // nothing to undo.
    if (!missing.empty()) {
        skipReason_ = "not installed: " + missing + " (scripts/install-deps.sh installs them)";
        return;
    }
    for (const char* name : {"runtime", "config", "state", "data", "home"})
        mkdir((folder_ / name).c_str(), 0700);
    const std::map<std::string, std::string> variables = {
        {"XDG_RUNTIME_DIR", runtimeFolder()},
        {"XDG_CONFIG_HOME", configHome()},
        {"XDG_STATE_HOME", folder_ / "state"},
        {"XDG_DATA_HOME", folder_ / "data"},
        {"HOME", folder_ / "home"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtimeFolder() + "/bus"}};
    // The old value is saved before it is overwritten; nullopt records that the variable was not
    // set, so that the destructor unsets it instead of leaving it empty.
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name.c_str());
        savedEnvironment_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }
    for (const char* name : kClearedVariables) {
        const char* old = std::getenv(name);
        savedEnvironment_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        unsetenv(name);
    }

    // The bus and the server come first because WirePlumber connects to both. With --nofork the
    // daemon stays the direct child, so the pid kept here is the one that kill and waitpid need.
    bus_ = startDaemon({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                        "--address=" + std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS"))},
                       "dbus.log");
    server_ = startDaemon({"pipewire"}, "pipewire.log");
    manager_ = startDaemon({"wireplumber"}, "wireplumber.log");
    // A daemon that failed has already given its reason, which must not be overwritten after
    // another long wait.
    if (skipReason_.empty() && !waitForGraph())
        skipReason_ = "PipeWire and WirePlumber did not come up within 20 s:\n" +
                      clitest::fileBytes(path("pipewire.log")) +
                      clitest::fileBytes(path("wireplumber.log"));
}

PipeWireSession::~PipeWireSession() {
    for (pid_t pid : programs_) {
        // Programs that stop() or waitFor() has already collected are still listed; waitpid fails
        // for them, so they get no signal.
        if (!alive(pid)) continue;
        kill(pid, SIGINT);
        reap(pid);
    }
    for (pid_t pid : {manager_, server_, bus_}) {
        // Also keeps out a daemon that was not started: kill(-1, SIGTERM) would signal every
        // process this user may signal.
        if (!alive(pid)) continue;
        kill(pid, SIGTERM);
        reap(pid);
    }
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

pid_t PipeWireSession::startDaemon(const std::vector<std::string>& argv, const std::string& log) {
    if (!skipReason_.empty()) return -1;
    const pid_t pid = spawn(argv, path(log));
    // Each is ready once the socket it serves exists (WirePlumber serves none: its readiness
    // is the graph's, below).
    const std::string socket = argv[0] == "dbus-daemon" ? runtimeFolder() + "/bus"
                               : argv[0] == "pipewire"  ? runtimeFolder() + "/pipewire-0"
                                                        : "";
    const auto deadline = Clock::now() + kReadyWait;
    while (!socket.empty() && !exists(socket)) {
        // A daemon that exits at once ends the wait early. Its pid is still returned, so the
        // destructor can stop one that runs but never made its socket.
        if (!alive(pid) || Clock::now() > deadline) {
            skipReason_ = argv[0] + " did not start here:\n" + clitest::fileBytes(path(log));
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pid;
}

// WirePlumber is there once its second connection, through which it exports objects, is.
bool PipeWireSession::waitForGraph() {
    const auto deadline = Clock::now() + kReadyWait;
    while (Clock::now() < deadline) {
        std::string dump;
        // pw-dump may fail while the server is still coming up, so a failure only means another
        // try.
        if (run({"pw-dump", "--no-colors"}, &dump) == 0 &&
            dump.find("\"application.name\": \"WirePlumber [export]\"") != std::string::npos)
            return true;
        if (!alive(manager_) || !alive(server_)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

pid_t PipeWireSession::start(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv, path("program-" + std::to_string(++logCount_) + ".log"));
    programs_.push_back(pid);
    return pid;
}

int PipeWireSession::stop(pid_t pid, int signalNumber) {
    kill(pid, signalNumber);
    return reap(pid);
}

// Unlike reap(), this kills nothing: after a timeout the program still runs and stop() can end it.
// With `seconds` at 0 it returns nothing without looking.
std::optional<int> PipeWireSession::waitFor(pid_t pid, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

int PipeWireSession::run(const std::vector<std::string>& argv, std::string* out) {
    const std::string log = path("run.log");
    const int status = reap(spawn(argv, log));
    if (out) *out = clitest::fileBytes(log);
    return status;
}

void PipeWireSession::stopServer() {
    if (!alive(server_)) return;
    kill(server_, SIGTERM);
    reap(server_);
}

void PipeWireSession::addVirtualSource(const std::string& name, const std::string& description) {
    // object.linger keeps the node alive after the pw-cli that created it has disconnected.
    const std::string properties = "{ factory.name = support.null-audio-sink node.name = \"" +
                                   name + "\" node.description = \"" + description +
                                   "\" media.class = Audio/Source/Virtual"
                                   " audio.position = [ FL FR ] object.linger = true }";
    std::string out;
    if (run({"pw-cli", "create-node", "adapter", properties}, &out) != 0)
        throw std::runtime_error("pw-cli create-node failed: " + out);
    // Ready once WirePlumber has made it the default source, the only one there is.
    const auto deadline = Clock::now() + kReadyWait;
    // The quote before name keeps the node's own "node.name" entry from matching; what matches is
    // a key that is exactly "name", as in the value of the default source.
    const std::string chosen = "\"name\": \"" + name + "\"";
    while (true) {
        std::string dump;
        if (run({"pw-dump", "--no-colors"}, &dump) == 0 &&
            dump.find("\"default.audio.source\"") != std::string::npos &&
            dump.find(chosen) != std::string::npos)
            return;
        if (Clock::now() > deadline)
            throw std::runtime_error("WirePlumber did not make " + name + " the default source");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Looks once, without waiting, and a failed pw-dump also gives false. The closing quote keeps
// "mic" from matching "mic2".
bool PipeWireSession::hasNode(const std::string& name) {
    std::string dump;
    return run({"pw-dump", "--no-colors"}, &dump) == 0 &&
           dump.find("\"node.name\": \"" + name + "\"") != std::string::npos;
}

}  // namespace pwtest
