// Opening an audio file to read, with the checks every command that reads one makes.
#include "host/shared/input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "host/shared/host_error.h"
#include "host/shared/sndfile_lock.h"

namespace host {

namespace {

// libsndfile shortens a data chunk that runs past the end of the file and
// only logs it ("data : 4000 (should be 1956)"); the log is the one place
// where a truncated WAV or AIFF shows. A size of 0xFFFFFFFF is the
// placeholder of a streamed file, not a truncation.
std::string findTruncationInLog(SNDFILE* file) {
    std::vector<char> log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()) - 1);
    std::istringstream lines(std::string(log.data()));
    std::string line;
    while (std::getline(lines, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (line.compare(0, 4, "data") != 0 && line.compare(0, 4, "SSND") != 0) continue;
        if (line.find("(should be") == std::string::npos) continue;
        if (line.find("4294967295") != std::string::npos) continue;
        return line;
    }
    return "";
}

}  // namespace

std::string libsndfileMessage(SNDFILE* file) { return sf_strerror(file); }

bool statInput(const std::string& path, struct stat& status) {
    return path == "-" ? fstat(STDIN_FILENO, &status) == 0 : stat(path.c_str(), &status) == 0;
}

bool inputHasCheckableLength(const std::string& path) {
    struct stat status;
    return statInput(path, status) && S_ISREG(status.st_mode);
}

SndfileHandle openInput(const std::string& path, SF_INFO& info) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
        throw failure(path + ": cannot read: the file is empty");
    info = SF_INFO{};
    SndfileHandle file;
    {
        const std::lock_guard<std::mutex> opening(sndfileOpenLock());
        file.reset(sf_open(path.c_str(), SFM_READ, &info));
        if (!file) throw failure(path + ": cannot read: " + libsndfileMessage(nullptr));
    }
    if (info.channels < 1 || info.channels > 2)
        throw failure(path + ": has " + std::to_string(info.channels) +
                      " channels; murmelix processes mono or stereo files only");
    if (inputHasCheckableLength(path)) {
        const std::string truncation = findTruncationInLog(file.get());
        if (!truncation.empty())
            throw failure(path + ": the file is truncated (" + truncation + ")");
    }
    return file;
}

}  // namespace host
