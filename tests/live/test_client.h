// A JACK client of the test process: looks at ports and connections, changes the buffer size.
#pragma once

#include <jack/jack.h>
#include <atomic>
#include <string>
#include <vector>

namespace livetest {

class TestClient {
public:
    // Connects to the named server, never starting one, under a name made unique from `role`
    // (uniqueName()); throws when it cannot.
    TestClient(const std::string& serverName, const std::string& role);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    jack_client_t* handle() const { return client_; }
    // The client's name, the part before the colon in its ports' names.
    std::string name() const;

    // Full names of the ports connected to `port` (any client's), sorted; empty when there is
    // no such port.
    std::vector<std::string> connections(const std::string& port) const;
    // The same once it is `expected` (sorted), or after a bounded wait: a client sees a change
    // of the graph a moment after the server made it.
    std::vector<std::string> waitForConnections(const std::string& port,
                                                const std::vector<std::string>& expected) const;
    bool hasPort(const std::string& port) const;
    // Throws when the server refuses.
    void connect(const std::string& source, const std::string& destination) const;

    // Stops the client's processing; after the server went away there is nothing to stop (and
    // libjack would crash trying).
    void deactivate() const;

    // Whether the server has shut the client down (it ended, or dropped the client).
    bool serverGone() const { return gone_.load(std::memory_order_acquire); }

    int sampleRate() const;
    int bufferSize() const;
    // The server's period, for every client; throws when the server refuses.
    void setBufferSize(int frames) const;

private:
    static void shutDown(jack_status_t, const char*, void* self);

    jack_client_t* client_ = nullptr;
    std::atomic<bool> gone_{false};
};

}  // namespace livetest
