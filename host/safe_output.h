// Output through a temporary file beside OUT, renamed over it only when complete.
#pragma once

#include <string>

namespace host {

// Installs the SIGINT/SIGTERM handlers that only note the signal; the
// processing loop polls interruptSignal() and unwinds, which removes the
// temporary file. Also turns an exceeded file-size limit into a write error.
void installInterruptHandlers();

// The signal that asked the program to stop, or 0.
int interruptSignal();

// After cleanup: ends the program by the noted signal, so that a calling
// shell sees it was interrupted.
void reraiseInterruptSignal();

// A temporary file in OUT's folder. Removed on destruction unless commit()
// renamed it over OUT; an existing OUT stays untouched until then.
class PendingOutput {
public:
    explicit PendingOutput(const std::string& outputPath);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    int fd() const { return fd_; }

    // Flushes the file to disk, closes it and renames it over OUT.
    void commit();

private:
    std::string outputPath_;
    std::string tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace host
