// Loading Murmelix.dll with LoadLibrary: the file itself, or a private copy of it.
#include <windows.h>

#include <utility>

#include "instance/errors.h"
#include "instance/module_library.h"

namespace murmelix::instance {

namespace {

// Paths are UTF-8 here and may use either slash; Windows wants UTF-16 and backslashes.
std::wstring windowsPath(const std::string& path) {
    std::string backslashed = path;
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    const int length = MultiByteToWideChar(CP_UTF8, 0, backslashed.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, backslashed.c_str(), -1, &wide[0], length);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string lastErrorText() {
    const DWORD code = GetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    std::string reason(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

// Windows loads a file once per process, whatever the callers: a copy under a
// fresh name is a fresh module. Returns the copy's path.
std::wstring copyToTemporaryFile(const std::string& path) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t copy[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"mlx", 0, copy) == 0)
        throw ModuleError(path + ": no temporary file for a further instance: " + lastErrorText());
    if (!CopyFileW(windowsPath(path).c_str(), copy, FALSE)) {
        const std::string reason = lastErrorText();
        DeleteFileW(copy);
        throw ModuleError(path + ": cannot copy module: " + reason);
    }
    return copy;
}

}  // namespace

ModuleLibrary::ModuleLibrary(const std::string& path, ModuleCopy copy) : path_(path) {
    if (copy == ModuleCopy::kPrivate) privateCopy_ = copyToTemporaryFile(path);
    const HMODULE handle =
        LoadLibraryW(privateCopy_.empty() ? windowsPath(path).c_str() : privateCopy_.c_str());
    if (handle == nullptr) {
        const std::string reason = lastErrorText();
        if (!privateCopy_.empty()) DeleteFileW(privateCopy_.c_str());
        throw ModuleError(path + ": cannot load module: " + reason);
    }
    try {
        functions_ = lookUpModuleFunctions(path, [handle](const char* symbol) {
            return reinterpret_cast<void*>(GetProcAddress(handle, symbol));
        });
    } catch (...) {
        FreeLibrary(handle);
        if (!privateCopy_.empty()) DeleteFileW(privateCopy_.c_str());
        throw;
    }
    handle_ = handle;
}

ModuleLibrary::ModuleLibrary(ModuleLibrary&& other) noexcept
    : path_(std::move(other.path_)),
      note_(std::move(other.note_)),
      handle_(std::exchange(other.handle_, nullptr)),
      privateCopy_(std::move(other.privateCopy_)),
      functions_(other.functions_) {
    other.privateCopy_.clear();
}

// A loaded file cannot be removed: the copy goes once it is unloaded.
ModuleLibrary::~ModuleLibrary() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
    if (!privateCopy_.empty()) DeleteFileW(privateCopy_.c_str());
}

}  // namespace murmelix::instance
