// Loading Murmelix.so with dlopen: the file itself, or a private copy of it.
#include "instance/module_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "instance/errors.h"

namespace murmelix::instance {

namespace {

std::string lastDlError() {
    const char* reason = dlerror();
    return reason ? reason : "unknown error";
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// How many loaded libraries in this process use a module file itself.
std::atomic<int> gFileLoads{0};

// Why a private copy of `source` cannot be made under the file-size limit
// (a write past it would end the program by SIGXFSZ), or "".
std::string fileSizeLimitRefusal(int source) {
    struct stat status {};
    struct rlimit limit {};
    if (fstat(source, &status) != 0 || getrlimit(RLIMIT_FSIZE, &limit) != 0 ||
        limit.rlim_cur == RLIM_INFINITY ||
        static_cast<unsigned long long>(status.st_size) <= limit.rlim_cur)
        return "";
    return "a file-size limit of " + std::to_string(limit.rlim_cur) +
           " bytes leaves no room for a private copy of its " + std::to_string(status.st_size) +
           " bytes";
}

// Copies `path` into a new anonymous memory file; returns its descriptor, or
// -1 with the reason in `refusal` when the file-size limit forbids the copy.
int copyIntoMemoryFile(const std::string& path, std::string& refusal) {
    const int source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) throw ModuleError(path + ": cannot open module: " + std::strerror(errno));
    refusal = fileSizeLimitRefusal(source);
    if (!refusal.empty()) {
        close(source);
        return -1;
    }
    const int copy = memfd_create("Murmelix.so", MFD_CLOEXEC);
    if (copy < 0) {
        const int error = errno;
        close(source);
        throw ModuleError(path +
                          ": no memory file for a further instance: " + std::strerror(error));
    }
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(source, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) break;
        if (got < 0 || !writeAll(copy, chunk, static_cast<size_t>(got))) {
            const int error = errno;
            close(source);
            close(copy);
            throw ModuleError(path + ": cannot copy module: " + std::strerror(error));
        }
    }
    close(source);
    return copy;
}

// dlopen of the file itself.
void* openFile(const std::string& path) {
    // A bare file name would make dlopen search the library path instead
    // of loading the file that was named.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw ModuleError(path + ": cannot load module: " + lastDlError());
    return handle;
}

}  // namespace

ModuleLibrary::ModuleLibrary(const std::string& path, ModuleCopy copy) : path_(path) {
    std::string refusal;
    if (copy == ModuleCopy::kPrivate) memoryFile_ = copyIntoMemoryFile(path, refusal);
    if (memoryFile_ >= 0) {
        // glibc knows a loaded library by its file: a fresh file is a fresh copy.
        const std::string fdPath = "/proc/self/fd/" + std::to_string(memoryFile_);
        handle_ = dlopen(fdPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const std::string reason = lastDlError();
            close(memoryFile_);
            throw ModuleError(path + ": cannot load a further copy of the module: " + reason);
        }
    } else if (copy == ModuleCopy::kPrivate) {
        // The file itself is a private copy as long as nobody else here uses it.
        int none = 0;
        if (!gFileLoads.compare_exchange_strong(none, 1))
            throw ModuleError(path + ": cannot load a further copy of the module: " + refusal +
                              ", and the file itself is in use");
        fileLoad_ = true;
        try {
            handle_ = openFile(path);
        } catch (...) {
            --gFileLoads;
            throw;
        }
        note_ = path + ": " + refusal + "; loaded the file itself, which no further instance " +
                "can then use";
    } else {
        handle_ = openFile(path);
        fileLoad_ = true;
        ++gFileLoads;
    }
    try {
        functions_ = lookUpModuleFunctions(
            path, [handle = handle_](const char* symbol) { return dlsym(handle, symbol); });
    } catch (...) {
        dlclose(handle_);
        if (memoryFile_ >= 0) close(memoryFile_);
        if (fileLoad_) --gFileLoads;
        throw;
    }
}

ModuleLibrary::ModuleLibrary(ModuleLibrary&& other) noexcept
    : path_(std::move(other.path_)),
      note_(std::move(other.note_)),
      handle_(std::exchange(other.handle_, nullptr)),
      memoryFile_(std::exchange(other.memoryFile_, -1)),
      fileLoad_(std::exchange(other.fileLoad_, false)),
      functions_(other.functions_) {}

// The copy is unloaded before its file is closed, so the name is never reused
// while it is loaded.
ModuleLibrary::~ModuleLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
    if (memoryFile_ >= 0) close(memoryFile_);
    if (fileLoad_) --gFileLoads;
}

}  // namespace murmelix::instance
