// The test's listener: a JACK client whose two input ports record what reaches them.
#pragma once

#include <jack/jack.h>
#include <atomic>
#include <string>
#include <vector>

#include "tests/live/test_client.h"

namespace livetest {

class CaptureClient {
public:
    // Registers in_left and in_right and records from its first period on, into room for
    // `capacityFrames` frames made beforehand; what comes after that is dropped.
    CaptureClient(const std::string& serverName, long capacityFrames,
                  const std::string& role = "capture");
    ~CaptureClient();
    CaptureClient(const CaptureClient&) = delete;
    CaptureClient& operator=(const CaptureClient&) = delete;

    const TestClient& client() const { return client_; }
    std::string leftPort() const { return client_.name() + ":in_left"; }
    std::string rightPort() const { return client_.name() + ":in_right"; }
    long framesRecorded() const { return recorded_.load(std::memory_order_acquire); }

    // Stops recording and returns what was recorded until then, interleaved stereo.
    std::vector<float> stop();

private:
    // Real-time safe: copies into the buffer made beforehand.
    static int process(jack_nframes_t frames, void* self);

    TestClient client_;
    std::vector<float> samples_;  // interleaved
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    bool active_ = false;
    std::atomic<long> recorded_{0};
};

}  // namespace livetest
