// A fixed-size single-producer, single-consumer queue of small records,
// between the control thread and the audio thread: no allocation, no lock,
// no waiting on either side.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace host::live {

template <typename T, size_t kCapacity>
class SpscQueue {
public:
    static_assert(kCapacity >= 2 && (kCapacity & (kCapacity - 1)) == 0,
                  "the capacity is a power of two");
    static_assert(std::atomic<size_t>::is_always_lock_free);

    // Producer. False when the queue is full; the record is not taken.
    bool push(const T& item) {
        const size_t at = tail_.load(std::memory_order_relaxed);
        if (at - head_.load(std::memory_order_acquire) == kCapacity) return false;
        items_[at & (kCapacity - 1)] = item;
        tail_.store(at + 1, std::memory_order_release);
        return true;
    }

    // Consumer. False when the queue is empty.
    bool pop(T& item) {
        const size_t at = head_.load(std::memory_order_relaxed);
        if (at == tail_.load(std::memory_order_acquire)) return false;
        item = items_[at & (kCapacity - 1)];
        head_.store(at + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, kCapacity> items_{};
    std::atomic<size_t> head_{0};
    std::atomic<size_t> tail_{0};
};

}  // namespace host::live
