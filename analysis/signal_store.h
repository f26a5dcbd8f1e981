// A 10 kHz mono signal of any length in bounded memory: the first minutes in
// memory, all of it in an unnamed temporary file beyond them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace murmelix::analysis {

// What the measure reads: appended to once, from start to end, then read in
// pieces as often as the measure needs. Up to kMemorySamples (3.5 minutes)
// the samples stay in memory; past them they go to a file in $TMPDIR (else
// /var/tmp, else /tmp) that has no name and goes when the store does. A
// store made by view() reads a caller's samples in place.
class SignalStore {
public:
    static constexpr size_t kMemorySamples = size_t{1} << 21;
    // A week at 10 kHz: past it the temporary file would take 24 GB, and
    // the measure hours.
    static constexpr long long kLongestSamples = 7LL * 24 * 3600 * 10000;

    SignalStore() = default;
    // The samples at `data`, which must outlive the store; not appended to.
    static SignalStore view(const float* data, long long length);
    static SignalStore view(const std::vector<float>& samples);
    // A view of the samples, or of a copy in `finite` with each non-finite
    // sample as 0 (and counted) where they hold any.
    static SignalStore finiteView(const std::vector<float>& samples, std::vector<float>& finite);
    ~SignalStore();
    SignalStore(SignalStore&& other) noexcept;
    SignalStore& operator=(SignalStore&& other) noexcept;
    SignalStore(const SignalStore&) = delete;
    SignalStore& operator=(const SignalStore&) = delete;

    // AnalysisError when the temporary file cannot take them (no room, a
    // file-size limit, no writable folder), or past kLongestSamples.
    void append(const float* samples, size_t count);
    long long length() const { return length_; }

    // Samples [start, start + count) into out; positions outside the signal read as 0.
    void read(long long start, size_t count, float* out) const;
    // The whole signal, for tests and short signals.
    std::vector<float> samples() const;

    // How many input samples were not finite and went in as 0, so that a
    // report can say so; the downsampler counts them.
    long long nonFiniteSamples = 0;

private:
    void spill();
    void flush() const;

    const float* view_ = nullptr;
    std::vector<float> memory_;  // everything, until the first spill
    mutable std::vector<float> pending_;  // appended past the file's end, not yet written
    int file_ = -1;
    mutable long long fileSamples_ = 0;
    long long length_ = 0;
};

}  // namespace murmelix::analysis
