// What JACK's callbacks reach: the engine, the client's ports and what the
// server reports (xruns, a new period or rate, its going away).
#pragma once

#include <atomic>

#include "host/live/jack_client.h"
#include "host/live/live_engine.h"
#include "instance/instance.h"

namespace host::live {

struct LiveSession {
    LiveSession(JackClient& client, LiveEngine& engine, const murmelix::instance::Instance& module,
                bool recording)
        : client(client),
          engine(engine),
          module(module),
          recording(recording),
          sampleRate(client.sampleRate()),
          period(client.bufferSize()) {}

    JackClient& client;
    LiveEngine& engine;
    const murmelix::instance::Instance& module;
    const bool recording;

    std::atomic<unsigned> sampleRate;
    std::atomic<unsigned> period;
    std::atomic<unsigned> rateAtStop{0};  // the new rate that stopped a recording
    std::atomic<long> xruns{0};
    std::atomic<bool> serverGone{false};
    // Why the server went away, as it said; complete once serverGone is set.
    char shutdownReason[256] = {};
};

// The callbacks of a live run, each with the session as its argument.
JackCallbacks liveCallbacks(LiveSession& session);

// The process callback alone: the engine on the ports' buffers.
int processPeriod(jack_nframes_t frames, void* session);

}  // namespace host::live
