// A libsndfile virtual device on a file descriptor that remembers the first write that failed.
#include "host/shared/fd_device.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

FdDevice& deviceOf(void* user) { return *static_cast<FdDevice*>(user); }

sf_count_t fileLength(void* user) {
    struct stat status;
    if (fstat(deviceOf(user).fd, &status) != 0) return -1;
    return status.st_size;
}

sf_count_t seekTo(sf_count_t offset, int whence, void* user) {
    FdDevice& device = deviceOf(user);
    long long base = 0;
    if (whence == SEEK_CUR) base = device.position;
    if (whence == SEEK_END) base = fileLength(user);
    if (base < 0 || base + offset < 0) return -1;
    device.position = base + offset;
    return device.position;
}

sf_count_t readAt(void* data, sf_count_t bytes, void* user) {
    FdDevice& device = deviceOf(user);
    sf_count_t done = 0;
    while (done < bytes) {
        ssize_t count = pread(device.fd, static_cast<char*>(data) + done,
                              static_cast<size_t>(bytes - done), device.position + done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        done += count;
    }
    device.position += done;
    return done;
}

// libsndfile is told that every write succeeded: the device keeps the
// failure and the host checks it after every call, while libsndfile's own
// failure paths leak (Vorbis at open) or print to standard output. After
// a failure nothing more reaches the file, so no later header rewrite can
// describe the bytes that did arrive as complete.
sf_count_t writeAt(const void* data, sf_count_t bytes, void* user) {
    FdDevice& device = deviceOf(user);
    if (!hasWriteFailed(device) && device.byteLimit > 0 &&
        device.position + bytes > device.byteLimit)
        device.limitReached = true;
    sf_count_t done = 0;
    while (!hasWriteFailed(device) && done < bytes) {
        ssize_t count = pwrite(device.fd, static_cast<const char*>(data) + done,
                               static_cast<size_t>(bytes - done), device.position + done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) device.writeErrno = errno;
        if (count == 0) device.shortWrite = true;
        if (count > 0) done += count;
    }
    if (device.position + done > device.writtenEnd) device.writtenEnd = device.position + done;
    device.position += bytes;
    return bytes;
}

sf_count_t tellPosition(void* user) { return deviceOf(user).position; }

}  // namespace

SF_VIRTUAL_IO fdDeviceCallbacks() {
    SF_VIRTUAL_IO callbacks{};
    callbacks.get_filelen = fileLength;
    callbacks.seek = seekTo;
    callbacks.read = readAt;
    callbacks.write = writeAt;
    callbacks.tell = tellPosition;
    return callbacks;
}

bool hasWriteFailed(const FdDevice& device) {
    return device.writeErrno != 0 || device.shortWrite || device.limitReached;
}

std::string describeWriteFailure(const FdDevice& device) {
    if (device.writeErrno != 0) return std::strerror(device.writeErrno);
    if (device.shortWrite) return "the file system took only part of a write";
    if (device.limitReached) return "the output reached the largest size its format can describe";
    return "";
}

}  // namespace host
