// The baseline of bench/live_load.sh: a JACK client with two inputs and two
// outputs that copies each input to its output and does nothing else. Its
// process callback only copies; it never allocates, locks or waits.
//
//   murmelix_jack_passthrough [--server NAME] [--name NAME]
//
// Runs until SIGINT or SIGTERM. It never starts a server.
#include <jack/jack.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kChannels = 2;

struct Ports {
    jack_port_t* in[kChannels];
    jack_port_t* out[kChannels];
};

int process(jack_nframes_t frames, void* arg) {
    const Ports& ports = *static_cast<const Ports*>(arg);
    for (int channel = 0; channel < kChannels; ++channel) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(ports.in[channel], frames));
        auto* out = static_cast<float*>(jack_port_get_buffer(ports.out[channel], frames));
        std::memcpy(out, in, sizeof(float) * frames);
    }
    return 0;
}

// Called by libjack when the server goes away: ends the wait in main().
std::atomic<bool> gServerGone{false};

void onShutdown(void*) {
    gServerGone.store(true);
    kill(getpid(), SIGTERM);
}

int usage() {
    std::fprintf(stderr, "usage: murmelix_jack_passthrough [--server NAME] [--name NAME]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string server;
    std::string name = "passthrough";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if ((option == "--server" || option == "--name") && i + 1 < argc)
            (option == "--server" ? server : name) = argv[++i];
        else
            return usage();
    }

    // Blocked before libjack starts its threads, so they inherit the mask and
    // the signals reach sigwait() below.
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGINT);
    sigaddset(&endings, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);

    jack_status_t status{};
    const auto options =
        static_cast<jack_options_t>(JackNoStartServer | (server.empty() ? 0 : JackServerName));
    jack_client_t* client = server.empty()
                                ? jack_client_open(name.c_str(), options, &status)
                                : jack_client_open(name.c_str(), options, &status, server.c_str());
    if (client == nullptr) {
        std::fprintf(stderr, "murmelix_jack_passthrough: cannot open a client (status 0x%x)\n",
                     static_cast<unsigned>(status));
        return 1;
    }

    Ports ports{};
    const char* inNames[kChannels] = {"in_left", "in_right"};
    const char* outNames[kChannels] = {"out_left", "out_right"};
    for (int channel = 0; channel < kChannels; ++channel) {
        ports.in[channel] = jack_port_register(client, inNames[channel], JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsInput, 0);
        ports.out[channel] = jack_port_register(client, outNames[channel], JACK_DEFAULT_AUDIO_TYPE,
                                                JackPortIsOutput, 0);
        if (ports.in[channel] == nullptr || ports.out[channel] == nullptr) {
            std::fprintf(stderr, "murmelix_jack_passthrough: cannot register the ports\n");
            jack_client_close(client);
            return 1;
        }
    }
    jack_on_shutdown(client, onShutdown, nullptr);
    if (jack_set_process_callback(client, process, &ports) != 0 || jack_activate(client) != 0) {
        std::fprintf(stderr, "murmelix_jack_passthrough: cannot activate the client\n");
        jack_client_close(client);
        return 1;
    }

    int signal = 0;
    sigwait(&endings, &signal);
    if (gServerGone.load()) {
        std::fprintf(stderr, "murmelix_jack_passthrough: the server went away\n");
        return 1;
    }
    jack_deactivate(client);
    jack_client_close(client);
    return 0;
}
