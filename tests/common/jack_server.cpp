// A real jackd with the dummy backend, started for one test and stopped with it.
#include "tests/common/jack_server.h"

#include <jack/jack.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/common/logged_child.h"

namespace murmelix_test {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a loaded machine: jackd is usually ready within a second. Also how long a
// start waits for a free slot: JACK registers at most eight servers on a machine at once, and
// a further jackd exits with "Too many servers already active".
constexpr auto kReadyWait = std::chrono::seconds(60);
constexpr auto kStopWait = std::chrono::seconds(10);

// Where jackd keeps its sockets and semaphores (`jackd --version` names it).
constexpr const char* kJackFolder = "/dev/shm";

// libjack's latest messages, for the failure message of a client that cannot connect.
std::mutex messagesLock;
std::string latestMessages;

void keepJackMessage(const char* message) {
    std::lock_guard<std::mutex> hold(messagesLock);
    latestMessages += message;
    latestMessages += '\n';
    constexpr size_t kKept = 2000;
    if (latestMessages.size() > kKept) latestMessages.erase(0, latestMessages.size() - kKept);
}

}  // namespace

// Process ids come round again soon on a busy machine; the clock keeps a name from meeting
// what an earlier server of the same process id left.
std::string uniqueName(const std::string& kind) {
    static std::atomic<int> counter{0};
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%06llx",
                  static_cast<unsigned long long>(ticks) & 0xffffffu);
    return "mlx-" + kind + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           stamp;
}

namespace {

// --sync: the server waits for every client to finish a period before the next one starts.
// Otherwise a client that runs late on a loaded machine reads its input while the next period
// is written into it, and the test would see a period of the feed skipped.
pid_t spawnJackd(const std::string& name, int periodFrames, int portMax,
                 const std::string& logPath) {
    std::vector<std::string> words = {MURMELIX_JACKD_PATH, "--no-realtime", "--sync", "-n", name};
    if (portMax > 0) words.insert(words.end(), {"--port-max", std::to_string(portMax)});
    words.insert(words.end(), {"-d", "dummy", "-r", std::to_string(kServerRateHz), "-p",
                               std::to_string(periodFrames)});
    // SIGTERM, so that a server killed with its test gives its registry entry back.
    return startLoggedChild(words, logPath, SIGTERM);
}

// Waits for `pid` to end, with SIGKILL after kStopWait; returns its wait status.
int reap(pid_t pid) {
    const auto deadline = Clock::now() + kStopWait;
    bool forced = false;
    int status = 0;
    while (true) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return 0;
        if (!forced && Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            forced = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// JACK's registry on the machine has room for eight servers, and a server gives its entry
// back only when it ends by itself (also on SIGTERM or SIGINT). The entry of one killed outright
// stays until a server of the same name starts, so one is started and stopped here;
// otherwise every SIGKILL would leave JACK one server fewer for everybody on the machine.
void releaseRegistryEntry(const std::string& name, const std::string& logPath) {
    const pid_t pid = spawnJackd(name, 1024, 0, logPath);
    const auto deadline = Clock::now() + kStopWait;
    while (Clock::now() < deadline && waitpid(pid, nullptr, WNOHANG) == 0) {
        if (serverReachable(name)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGTERM);
    reap(pid);
}

// What a server's clients leave in JACK's folder when the server goes first: a semaphore
// per client, named after the server, which is this test's alone.
void removeClientLeftovers(const std::string& name) {
    const std::string prefix = "jack_sem." + std::to_string(getuid()) + "_" + name + "_";
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(kJackFolder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) std::filesystem::remove(entry, ignored);
    }
}

}  // namespace

JackServer::JackServer(int periodFrames) : JackServer(periodFrames, uniqueName("server")) {}

JackServer::JackServer(int periodFrames, const std::string& name, int portMax)
    : name_(name), periodFrames_(periodFrames), portMax_(portMax) {
    start();
}

JackServer::~JackServer() {
    if (running()) kill(SIGTERM);
    // Not before: the clients of the killed server would take the new one for theirs.
    if (registryEntryLeft_) releaseRegistryEntry(name_, folder_ / "release.log");
    removeClientLeftovers(name_);
}

void JackServer::start() {
    const auto deadline = Clock::now() + kReadyWait;
    // A server takes no client whose semaphore exists already.
    removeClientLeftovers(name_);
    pid_ = spawnJackd(name_, periodFrames_, portMax_, logPath());
    while (true) {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            pid_ = -1;
            const std::string output = log();
            if (output.find("Too many servers already active") != std::string::npos &&
                Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                pid_ = spawnJackd(name_, periodFrames_, portMax_, logPath());
                continue;
            }
            throw std::runtime_error("jackd for server \"" + name_ + "\" ended (status " +
                                     std::to_string(status) + ") before a client could connect:\n" +
                                     output);
        }
        if (serverReachable(name_)) return;
        if (Clock::now() > deadline) {
            kill(SIGKILL);
            throw std::runtime_error("jackd for server \"" + name_ +
                                     "\" took no client within a minute:\n" + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void JackServer::kill(int signalNumber) {
    if (!running()) return;
    ::kill(pid_, signalNumber);
    const int status = reap(pid_);
    pid_ = -1;
    if (WIFSIGNALED(status)) registryEntryLeft_ = true;
}

std::string JackServer::logPath() const { return folder_ / "jackd.log"; }

void silenceJackMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(keepJackMessage);
        jack_set_info_function(keepJackMessage);
    });
}

std::string takeJackMessages() {
    std::lock_guard<std::mutex> hold(messagesLock);
    std::string messages;
    messages.swap(latestMessages);
    return messages;
}

std::string JackServer::log() const {
    std::ifstream file(logPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string unusedServerName() {
    std::string name = uniqueName("none");
    if (serverReachable(name)) throw std::runtime_error("a server answers to " + name);
    return name;
}

bool serverReachable(const std::string& name) {
    silenceJackMessages();
    jack_status_t status{};
    jack_client_t* client = jack_client_open(
        uniqueName("probe").c_str(),
        static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name.c_str());
    if (client == nullptr) return false;
    jack_client_close(client);
    return true;
}

}  // namespace murmelix_test
