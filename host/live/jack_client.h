// A JACK client with Murmelix's four ports: opening it, its callbacks,
// connections, and what the server reports.
#pragma once

#include <jack/jack.h>

#include <array>
#include <string>
#include <vector>

namespace host::live {

enum LivePort : int { kInLeft, kInRight, kOutLeft, kOutRight, kLivePortCount };

// The functions JACK calls; `arg` is handed to each. Only `process` runs on
// the audio thread, the others on JACK's notification thread.
struct JackCallbacks {
    JackProcessCallback process = nullptr;
    JackBufferSizeCallback bufferSize = nullptr;
    JackSampleRateCallback sampleRate = nullptr;
    JackXRunCallback xrun = nullptr;
    JackInfoShutdownCallback shutdown = nullptr;
    void* arg = nullptr;
};

class JackClient {
public:
    // Connects to the server (never starts one) and registers the ports; on PipeWire's JACK
    // support asks for a period of 256 frames at 48 kHz unless PIPEWIRE_LATENCY says otherwise.
    // A failure with one line that names the refusal, and says what to do when there is no
    // server.
    JackClient(const std::string& clientName, const std::string& serverName);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    jack_client_t* get() const { return client_; }
    // The name JACK gave the client: the one asked for, or with a number
    // appended when it was taken.
    std::string name() const;
    jack_port_t* port(LivePort which) const { return ports_[which]; }
    std::string portName(LivePort which) const;

    // Before activate().
    void setCallbacks(const JackCallbacks& callbacks);
    void activate();
    // Stops the callbacks; does nothing when the server is gone.
    void deactivate();

    // Connects `source` to `destination`; a failure naming both.
    void connect(const std::string& source, const std::string& destination) const;
    // The hardware ports of the kind: JackPortIsOutput for capture,
    // JackPortIsInput for playback.
    std::vector<std::string> physicalPorts(unsigned long direction) const;

    unsigned sampleRate() const { return jack_get_sample_rate(client_); }
    unsigned bufferSize() const { return jack_get_buffer_size(client_); }
    float cpuLoad() const { return jack_cpu_load(client_); }

    // Called once the server is gone: closing then must not talk to it.
    void serverGone() { serverGone_ = true; }

private:
    jack_client_t* client_ = nullptr;
    std::array<jack_port_t*, kLivePortCount> ports_{};
    bool active_ = false;
    bool serverGone_ = false;
};

// PipeWire's version when the libjack in use is PipeWire's JACK support, else empty.
std::string pipeWireVersion();

// The port names in LivePort order.
extern const std::array<const char*, kLivePortCount> kLivePortNames;

}  // namespace host::live
