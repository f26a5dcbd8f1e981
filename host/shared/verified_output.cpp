// The output file: every write and the close checked, and the result read back before it may be
// committed.
#include "host/shared/verified_output.h"

#include <sys/stat.h>
#include <mutex>

#include "host/shared/host_error.h"
#include "host/shared/sndfile_lock.h"

namespace host {

namespace {

constexpr int kOutputChannels = 2;

bool sameContainer(int written, int readBack, bool downgradeToWav) {
    const int major = readBack & SF_FORMAT_TYPEMASK;
    if (major == (written & SF_FORMAT_TYPEMASK)) return true;
    // Downgraded, the file is a WAV with an extensible format chunk.
    return downgradeToWav && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX);
}

// sf_error_number prints to standard output when it does not know the
// number, and Vorbis sets -1.
std::string libsndfileMessage(int error) {
    if (error < 0) return "libsndfile error " + std::to_string(error);
    return sf_error_number(error);
}

}  // namespace

VerifiedOutput::VerifiedOutput(int fd, const std::string& outputPath, const OutputFormat& format,
                               int sampleRateHz)
    : outputPath_(outputPath),
      format_(format),
      sampleRateHz_(sampleRateHz),
      callbacks_(fdDeviceCallbacks()) {
    device_.fd = fd;
    device_.byteLimit = format.byteLimit;
    SF_INFO info{};
    info.samplerate = sampleRateHz;
    info.channels = kOutputChannels;
    info.format = format.format;
    {
        const std::lock_guard<std::mutex> opening(sndfileOpenLock());
        file_ = sf_open_virtual(&callbacks_, SFM_WRITE, &info, &device_);
        if (file_ == nullptr) failWrite(sf_error(nullptr));
    }
    if (hasWriteFailed(device_)) {
        sf_close(file_);
        file_ = nullptr;
        failWrite(SF_ERR_NO_ERROR);
    }
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The PEAK chunk of float files carries the time of writing; without it
    // the same input and parameters give the same file, byte for byte.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (format.downgradeToWav) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
}

VerifiedOutput::~VerifiedOutput() {
    if (file_ != nullptr) sf_close(file_);
}

void VerifiedOutput::failWrite(int libsndfileError) const {
    if (device_.limitReached) throw failure(tooLargeForContainer(outputPath_, format_, 0));
    const std::string cause = hasWriteFailed(device_) ? describeWriteFailure(device_)
                                                      : libsndfileMessage(libsndfileError);
    throw failure(outputPath_ + ": cannot write: " + cause);
}

void VerifiedOutput::write(const float* samples, long long frames) {
    // Encoders buffer, so a failed write can surface a call later than the
    // frames it held; the device tells at once.
    const sf_count_t taken = sf_writef_float(file_, samples, frames);
    if (taken != frames || hasWriteFailed(device_)) failWrite(sf_error(file_));
    framesWritten_ += frames;
}

void VerifiedOutput::finish() {
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0 || hasWriteFailed(device_)) failWrite(closed);
    checkReadBack();
}

void VerifiedOutput::checkReadBack() const {
    struct stat status;
    if (fstat(device_.fd, &status) != 0 || status.st_size != device_.writtenEnd)
        throw failure(outputPath_ + ": cannot write: the file on disk is shorter than written");

    FdDevice reader;
    reader.fd = device_.fd;
    SF_VIRTUAL_IO callbacks = fdDeviceCallbacks();
    SF_INFO info{};
    SNDFILE* file = nullptr;
    {
        const std::lock_guard<std::mutex> opening(sndfileOpenLock());
        file = sf_open_virtual(&callbacks, SFM_READ, &info, &reader);
        if (file == nullptr)
            throw failure(outputPath_ + ": cannot write: the written file does not read back: " +
                          libsndfileMessage(sf_error(nullptr)));
    }
    sf_close(file);
    std::string mismatch;
    if (!sameContainer(format_.format, info.format, format_.downgradeToWav) ||
        (info.format & SF_FORMAT_SUBMASK) != (format_.format & SF_FORMAT_SUBMASK))
        mismatch = "another format";
    else if (info.channels != kOutputChannels)
        mismatch = std::to_string(info.channels) + " channels";
    else if (info.samplerate != sampleRateHz_)
        mismatch = "a rate of " + std::to_string(info.samplerate) + " Hz";
    else if (info.frames != framesWritten_)
        mismatch =
            std::to_string(info.frames) + " of " + std::to_string(framesWritten_) + " frames";
    if (!mismatch.empty())
        throw failure(outputPath_ + ": cannot write: the written file reads back with " + mismatch);
}

}  // namespace host
