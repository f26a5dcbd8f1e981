// The test's signal source: a JACK client whose two output ports play a fixed, looping signal.
#include "tests/live/feeder_client.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/common/jack_server.h"

namespace livetest {

namespace {

// A power of two, so scaling a frame number changes only its exponent and loses no bits; the
// largest, 131072, gives 0.5.
constexpr float kRampStep = 1.0f / 262144.0f;  // 2^-18

murmelix_test::PlanarStereo makeFeedSignal() {
    const std::vector<float> bursts =
        murmelix_test::makeToneAndNoiseBursts(kFeedFrames, 1, murmelix_test::kServerRateHz);
    murmelix_test::PlanarStereo signal;
    signal.left = bursts;
    signal.right.resize(kFeedFrames);
    for (long frame = 0; frame < kFeedFrames; ++frame)
        signal.right[frame] = static_cast<float>(frame + 1) * kRampStep;
    return signal;
}

}  // namespace

// Built once, at the first call. The constructor makes a call before it activates the client, so
// the process thread never has to build the signal.
const murmelix_test::PlanarStereo& feedSignal() {
    static const murmelix_test::PlanarStereo signal = makeFeedSignal();
    return signal;
}

long feedFrameOf(float rightSample) {
    const float steps = rightSample / kRampStep;
    const long frame = static_cast<long>(steps) - 1;
    if (!(steps >= 1.0f && steps <= static_cast<float>(kFeedFrames))) return -1;
    // The exact comparison turns away values between two steps: 2.5 / 2^18 truncates to frame 1,
    // whose sample is 2 / 2^18, so the answer is -1.
    return feedSignal().right[frame] == rightSample ? frame : -1;
}

FeederClient::FeederClient(const std::string& serverName, const std::string& role)
    : client_(serverName, role), signal_(feedSignal()) {
    left_ = jack_port_register(client_.handle(), "out_left", JACK_DEFAULT_AUDIO_TYPE,
                               JackPortIsOutput, 0);
    right_ = jack_port_register(client_.handle(), "out_right", JACK_DEFAULT_AUDIO_TYPE,
                                JackPortIsOutput, 0);
    if (left_ == nullptr || right_ == nullptr)
        throw std::runtime_error("the feeder cannot register its ports");
    // Activation lets the server call process, so the ports and the callback must be in place
    // first.
    if (jack_set_process_callback(client_.handle(), process, this) != 0 ||
        jack_activate(client_.handle()) != 0)
        throw std::runtime_error("the feeder cannot start");
}

void FeederClient::playFor(double seconds) const {
    // Counts on from what has been played already: 1.5 s at 48 kHz waits for 72000 more frames,
    // with a deadline 21.5 s away.
    const long long until =
        framesPlayed() + static_cast<long long>(seconds * murmelix_test::kServerRateHz);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000) + 20000);
    while (framesPlayed() < until && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Ends the process calls while the members they use still exist.
FeederClient::~FeederClient() { client_.deactivate(); }

int FeederClient::process(jack_nframes_t frames, void* self) {
    FeederClient& feeder = *static_cast<FeederClient*>(self);
    auto* left = static_cast<float*>(jack_port_get_buffer(feeder.left_, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(feeder.right_, frames));
    for (jack_nframes_t frame = 0; frame < frames; ++frame) {
        left[frame] = feeder.signal_.left[feeder.position_];
        right[frame] = feeder.signal_.right[feeder.position_];
        // The wrap is checked at each frame, since a period can straddle the loop's end.
        if (++feeder.position_ == kFeedFrames) feeder.position_ = 0;
    }
    // Added once both buffers are filled, for framesPlayed to read from other threads.
    feeder.played_.fetch_add(frames, std::memory_order_release);
    return 0;
}

}  // namespace livetest
