// Output through a temporary file beside OUT, renamed over it only when complete.
#include "host/shared/safe_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/shared/host_error.h"
#include "host/shared/interruption.h"

namespace host {

namespace {

std::vector<std::string> gCommittedOutputPaths;

constexpr char kTempMarker[] = ".murmelix-";
constexpr size_t kRandomChars = 6;  // mkstemp's XXXXXX
constexpr size_t kMaxPidDigits = 10;
constexpr size_t kHashChars = 8;

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// FNV-1a: the same text gives the same hash in every run and build.
uint32_t hashOf(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (unsigned char byte : text) hash = (hash ^ byte) * 16777619u;
    return hash;
}

// What every temporary name for OUT starts with: `.` and OUT's name, or,
// where the whole name could exceed the folder's limit, a prefix of OUT's
// name and a hash of all of it. It depends only on OUT's name and the folder,
// so every run finds the leftovers of every other run for the same OUT.
std::string tempStemFor(const std::string& folder, const std::string& name) {
    long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    const size_t tail = std::strlen(kTempMarker) + kMaxPidDigits + 1 + kRandomChars;
    if (1 + name.size() + tail <= static_cast<size_t>(nameMax)) return "." + name;
    const size_t budget = static_cast<size_t>(nameMax) - std::min<size_t>(nameMax, tail);
    size_t prefix = budget > 2 + kHashChars ? budget - 2 - kHashChars : 0;
    prefix = std::min(prefix, name.size());
    // Not in the middle of a UTF-8 character, so the name still shows as text.
    while (prefix > 0 && (static_cast<unsigned char>(name[prefix]) & 0xC0) == 0x80) --prefix;
    char hash[kHashChars + 1];
    std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(hashOf(name)));
    return "." + name.substr(0, prefix) + "~" + hash;
}

// The owning process of `entry` when it is a temporary name of this stem, or 0.
pid_t leftoverOwner(const std::string& entry, const std::string& stem) {
    const std::string start = stem + kTempMarker;
    if (entry.compare(0, start.size(), start) != 0) return 0;
    size_t at = start.size();
    long long pid = 0;
    size_t digits = 0;
    while (at < entry.size() && entry[at] >= '0' && entry[at] <= '9' && digits < kMaxPidDigits) {
        pid = pid * 10 + (entry[at++] - '0');
        ++digits;
    }
    if (digits == 0 || at >= entry.size() || entry[at] != '-') return 0;
    if (entry.size() - at - 1 != kRandomChars) return 0;
    if (pid <= 0 || pid > INT_MAX) return 0;
    return static_cast<pid_t>(pid);
}

// A run holds a lock on its temporary file while writing it, so a leftover is
// removed only when its process is gone and nobody holds the lock: the process
// id alone could belong to another host or pid namespace sharing the folder.
void removeDeadLeftovers(const std::string& folder, const std::string& stem) {
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr) return;
    while (const struct dirent* entry = readdir(entries)) {
        const pid_t owner = leftoverOwner(entry->d_name, stem);
        if (owner == 0 || owner == getpid()) continue;
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + "/" + entry->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat status;
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(fd);
    }
    closedir(entries);
}

// An existing OUT keeps its permission bits; a new one gets what the umask
// leaves of 0666, as from any other program.
mode_t outputMode(const std::string& outputPath) {
    struct stat existing;
    if (stat(outputPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 0777;
    // umask can only be read by setting it; a batch's workers take turns.
    static std::mutex readingUmask;
    const std::lock_guard<std::mutex> reading(readingUmask);
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

const std::vector<std::string>& committedOutputPaths() { return gCommittedOutputPaths; }

std::string writtenNote() {
    std::string written;
    for (const std::string& path : gCommittedOutputPaths)
        written += (written.empty() ? "" : " and ") + path;
    return written.empty() ? "" : "; " + written + " written";
}

PendingOutput::PendingOutput(const std::string& outputPath, WrittenNote note)
    : outputPath_(outputPath), note_(note) {
    const std::string folder = folderOf(outputPath);
    const std::string stem = tempStemFor(folder, baseNameOf(outputPath));
    removeDeadLeftovers(folder, stem);
    std::string pattern =
        folder + "/" + stem + kTempMarker + std::to_string(getpid()) + "-" + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw failure(outputPath + ": cannot create a file in " + folder + ": " +
                      std::strerror(errno));
    tempPath_ = name.data();
    // Where the folder offers no locks, the process id alone guards the file.
    flock(fd_, LOCK_EX | LOCK_NB);
}

PendingOutput::~PendingOutput() {
    if (committed_) return;
    if (fd_ >= 0) close(fd_);
    unlink(tempPath_.c_str());
}

void PendingOutput::commit() { commitChecked(false); }

void PendingOutput::commitEvenIfInterrupted() { commitChecked(true); }

void PendingOutput::commitChecked(bool evenIfInterrupted) {
    // Until now the file was private (mkstemp), as an incomplete file should be.
    // A folder that keeps no permission bits refuses this; OUT is still wanted.
    fchmod(fd_, outputMode(outputPath_));
    if (fsync(fd_) != 0) throw failure(outputPath_ + ": cannot write: " + std::strerror(errno));
    int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) throw failure(outputPath_ + ": cannot write: " + std::strerror(errno));
    // The last moment at which an interruption leaves OUT as it was; fsync can
    // take seconds.
    if (!evenIfInterrupted) stopIfInterrupted(outputPath_);
    if (rename(tempPath_.c_str(), outputPath_.c_str()) != 0)
        throw failure(outputPath_ + ": cannot replace: " + std::strerror(errno));
    committed_ = true;
    if (note_ == WrittenNote::kListed) gCommittedOutputPaths.push_back(outputPath_);
}

}  // namespace host
