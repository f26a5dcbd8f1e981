// A JACK client of the test process: looks at ports and connections, changes the buffer size.
#include "tests/live/test_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/common/jack_server.h"

namespace livetest {

// Drops whatever libjack messages were collected before the open, so that the exception text below
// is about this attempt.
TestClient::TestClient(const std::string& serverName, const std::string& role) {
    const std::string clientName = murmelix_test::uniqueName(role);
    murmelix_test::silenceJackMessages();
    murmelix_test::takeJackMessages();
    jack_status_t status{};
    // JackServerName is what makes libjack read the trailing serverName argument, and
    // JackUseExactName makes a name clash fail instead of quietly renaming the client.
    client_ = jack_client_open(
        clientName.c_str(),
        static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName), &status,
        serverName.c_str());
    if (client_ == nullptr)
        throw std::runtime_error("cannot open JACK client \"" + clientName + "\" on server \"" +
                                 serverName + "\" (status " + std::to_string(status) +
                                 "); libjack said:\n" + murmelix_test::takeJackMessages());
    // libjack keeps `this`, so the object must stay at its address until the client is closed.
    jack_on_info_shutdown(client_, shutDown, this);
}

// libjack calls this from a thread of its own, so it only sets the atomic flag; the release store
// pairs with the acquire load in serverGone().
void TestClient::shutDown(jack_status_t, const char*, void* self) {
    static_cast<TestClient*>(self)->gone_.store(true, std::memory_order_release);
}

TestClient::~TestClient() { jack_client_close(client_); }

void TestClient::deactivate() const {
    if (!serverGone()) jack_deactivate(client_);
}

std::string TestClient::name() const { return jack_get_client_name(client_); }

std::vector<std::string> TestClient::connections(const std::string& port) const {
    std::vector<std::string> names;
    const jack_port_t* found = jack_port_by_name(client_, port.c_str());
    // An unknown port gives the same empty list as an unconnected one; hasPort() tells them apart.
    if (found == nullptr) return names;
    // Null here means no connections. Otherwise the array ends with a null pointer and belongs to
    // the caller, who copies the names before jack_free().
    if (const char** connected = jack_port_get_all_connections(client_, found)) {
        for (const char** name = connected; *name != nullptr; ++name) names.push_back(*name);
        jack_free(connected);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TestClient::waitForConnections(
    const std::string& port, const std::vector<std::string>& expected) const {
    // Polls every 10 ms for up to 10 s. On timeout the last list seen is returned, not an error,
    // so the caller must compare it and can show the difference.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> names = connections(port);
    while (names != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        names = connections(port);
    }
    return names;
}

bool TestClient::hasPort(const std::string& port) const {
    return jack_port_by_name(client_, port.c_str()) != nullptr;
}

void TestClient::connect(const std::string& source, const std::string& destination) const {
    const int result = jack_connect(client_, source.c_str(), destination.c_str());
    // EEXIST means the two ports are already connected, so repeating a connection succeeds.
    if (result != 0 && result != EEXIST)
        throw std::runtime_error("cannot connect " + source + " to " + destination);
}

int TestClient::sampleRate() const { return static_cast<int>(jack_get_sample_rate(client_)); }

int TestClient::bufferSize() const { return static_cast<int>(jack_get_buffer_size(client_)); }

void TestClient::setBufferSize(int frames) const {
    if (jack_set_buffer_size(client_, static_cast<jack_nframes_t>(frames)) != 0)
        throw std::runtime_error("the server refused a period of " + std::to_string(frames));
}

}  // namespace livetest
