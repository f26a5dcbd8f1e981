// A batch's files: where each input goes under -o DIR, checked before anything starts.
#include "host/batch/batch_plan.h"

#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <mutex>

#include "host/shared/file_run.h"
#include "host/shared/host_error.h"
#include "host/shared/output_format.h"
#include "host/shared/sndfile_lock.h"

namespace host {

namespace {

std::string baseNameOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string withExtension(const std::string& name, const std::string& extension) {
    if (extension.empty()) return name;
    const size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return stem + "." + extension;
}

void makeOutputFolder(const std::string& folder) {
    struct stat status;
    if (stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) throw usageError(folder + ": is not a folder (-o DIR)");
        return;
    }
    // mkdir would take the link's name for a folder that exists.
    if (lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char target[4096];
        const ssize_t length = readlink(folder.c_str(), target, sizeof target - 1);
        target[length > 0 ? length : 0] = '\0';
        throw usageError(folder + ": is a symbolic link to " + target +
                         ", which does not exist (-o DIR)");
    }
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        throw failure(folder + ": cannot make the folder: " + std::strerror(errno));
}

// Why a batch cannot take `input`, or "" for a regular file (or none: the
// worker that takes it says why it cannot read it).
std::string notARegularFile(const std::string& input) {
    struct stat status;
    if (stat(input.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return "";
    std::string kind = "is not a regular file";
    if (S_ISFIFO(status.st_mode))
        kind = input.rfind("/dev/", 0) == 0 || input.rfind("/proc/", 0) == 0
                   ? "is a pipe (standard input or a process substitution)"
                   : "is a named pipe (FIFO)";
    else if (S_ISCHR(status.st_mode))
        kind = "is a character device";
    else if (S_ISDIR(status.st_mode))
        kind = "is a folder";
    else if (S_ISSOCK(status.st_mode))
        kind = "is a socket";
    return input + ": " + kind +
           "; a batch reads each input twice (its header first, then all of it), and this one "
           "can be read once: process it on its own (murmelix process IN OUT), or copy it to a "
           "file first";
}

// Whether DIR's names ignore case: a probe file made under one name is
// found under the same name in the other case. Where no probe can be made,
// the stricter answer.
bool namesIgnoreCase(const std::string& folder) {
    const std::string probe = folder + "/.murmelix-case-probe-" + std::to_string(getpid());
    const int fd = open((probe + "-A").c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    close(fd);
    // Only the name in capitals was made, so the other is it. (A FUSE folder
    // may give the same file a new inode number under each name.)
    struct stat other {};
    const bool found = stat((probe + "-a").c_str(), &other) == 0;
    unlink((probe + "-A").c_str());
    return found;
}

// A name with each character in lower case, as a case-insensitive folder
// compares names: UTF-8 as characters (Ä as ä), other bytes as they are.
std::string caseFolded(const std::string& name) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string folded;
    const locale_t previous = utf8 != static_cast<locale_t>(0) ? uselocale(utf8) : nullptr;
    std::mbstate_t state{};
    for (size_t at = 0; at < name.size();) {
        wchar_t c = 0;
        const size_t length = previous != nullptr
                                  ? std::mbrtowc(&c, name.data() + at, name.size() - at, &state)
                                  : static_cast<size_t>(-1);
        if (length == 0 || length > name.size() - at) {
            state = std::mbstate_t{};
            folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(name[at]))));
            ++at;
            continue;
        }
        const wint_t lower = std::towlower(static_cast<wint_t>(c));
        folded.append(reinterpret_cast<const char*>(&lower), sizeof lower);
        at += length;
    }
    if (previous != nullptr) uselocale(previous);
    return folded;
}

// A usage error for the first output name that two inputs share, compared
// as `key` makes names comparable.
template <typename Key>
void refuseSharedOutputs(const std::vector<BatchFile>& files, Key key, const char* how) {
    std::map<std::string, std::vector<const BatchFile*>> byOutput;
    for (const BatchFile& file : files) byOutput[key(file.outputPath)].push_back(&file);
    for (const BatchFile& file : files) {
        const auto& sharing = byOutput[key(file.outputPath)];
        if (sharing.size() < 2) continue;
        std::string named = sharing[0]->inputPath;
        for (size_t i = 1; i < sharing.size(); ++i)
            named += (i + 1 == sharing.size() ? " and " : ", ") + sharing[i]->inputPath;
        throw usageError(file.outputPath + ": would be the output of " + named + how +
                         "; nothing was processed (rename the inputs or run them as separate "
                         "batches)");
    }
}

// The header of each input that is to be processed: its length for the
// plan, and the usage errors the one-file form gives for its output's
// format. An input that does not open is left to its worker.
void readHeaders(std::vector<BatchFile>& files, bool floatOutput) {
    for (BatchFile& file : files) {
        if (file.skipped) continue;
        SF_INFO info{};
        SNDFILE* opened = nullptr;
        {
            const std::lock_guard<std::mutex> opening(sndfileOpenLock());
            opened = sf_open(file.inputPath.c_str(), SFM_READ, &info);
        }
        if (opened == nullptr) continue;
        sf_close(opened);
        if (info.samplerate <= 0) continue;
        if (info.frames > 0 && info.frames != SF_COUNT_MAX)
            file.seconds = static_cast<double>(info.frames) / info.samplerate;
        checkOutputFormat(file.outputPath, info, floatOutput);
    }
}

}  // namespace

std::vector<BatchFile> planBatch(const Arguments& arguments) {
    const std::string& folder = arguments.outputFolder;
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (const std::string& input : arguments.inputPaths) {
        const std::string refusal = notARegularFile(input);
        if (!refusal.empty()) throw usageError(refusal);
    }
    std::vector<BatchFile> files;
    for (const std::string& input : arguments.inputPaths) {
        BatchFile file;
        file.inputPath = input;
        file.outputPath = prefix + withExtension(baseNameOf(input), arguments.outputExtension);
        files.push_back(file);
    }
    refuseSharedOutputs(files, [](const std::string& path) { return path; }, "");
    long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    for (BatchFile& file : files) {
        majorFormatForPath(file.outputPath);
        const std::string name = baseNameOf(file.outputPath);
        if (name.size() > static_cast<size_t>(nameMax))
            throw usageError(file.outputPath + ": the output name is " +
                             std::to_string(name.size()) + " bytes, more than the " +
                             std::to_string(nameMax) + " a name in " + folder +
                             " may have; nothing was processed (rename the input)");
        checkOutputTarget(file.inputPath, file.outputPath);
        struct stat status;
        file.skipped = arguments.skipExisting && stat(file.outputPath.c_str(), &status) == 0;
    }
    readHeaders(files, arguments.floatOutput);
    makeOutputFolder(folder);
    if (namesIgnoreCase(folder))
        refuseSharedOutputs(files, caseFolded, " in a folder whose names ignore case");
    return files;
}

}  // namespace host
