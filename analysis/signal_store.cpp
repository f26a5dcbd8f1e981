// The signal in memory, then in an unnamed temporary file written and read with plain system calls.
#include "analysis/signal_store.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "analysis/analysis_error.h"

namespace murmelix::analysis {

namespace {

// Samples gathered before a write to the file.
constexpr size_t kWriteSamples = size_t{1} << 18;

std::string errorText(int error) { return std::strerror(error); }

// An open file in the first folder that takes one, that no name leads to.
int openUnnamedFile() {
    // Tried in this order until one yields a file. An unset or empty TMPDIR is left out, so
    // folders[0], which the error message names, is then /var/tmp.
    std::vector<std::string> folders;
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0')
        folders.emplace_back(tmpdir);
    folders.emplace_back("/var/tmp");
    folders.emplace_back("/tmp");
    int firstError = 0;
    for (const std::string& folder : folders) {
        int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // EISDIR is what a kernel that doesn't know O_TMPFILE answers, since it sees a folder
        // opened for writing. Other errors, such as a missing folder, go straight on to the next
        // folder.
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            // A file system without unnamed files: a named one, unlinked at once.
            std::string pattern = folder + "/murmelix-measure-XXXXXX";
            // mkostemp fills in the X's in place, so pattern then holds the real name that unlink
            // needs.
            fd = mkostemp(pattern.data(), O_CLOEXEC);
            // The open descriptor keeps the data alive after the name is gone; the space is freed
            // when it closes.
            if (fd >= 0) unlink(pattern.c_str());
        }
        if (fd >= 0) return fd;
        // Only the first failure is kept, because the message pairs it with folders[0].
        if (firstError == 0) firstError = errno;
    }
    throw AnalysisError("cannot make a temporary file for the 10 kHz signal in " + folders[0] +
                        ": " + errorText(firstError));
}

// A write past the file-size limit would end the program by SIGXFSZ; it is
// refused here instead.
void checkFileSizeLimit(long long endBytes) {
    struct rlimit limit {};
    // With no limit set, or none readable, nothing is refused here and pwrite reports any trouble
    // itself.
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    if (static_cast<unsigned long long>(endBytes) > limit.rlim_cur)
        throw AnalysisError("the 10 kHz signal needs a temporary file of " +
                            std::to_string(endBytes) + " bytes, past the file-size limit of " +
                            std::to_string(limit.rlim_cur) + " bytes");
}

void writeAt(int fd, const float* samples, size_t count, long long firstSample) {
    const char* bytes = reinterpret_cast<const char*>(samples);
    size_t left = count * sizeof(float);
    off_t at = static_cast<off_t>(firstSample) * static_cast<off_t>(sizeof(float));
    checkFileSizeLimit(static_cast<long long>(at) + static_cast<long long>(left));
    // pwrite may take fewer bytes than asked, so the rest is offered again from the new offset. A
    // signal that interrupts it before any byte is written just repeats the call.
    while (left > 0) {
        const ssize_t put = pwrite(fd, bytes, left, at);
        if (put < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno, so it is reported as a full disk.
        if (put <= 0)
            throw AnalysisError("cannot write the 10 kHz signal to its temporary file: " +
                                errorText(put < 0 ? errno : ENOSPC));
        bytes += put;
        left -= static_cast<size_t>(put);
        at += put;
    }
}

void readAt(int fd, float* samples, size_t count, long long firstSample) {
    char* bytes = reinterpret_cast<char*>(samples);
    size_t left = count * sizeof(float);
    off_t at = static_cast<off_t>(firstSample) * static_cast<off_t>(sizeof(float));
    while (left > 0) {
        const ssize_t got = pread(fd, bytes, left, at);
        if (got < 0 && errno == EINTR) continue;
        // 0 means the file ended before the samples asked for, which has no errno either.
        if (got <= 0)
            throw AnalysisError("cannot read the 10 kHz signal back from its temporary file: " +
                                (got < 0 ? errorText(errno) : std::string("it is shorter")));
        bytes += got;
        left -= static_cast<size_t>(got);
        at += got;
    }
}

}  // namespace

SignalStore SignalStore::view(const float* data, long long length) {
    SignalStore store;
    store.view_ = data;
    store.length_ = length;
    return store;
}

SignalStore SignalStore::view(const std::vector<float>& samples) {
    return view(samples.data(), static_cast<long long>(samples.size()));
}

// `finite` is touched only when a sample is NaN or infinite; the store then points into it, so it
// must outlive the store just as `samples` must otherwise.
SignalStore SignalStore::finiteView(const std::vector<float>& samples, std::vector<float>& finite) {
    long long nonFinite = 0;
    for (const float sample : samples) nonFinite += std::isfinite(sample) ? 0 : 1;
    if (nonFinite == 0) return view(samples);
    finite.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        finite[i] = std::isfinite(samples[i]) ? samples[i] : 0.0f;
    SignalStore store = view(finite);
    store.nonFiniteSamples = nonFinite;
    return store;
}

SignalStore::~SignalStore() {
    if (file_ >= 0) close(file_);
}

// The source is left with file_ at -1, so its destructor doesn't close the descriptor that this
// store now owns.
SignalStore::SignalStore(SignalStore&& other) noexcept
    : nonFiniteSamples(other.nonFiniteSamples),
      view_(std::exchange(other.view_, nullptr)),
      memory_(std::move(other.memory_)),
      pending_(std::move(other.pending_)),
      file_(std::exchange(other.file_, -1)),
      fileSamples_(std::exchange(other.fileSamples_, 0)),
      length_(std::exchange(other.length_, 0)) {}

SignalStore& SignalStore::operator=(SignalStore&& other) noexcept {
    if (this != &other) {
        // The file held so far would leak if its descriptor were overwritten. The self-assignment
        // test above keeps this from closing the very file being taken over.
        if (file_ >= 0) close(file_);
        nonFiniteSamples = other.nonFiniteSamples;
        view_ = std::exchange(other.view_, nullptr);
        memory_ = std::move(other.memory_);
        pending_ = std::move(other.pending_);
        file_ = std::exchange(other.file_, -1);
        fileSamples_ = std::exchange(other.fileSamples_, 0);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

void SignalStore::append(const float* samples, size_t count) {
    if (view_ != nullptr) throw AnalysisError("a view of samples cannot be appended to");
    // Tested before anything is stored, so a refused append leaves the signal as it was.
    if (length_ + static_cast<long long>(count) > kLongestSamples)
        throw AnalysisError("the audio is longer than the 168 hours the measure takes");
    // Happens at most once, as file_ stays open afterwards. With 2,000,000 samples held, appending
    // 100,000 would pass 2,097,152, so the 2,000,000 move to the file and the new ones go to
    // pending_.
    if (file_ < 0 && memory_.size() + count > kMemorySamples) spill();
    if (file_ < 0) {
        memory_.insert(memory_.end(), samples, samples + count);
    } else {
        pending_.insert(pending_.end(), samples, samples + count);
        if (pending_.size() >= kWriteSamples) flush();
    }
    length_ += static_cast<long long>(count);
}

void SignalStore::spill() {
    file_ = openUnnamedFile();
    writeAt(file_, memory_.data(), memory_.size(), 0);
    fileSamples_ = static_cast<long long>(memory_.size());
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<float>().swap(memory_);
    // pending_ holds fewer than 262,144 samples before an append, so appends of up to 131,072 fit
    // in these 393,216 without reallocating.
    pending_.reserve(kWriteSamples + kWriteSamples / 2);
}

void SignalStore::flush() const {
    if (pending_.empty()) return;
    writeAt(file_, pending_.data(), pending_.size(), fileSamples_);
    // Advanced only once the write has succeeded; if writeAt throws, the samples stay pending for
    // the same place in the file.
    fileSamples_ += static_cast<long long>(pending_.size());
    pending_.clear();
}

// The range may start below 0 or run past the end. With 100 samples, start -10 and count 120,
// first is 0 and last 100: out gets 10 zeros, the 100 samples and 10 zeros.
void SignalStore::read(long long start, size_t count, float* out) const {
    const long long end = start + static_cast<long long>(count);
    const long long first = std::max(start, 0LL);
    const long long last = std::min(end, length_);
    if (first >= last) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    std::fill(out, out + (first - start), 0.0f);
    std::fill(out + (last - start), out + count, 0.0f);
    float* into = out + (first - start);
    const size_t n = static_cast<size_t>(last - first);
    if (view_ != nullptr) {
        std::copy(view_ + first, view_ + last, into);
    } else if (file_ < 0) {
        std::copy(memory_.data() + first, memory_.data() + last, into);
    } else {
        // Samples still in pending_ are not in the file yet, so they must be written before
        // reading. This is why flush() is const and its members mutable: even a read can change
        // the store.
        flush();
        readAt(file_, into, n, first);
    }
}

std::vector<float> SignalStore::samples() const {
    std::vector<float> all(static_cast<size_t>(length_));
    read(0, all.size(), all.data());
    return all;
}

}  // namespace murmelix::analysis
