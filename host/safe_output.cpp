// Output through a temporary file beside OUT, renamed over it only when complete.
#include "host/safe_output.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host_error.h"

namespace host {

namespace {

volatile std::sig_atomic_t gInterruptSignal = 0;

void noteInterrupt(int signalNumber) { gInterruptSignal = signalNumber; }

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void installInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file-size limit would otherwise kill the program mid-write and leave
    // the temporary file; ignored, the write fails and is cleaned up.
    signal(SIGXFSZ, SIG_IGN);
}

int interruptSignal() { return gInterruptSignal; }

void reraiseInterruptSignal() {
    int signalNumber = gInterruptSignal;
    if (signalNumber == 0) return;
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

PendingOutput::PendingOutput(const std::string& outputPath) : outputPath_(outputPath) {
    const std::string folder = folderOf(outputPath);
    std::string pattern = folder + "/." + baseNameOf(outputPath) + ".murmelix-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0)
        throw failure(outputPath + ": cannot create a file in " + folder + ": " +
                      std::strerror(errno));
    tempPath_ = name.data();
    // mkstemp makes the file private; the result should get the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

PendingOutput::~PendingOutput() {
    if (committed_) return;
    if (fd_ >= 0) close(fd_);
    unlink(tempPath_.c_str());
}

void PendingOutput::commit() {
    if (fsync(fd_) != 0) throw failure(outputPath_ + ": cannot write: " + std::strerror(errno));
    int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) throw failure(outputPath_ + ": cannot write: " + std::strerror(errno));
    if (rename(tempPath_.c_str(), outputPath_.c_str()) != 0)
        throw failure(outputPath_ + ": cannot replace: " + std::strerror(errno));
    committed_ = true;
}

}  // namespace host
