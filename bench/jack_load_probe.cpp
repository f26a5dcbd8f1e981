// Samples a JACK server's DSP load for bench/live_load.sh: jack_cpu_load()
// every INTERVAL milliseconds for SECONDS, and counts the xruns the server
// reports meanwhile. Prints one line:
//
//   mean LOAD max LOAD samples N xruns N
//
// (loads in percent). The probe is never activated, so it is not part of the
// server's process graph and adds nothing to the load it measures: the load
// and the xrun notifications reach inactive clients too.
//
//   murmelix_jack_load_probe --server NAME --seconds SECONDS [--interval-ms MS]
#include <jack/jack.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<long> gXruns{0};

int onXrun(void*) {
    gXruns.fetch_add(1);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: murmelix_jack_load_probe --server NAME --seconds SECONDS "
                 "[--interval-ms MS]\n");
    return 2;
}

void advance(timespec& time, long nanoseconds) {
    time.tv_nsec += nanoseconds;
    time.tv_sec += time.tv_nsec / 1000000000L;
    time.tv_nsec %= 1000000000L;
}

}  // namespace

int main(int argc, char** argv) {
    std::string server;
    double seconds = 0;
    long intervalMs = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--server")
            server = argv[i + 1];
        else if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (option == "--interval-ms")
            intervalMs = std::atol(argv[i + 1]);
        else
            return usage();
    }
    if (argc % 2 == 0 || server.empty() || seconds <= 0 || intervalMs <= 0) return usage();

    jack_status_t status{};
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    // On a machine shared with other servers an opening sometimes fails for a
    // moment (JACK's shared table of servers and its files in /dev/shm are
    // everybody's): a few tries, half a second apart.
    jack_client_t* client = nullptr;
    for (int attempt = 0; attempt < 5 && client == nullptr; ++attempt) {
        if (attempt > 0) usleep(500000);
        client = jack_client_open("load_probe", options, &status, server.c_str());
    }
    if (client == nullptr) {
        std::fprintf(stderr, "murmelix_jack_load_probe: cannot reach the server \"%s\"\n",
                     server.c_str());
        return 1;
    }
    // With no process callback, activation only turns on the notifications:
    // libjack leaves such a client out of the process graph.
    jack_set_xrun_callback(client, onXrun, nullptr);
    if (jack_activate(client) != 0) {
        std::fprintf(stderr, "murmelix_jack_load_probe: cannot activate the client\n");
        jack_client_close(client);
        return 1;
    }

    const long samples = std::max(1L, static_cast<long>(seconds * 1000.0 / intervalMs));
    double sum = 0;
    double max = 0;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (long sample = 0; sample < samples; ++sample) {
        advance(next, intervalMs * 1000000L);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        const double load = jack_cpu_load(client);
        sum += load;
        max = std::max(max, load);
    }
    std::printf("mean %.4f max %.4f samples %ld xruns %ld\n", sum / samples, max, samples,
                gXruns.load());
    jack_client_close(client);
    return 0;
}
