// Where a program finds Murmelix.so when it is not told.
#include "instance/module_path.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelix::instance {

namespace {

bool fileExists(const std::string& path) {
    struct stat info;
    // stat follows symbolic links, so a dangling link counts as a missing file.
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string executableFolder() {
    char path[PATH_MAX];
    // readlink does not terminate the text it writes, so one byte is held back for the '\0' stored
    // below.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    const std::string text(path);
    const size_t slash = text.rfind('/');
    // A slash at position 0 is the root folder itself and has to stay: "/app" gives "/", while
    // "/opt/bin/app" gives "/opt/bin".
    return slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
}

std::string defaultModulePath() {
    const std::string folder = executableFolder();
    const std::string candidates[] = {folder + "/Murmelix.so",
                                      folder + "/../lib/murmelix/Murmelix.so"};
    for (const std::string& candidate : candidates)
        if (fileExists(candidate)) return candidate;
    return candidates[0];
}

}  // namespace murmelix::instance
