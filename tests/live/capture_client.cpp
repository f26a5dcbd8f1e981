// The test's listener: a JACK client whose two input ports record what reaches them.
#include "tests/live/capture_client.h"

#include <stdexcept>

namespace livetest {

CaptureClient::CaptureClient(const std::string& serverName, long capacityFrames,
                             const std::string& role)
    : client_(serverName, role), samples_(static_cast<size_t>(2 * capacityFrames), 0.0f) {
    left_ = jack_port_register(client_.handle(), "in_left", JACK_DEFAULT_AUDIO_TYPE,
                               JackPortIsInput, 0);
    right_ = jack_port_register(client_.handle(), "in_right", JACK_DEFAULT_AUDIO_TYPE,
                                JackPortIsInput, 0);
    if (left_ == nullptr || right_ == nullptr)
        throw std::runtime_error("the capture client cannot register its ports");
    if (jack_set_process_callback(client_.handle(), process, this) != 0 ||
        jack_activate(client_.handle()) != 0)
        throw std::runtime_error("the capture client cannot start");
    active_ = true;
}

CaptureClient::~CaptureClient() {
    if (active_) client_.deactivate();
}

std::vector<float> CaptureClient::stop() {
    // What comes while the client is taken out of the graph is not what was sent to it: the
    // last period can be overwritten while it is read.
    const long frames = framesRecorded();
    if (active_) client_.deactivate();
    active_ = false;
    return std::vector<float>(samples_.begin(), samples_.begin() + 2 * frames);
}

int CaptureClient::process(jack_nframes_t frames, void* self) {
    CaptureClient& capture = *static_cast<CaptureClient*>(self);
    const auto* left = static_cast<const float*>(jack_port_get_buffer(capture.left_, frames));
    const auto* right = static_cast<const float*>(jack_port_get_buffer(capture.right_, frames));
    const long start = capture.recorded_.load(std::memory_order_relaxed);
    const long room = static_cast<long>(capture.samples_.size() / 2) - start;
    const long count = static_cast<long>(frames) < room ? static_cast<long>(frames) : room;
    float* out = capture.samples_.data() + 2 * start;
    for (long frame = 0; frame < count; ++frame) {
        out[2 * frame] = left[frame];
        out[2 * frame + 1] = right[frame];
    }
    capture.recorded_.store(start + count, std::memory_order_release);
    return 0;
}

}  // namespace livetest
