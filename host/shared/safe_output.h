// Output through a temporary file beside OUT, renamed over it only when complete.
#pragma once

#include <string>
#include <vector>

namespace host {

// The OUTs that a commit replaced in this run, in order.
const std::vector<std::string>& committedOutputPaths();
// "; A and B written" for them, or "" when there are none.
std::string writtenNote();

// A temporary file in OUT's folder, `.<OUT name>.murmelix-<pid>-XXXXXX` (OUT's
// name shortened and hashed where that would be too long for the folder).
// Removed on destruction unless commit() renamed it over OUT; an existing OUT
// stays untouched until then. A process that dies without cleaning up (SIGKILL,
// a crash) leaves it behind; the next PendingOutput for the same OUT removes
// such leftovers once their process is gone.
// kListed: a commit adds OUT to committedOutputPaths(), which only the main
// thread may touch; a batch's workers report their outputs themselves.
enum class WrittenNote { kListed, kUnlisted };

class PendingOutput {
public:
    explicit PendingOutput(const std::string& outputPath, WrittenNote note = WrittenNote::kListed);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    int fd() const { return fd_; }

    // Gives the file OUT's permission bits (an existing OUT's, else those a
    // new file gets), flushes it to disk, closes it and renames it over OUT,
    // unless a signal was noted by then.
    void commit();
    // The same for a file that is complete however the program ends, such as
    // a recording that a signal stopped.
    void commitEvenIfInterrupted();

private:
    void commitChecked(bool evenIfInterrupted);

    std::string outputPath_;
    WrittenNote note_;
    std::string tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace host
