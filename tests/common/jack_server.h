// A real jackd with the dummy backend, started for one test and stopped with it.
#pragma once

#include <sys/types.h>
#include <string>

#include "tests/common/temp_folder.h"

namespace murmelix_test {

inline constexpr int kServerRateHz = 48000;

class JackServer {
public:
    // Starts `jackd --no-realtime --sync -n NAME -d dummy -r 48000 -p periodFrames` under a
    // name no other server on the machine has, and returns once a client can connect. Throws with
    // jackd's own output when it does not get there in time.
    explicit JackServer(int periodFrames);
    // The same under a given name, e.g. one that a killed server used; with `portMax` above 0,
    // a server that holds at most that many ports (jackd --port-max), its own included.
    JackServer(int periodFrames, const std::string& name, int portMax = 0);
    // Stops the server (SIGTERM, then SIGKILL if it lingers) unless it is gone already.
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // For --server and for jack_client_open's JackServerName.
    const std::string& name() const { return name_; }
    int periodFrames() const { return periodFrames_; }

    // Ends the server mid-test with `signalNumber` and waits until it is gone. A server that
    // could not unregister itself (SIGKILL) has its registry entry given back when the
    // fixture ends, after the clients of the test.
    void kill(int signalNumber);
    bool running() const { return pid_ > 0; }

    // What jackd printed, for failure messages.
    std::string log() const;

private:
    void start();
    std::string logPath() const;

    TempFolder folder_;  // jackd's output
    std::string name_;
    int periodFrames_;
    int portMax_;
    pid_t pid_ = -1;
    bool registryEntryLeft_ = false;
};

// A name no other server or client on the machine has: "mlx-KIND-PID-N-STAMP". Client names
// matter too: libjack names the socket a client opens while it connects after the client
// alone, so two clients of one name connecting to two servers at once fail.
std::string uniqueName(const std::string& kind);

// A server name that no server uses, for runs that must find none.
std::string unusedServerName();

// Whether a client can connect to the server of that name now (never starting one).
bool serverReachable(const std::string& name);

// Keeps libjack from printing every failed connection attempt on standard error: tests poll
// for servers and prove there are none, and check every return value instead. The latest
// messages are kept for failure messages: takeJackMessages() returns and forgets them.
void silenceJackMessages();
std::string takeJackMessages();

}  // namespace murmelix_test
