// A JACK client with Murmelix's four ports.
#include "host/live/jack_client.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/shared/host_error.h"

namespace host::live {

const std::array<const char*, kLivePortCount> kLivePortNames = {"in_left", "in_right", "out_left",
                                                                "out_right"};

namespace {

// What a period should be on PipeWire's JACK support, which otherwise gives a client the
// graph's default quantum (1024 frames or more): asked for, as a latency, not forced on
// the graph. jackd's libjack ignores it; a value the user set wins.
constexpr char kPipeWireLatency[] = "256/48000";

// libjack writes its own errors and notes to standard error; a failure here
// is reported as one line of ours instead, so they are kept quiet. While a
// client opens and registers its ports, on the opening thread alone, the
// messages are kept for that line; afterwards libjack may report from any
// thread, the audio thread included, and its messages are dropped.
std::vector<std::string> gJackMessages;

void keepJackMessage(const char* message) { gJackMessages.emplace_back(message); }

void ignoreJackMessage(const char*) {}

bool jackSaid(const char* text) {
    for (const std::string& message : gJackMessages)
        if (message.find(text) != std::string::npos) return true;
    return false;
}

std::string serverDescription(const std::string& serverName) {
    return serverName.empty() ? "the JACK server" : "the JACK server \"" + serverName + "\"";
}

// libjack sums every refusal by a server it reached up as JackServerError; its
// messages tell a name or protocol conflict from a server that could not open
// the client, which with jackd is a full one (it holds 254 clients at most) or
// one that is short of memory.
std::string refusalCause(const std::string& clientName) {
    if (jackSaid("protocol mismatch"))
        return "it speaks another version of JACK's protocol than this libjack (jackd and "
               "libjack of one JACK release belong together)";
    // JACK's own spelling, and the right one in case it is corrected.
    if (jackSaid("conflits with") || jackSaid("conflicts with"))
        return "no further client may be called \"" + clientName + "\"; give another --name";
    return "it holds as many clients as it can (jackd takes 254 at most) or lacks the memory "
           "for one; close clients you do not need";
}

std::string openFailure(jack_status_t status, const std::string& clientName,
                        const std::string& serverName) {
    const std::string server = serverDescription(serverName);
    if (status & JackServerFailed) {
        return "cannot reach " + (serverName.empty() ? std::string("a JACK server") : server) +
               "; start one: jackd (package jackd2), or PipeWire's JACK support (package "
               "pipewire-jack, then `pw-jack murmelix live ...`); see `man murmelix`";
    }
    if (status & JackServerError)
        return server + " refused a new client: " + refusalCause(clientName);
    if (status & JackShmFailure)
        return "cannot use the shared memory of " + server +
               " (is it another user's server, or is /dev/shm full?)";
    if (status & JackVersionError) return server + " speaks another protocol version";
    if (status & JackInvalidOption) return "cannot open a client: an option JACK does not take";
    if (status & JackNameNotUnique)
        return "cannot open a client on " + server + ": the name \"" + clientName + "\" is taken";
    char bits[16];
    std::snprintf(bits, sizeof bits, "0x%x", static_cast<unsigned>(status));
    return "cannot open a client on " + server + " (JACK status " + bits + ")" +
           (gJackMessages.empty() ? "" : ": " + gJackMessages.front());
}

}  // namespace

JackClient::JackClient(const std::string& clientName, const std::string& serverName) {
    setenv("PIPEWIRE_LATENCY", kPipeWireLatency, 0);
    gJackMessages.clear();
    jack_set_error_function(keepJackMessage);
    jack_set_info_function(ignoreJackMessage);
    jack_status_t status{};
    const int options = JackNoStartServer | (serverName.empty() ? 0 : JackServerName);
    client_ =
        serverName.empty()
            ? jack_client_open(clientName.c_str(), static_cast<jack_options_t>(options), &status)
            : jack_client_open(clientName.c_str(), static_cast<jack_options_t>(options), &status,
                               serverName.c_str());
    if (client_ == nullptr) {
        jack_set_error_function(ignoreJackMessage);
        throw failure(openFailure(status, clientName, serverName));
    }
    for (int which = 0; which < kLivePortCount; ++which) {
        const bool input = which == kInLeft || which == kInRight;
        ports_[which] = jack_port_register(client_, kLivePortNames[which], JACK_DEFAULT_AUDIO_TYPE,
                                           input ? JackPortIsInput : JackPortIsOutput, 0);
        if (ports_[which] == nullptr) {
            jack_client_close(client_);
            jack_set_error_function(ignoreJackMessage);
            // The client's own names are unique and short, so a refusal is the server's
            // limit of ports (jackd --port-max).
            throw failure(std::string("cannot register the JACK port ") + kLivePortNames[which] +
                          ": " + serverDescription(serverName) +
                          " refused it; it holds as many ports as it may (jackd's --port-max "
                          "sets that)");
        }
    }
    jack_set_error_function(ignoreJackMessage);
}

JackClient::~JackClient() {
    deactivate();
    // After the server went away, libjack's own shutdown has released what
    // it could; closing still frees the client.
    jack_client_close(client_);
}

std::string pipeWireVersion() {
    // Looked up, not linked: not every libjack has it.
    using VersionString = const char* (*)();
    const auto versionString =
        reinterpret_cast<VersionString>(dlsym(RTLD_DEFAULT, "jack_get_version_string"));
    const char* text = versionString ? versionString() : nullptr;
    if (text == nullptr) return "";
    // "3.0.0.0 (using PipeWire 0.3.65)"
    const std::string version(text);
    const std::string marker = "using PipeWire ";
    const size_t at = version.find(marker);
    if (at == std::string::npos) return "";
    const size_t end = version.find(')', at);
    return version.substr(at + marker.size(),
                          end == std::string::npos ? end : end - at - marker.size());
}

std::string JackClient::name() const { return jack_get_client_name(client_); }

std::string JackClient::portName(LivePort which) const { return jack_port_name(ports_[which]); }

void JackClient::setCallbacks(const JackCallbacks& callbacks) {
    const bool set =
        jack_set_process_callback(client_, callbacks.process, callbacks.arg) == 0 &&
        jack_set_buffer_size_callback(client_, callbacks.bufferSize, callbacks.arg) == 0 &&
        jack_set_sample_rate_callback(client_, callbacks.sampleRate, callbacks.arg) == 0 &&
        jack_set_xrun_callback(client_, callbacks.xrun, callbacks.arg) == 0;
    if (!set) throw failure("cannot set the JACK callbacks");
    jack_on_info_shutdown(client_, callbacks.shutdown, callbacks.arg);
}

void JackClient::activate() {
    if (jack_activate(client_) != 0) throw failure("cannot activate the JACK client");
    active_ = true;
}

void JackClient::deactivate() {
    if (!active_) return;
    active_ = false;
    if (!serverGone_) jack_deactivate(client_);
}

void JackClient::connect(const std::string& source, const std::string& destination) const {
    const int result = jack_connect(client_, source.c_str(), destination.c_str());
    if (result != 0 && result != EEXIST)
        throw failure("cannot connect " + source + " to " + destination +
                      (jack_port_by_name(client_, source.c_str()) == nullptr
                           ? ": there is no port " + source
                       : jack_port_by_name(client_, destination.c_str()) == nullptr
                           ? ": there is no port " + destination
                           : ""));
}

std::vector<std::string> JackClient::physicalPorts(unsigned long direction) const {
    std::vector<std::string> names;
    const char** ports =
        jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | direction);
    if (ports == nullptr) return names;
    for (const char** port = ports; *port != nullptr; ++port) names.emplace_back(*port);
    jack_free(ports);
    return names;
}

}  // namespace host::live
