// What JACK's callbacks do in a live run.
#include "host/live/live_session.h"

namespace host::live {

namespace {

LiveSession& sessionOf(void* arg) { return *static_cast<LiveSession*>(arg); }

// Notification thread. The engine's buffers are resized while no period runs.
int onBufferSize(jack_nframes_t frames, void* arg) {
    LiveSession& session = sessionOf(arg);
    session.engine.pause();
    session.engine.setMaxPeriod(frames);
    session.engine.resume();
    session.period.store(frames);
    return 0;
}

// Notification thread. The module is initialised for the new rate while no
// period runs; a recording at the old rate ends there.
int onSampleRate(jack_nframes_t rate, void* arg) {
    LiveSession& session = sessionOf(arg);
    if (rate == session.sampleRate.load()) return 0;
    session.engine.pause();
    session.module.init(static_cast<double>(rate));
    if (session.recording) {
        session.rateAtStop.store(rate);
        session.engine.stop(EngineStop::kRateChanged);
    }
    session.sampleRate.store(rate);
    session.engine.resume();
    return 0;
}

int onXrun(void* arg) {
    sessionOf(arg).xruns.fetch_add(1);
    return 0;
}

// Called as a signal handler would be: it only copies and notes.
void onShutdown(jack_status_t, const char* reason, void* arg) {
    LiveSession& session = sessionOf(arg);
    size_t at = 0;
    for (; reason != nullptr && reason[at] != '\0' && at + 1 < sizeof session.shutdownReason; ++at)
        session.shutdownReason[at] = reason[at];
    session.shutdownReason[at] = '\0';
    session.serverGone.store(true, std::memory_order_release);
}

}  // namespace

int processPeriod(jack_nframes_t frames, void* arg) {
    LiveSession& session = sessionOf(arg);
    JackClient& client = session.client;
    const auto buffer = [&](LivePort which) {
        return static_cast<float*>(jack_port_get_buffer(client.port(which), frames));
    };
    session.engine.process(frames, buffer(kInLeft), buffer(kInRight), buffer(kOutLeft),
                           buffer(kOutRight));
    return 0;
}

JackCallbacks liveCallbacks(LiveSession& session) {
    JackCallbacks callbacks;
    callbacks.process = processPeriod;
    callbacks.bufferSize = onBufferSize;
    callbacks.sampleRate = onSampleRate;
    callbacks.xrun = onXrun;
    callbacks.shutdown = onShutdown;
    callbacks.arg = &session;
    return callbacks;
}

}  // namespace host::live
