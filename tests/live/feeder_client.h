// The test's signal source: a JACK client whose two output ports play a fixed, looping signal.
#pragma once

#include <jack/jack.h>
#include <atomic>
#include <string>

#include "tests/common/test_signals.h"
#include "tests/live/test_client.h"

namespace livetest {

// The length of the fed signal's loop: 2.7 s at 48 kHz.
inline constexpr long kFeedFrames = 1L << 17;

// The fed signal, one loop. Left: tones and noise in bursts. Right: a ramp whose every sample
// names its frame of the loop, (frame + 1) / 2^18 (exact in single precision, never zero), so
// a recording shows where in the signal it starts and that no frame went missing.
const murmelix_test::PlanarStereo& feedSignal();

// The frame of the loop that a right-side sample of the fed signal marks, or -1.
long feedFrameOf(float rightSample);

class FeederClient {
public:
    // Registers out_left and out_right and starts playing from the loop's first frame.
    explicit FeederClient(const std::string& serverName, const std::string& role = "feeder");
    ~FeederClient();
    FeederClient(const FeederClient&) = delete;
    FeederClient& operator=(const FeederClient&) = delete;

    const TestClient& client() const { return client_; }
    std::string leftPort() const { return client_.name() + ":out_left"; }
    std::string rightPort() const { return client_.name() + ":out_right"; }
    long long framesPlayed() const { return played_.load(std::memory_order_acquire); }
    // Waits until `seconds` more of the signal have been played (bounded: a stalled server
    // fails the caller's checks instead of hanging the test).
    void playFor(double seconds) const;

private:
    // Real-time safe: copies from the precomputed loop.
    static int process(jack_nframes_t frames, void* self);

    TestClient client_;
    const murmelix_test::PlanarStereo& signal_;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    long position_ = 0;  // the process thread's
    std::atomic<long long> played_{0};
};

}  // namespace livetest
