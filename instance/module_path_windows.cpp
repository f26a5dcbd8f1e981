// Where a program finds Murmelix.dll when it is not told: beside itself.
#include <windows.h>

#include "instance/module_path.h"

namespace murmelix::instance {

std::string defaultModulePath() {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    // A path that does not fit is cut and reported as the full buffer size, MAX_PATH + 1, so it
    // ends here too.
    if (length == 0 || length > MAX_PATH) return "Murmelix.dll";
    std::wstring folder(path, length);
    // Keeps the trailing separator, so the file name can simply be appended below.
    folder.erase(folder.find_last_of(L"\\/") + 1);
    // Length -1 makes the size include the terminating null: 1 means an empty folder.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, &text[0], size, nullptr, nullptr);
    return text + "Murmelix.dll";
}

}  // namespace murmelix::instance
