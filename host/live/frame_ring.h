// A single-producer, single-consumer ring of stereo frames: the audio thread
// writes, a writer thread reads, and neither ever waits for the other.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace host::live {

class FrameRing {
public:
    static_assert(std::atomic<size_t>::is_always_lock_free);

    // Room for at least `minFrames` frames; the memory is allocated and
    // touched here, so the audio thread never faults a page in.
    explicit FrameRing(size_t minFrames) {
        size_t frames = 1;
        while (frames < minFrames) frames *= 2;
        mask_ = frames - 1;
        samples_.assign(2 * frames, 0.0f);
    }

    size_t capacityFrames() const { return mask_ + 1; }

    // Producer: frames that fit now.
    size_t writableFrames() const {
        return capacityFrames() -
               (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
    }

    // Producer, real-time safe: appends interleaved frames; the caller has
    // checked writableFrames().
    void push(const float* interleaved, size_t frames) {
        const size_t start = written_.load(std::memory_order_relaxed);
        copyAround(start, frames, [&](size_t ringAt, size_t from, size_t count) {
            std::copy(interleaved + 2 * from, interleaved + 2 * (from + count),
                      samples_.begin() + static_cast<std::ptrdiff_t>(2 * ringAt));
        });
        written_.store(start + frames, std::memory_order_release);
    }

    // Consumer: takes up to `maxFrames` frames into `interleaved`; returns how many.
    size_t pop(float* interleaved, size_t maxFrames) {
        const size_t start = read_.load(std::memory_order_relaxed);
        const size_t frames = std::min(maxFrames, written_.load(std::memory_order_acquire) - start);
        copyAround(start, frames, [&](size_t ringAt, size_t to, size_t count) {
            const auto first = samples_.begin() + static_cast<std::ptrdiff_t>(2 * ringAt);
            std::copy(first, first + static_cast<std::ptrdiff_t>(2 * count), interleaved + 2 * to);
        });
        read_.store(start + frames, std::memory_order_release);
        return frames;
    }

private:
    // Calls copy(ringFrame, bufferFrame, count) for the one or two stretches
    // that `frames` frames from position `start` occupy in the ring.
    template <typename Copy>
    void copyAround(size_t start, size_t frames, Copy copy) const {
        const size_t at = start & mask_;
        const size_t first = std::min(frames, capacityFrames() - at);
        copy(at, 0, first);
        if (frames > first) copy(0, first, frames - first);
    }

    std::vector<float> samples_;
    size_t mask_ = 0;
    // Positions count frames since the start and wrap with size_t; their
    // difference is the fill level.
    std::atomic<size_t> written_{0};
    std::atomic<size_t> read_{0};
};

}  // namespace host::live
