// A libsndfile virtual device on a file descriptor that remembers the first write that failed.
#pragma once

#include <sndfile.h>
#include <string>

namespace host {

// libsndfile ignores a failed write inside sf_close (the last encoded
// frames, the header rewrite), so the device keeps the failure itself, and
// whoever writes through it asks hasWriteFailed() after every call.
// Reads and writes go through pread/pwrite at `position`, so the
// descriptor's own offset never matters.
struct FdDevice {
    int fd = -1;
    long long position = 0;
    long long writtenEnd = 0;  // end of the bytes written successfully
    long long byteLimit = 0;   // a write that would end past it is refused; 0: none
    int writeErrno = 0;        // of the first failed write
    bool shortWrite = false;   // a write took fewer bytes and gave no errno
    bool limitReached = false;
};

// The callbacks for sf_open_virtual; user data is an FdDevice.
SF_VIRTUAL_IO fdDeviceCallbacks();

bool hasWriteFailed(const FdDevice& device);

// The cause of the first failed write, as the user should read it:
// "No space left on device", "File too large", ...
std::string describeWriteFailure(const FdDevice& device);

}  // namespace host
