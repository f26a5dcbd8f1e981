// A JACK client with Murmelix's four ports.
#include "host/live/jack_client.h"

#include <cerrno>

#include "host/shared/host_error.h"

namespace host::live {

const std::array<const char*, kLivePortCount> kLivePortNames = {"in_left", "in_right", "out_left",
                                                                "out_right"};

namespace {

// libjack writes its own errors and notes to standard error; a failure here
// is reported as one line of ours instead, so they are kept quiet. While a
// client opens, on the opening thread alone, the last error is kept for that
// line; afterwards libjack may report from any thread, the audio thread
// included, and its messages are dropped.
std::string gLastJackError;

void keepJackError(const char* message) { gLastJackError = message; }

void ignoreJackMessage(const char*) {}

std::string lastJackError() { return gLastJackError; }

std::string openFailure(jack_status_t status, const std::string& serverName) {
    const std::string server =
        serverName.empty() ? "a JACK server" : "the JACK server \"" + serverName + "\"";
    if (status & (JackServerFailed | JackServerError))
        return "cannot reach " + server +
               "; start one (jackd, or PipeWire with its JACK support) as README.md shows under "
               "\"Live\"";
    std::string cause = lastJackError();
    if (status & JackInvalidOption) cause = "an option JACK does not take";
    if (status & JackNameNotUnique) cause = "the client name is taken";
    if (status & JackVersionError) cause = "the server speaks another protocol version";
    return "cannot open a client on " + server + (cause.empty() ? "" : ": " + cause);
}

}  // namespace

JackClient::JackClient(const std::string& clientName, const std::string& serverName) {
    jack_set_error_function(keepJackError);
    jack_set_info_function(ignoreJackMessage);
    jack_status_t status{};
    const int options = JackNoStartServer | (serverName.empty() ? 0 : JackServerName);
    client_ =
        serverName.empty()
            ? jack_client_open(clientName.c_str(), static_cast<jack_options_t>(options), &status)
            : jack_client_open(clientName.c_str(), static_cast<jack_options_t>(options), &status,
                               serverName.c_str());
    jack_set_error_function(ignoreJackMessage);
    if (client_ == nullptr) throw failure(openFailure(status, serverName));
    for (int which = 0; which < kLivePortCount; ++which) {
        const bool input = which == kInLeft || which == kInRight;
        ports_[which] = jack_port_register(client_, kLivePortNames[which], JACK_DEFAULT_AUDIO_TYPE,
                                           input ? JackPortIsInput : JackPortIsOutput, 0);
        if (ports_[which] == nullptr) {
            jack_client_close(client_);
            throw failure(std::string("cannot register the JACK port ") + kLivePortNames[which]);
        }
    }
}

JackClient::~JackClient() {
    deactivate();
    // After the server went away, libjack's own shutdown has released what
    // it could; closing still frees the client.
    jack_client_close(client_);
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
