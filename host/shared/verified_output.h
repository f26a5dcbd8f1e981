// The output file: every write and the close checked, and the result read back before it may be
// committed.
#pragma once

#include <sndfile.h>
#include <string>

#include "host/shared/fd_device.h"
#include "host/shared/output_format.h"

namespace host {

// Stereo output through libsndfile onto a descriptor the caller owns (the
// temporary file). Every failure throws HostError naming the cause.
class VerifiedOutput {
public:
    VerifiedOutput(int fd, const std::string& outputPath, const OutputFormat& format,
                   int sampleRateHz);
    ~VerifiedOutput();
    VerifiedOutput(const VerifiedOutput&) = delete;
    VerifiedOutput& operator=(const VerifiedOutput&) = delete;

    void write(const float* samples, long long frames);

    // Closes the file and proves it holds what was written: no write failed,
    // also none inside sf_close; the file is as long as the bytes written;
    // and read back it has the format, channels, rate and frame count.
    void finish();

private:
    [[noreturn]] void failWrite(int libsndfileError) const;
    void checkReadBack() const;

    std::string outputPath_;
    OutputFormat format_;
    int sampleRateHz_;
    FdDevice device_;
    SF_VIRTUAL_IO callbacks_;
    SNDFILE* file_ = nullptr;
    long long framesWritten_ = 0;
};

}  // namespace host
