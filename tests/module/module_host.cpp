// The dlopen host used by the host-level tests, and their shared test input.
#include "module_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#ifndef MURMELIX_MODULE_PATH
#error "MURMELIX_MODULE_PATH must name the built Murmelix.so"
#endif

namespace modtest {

const float kDefaultParams[10] = {90.0f, 12.0f, 0.4f, 150.0f, 0.3f, 7.0f, 0.25f, 0.6f, 3.0f, 0.8f};

namespace {

template <typename Fn>
void lookUp(void* handle, const char* name, Fn& fn) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("missing symbol ") + name);
    fn = reinterpret_cast<Fn>(symbol);
}

// dlopen hands back the already loaded copy for a path it has seen, so a
// fresh instance needs a file of its own. It goes beside the original, in the
// build tree, where loading code is known to be allowed.
std::string copyModuleToTempFile() {
    std::string pathText = std::string(MURMELIX_MODULE_PATH) + ".instance-XXXXXX";
    std::vector<char> path(pathText.begin(), pathText.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    std::ifstream in(MURMELIX_MODULE_PATH, std::ios::binary);
    std::ofstream out(path.data(), std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    if (!in || !out) throw std::runtime_error("cannot copy " MURMELIX_MODULE_PATH);
    return path.data();
}

}  // namespace

LoadedModule::LoadedModule() {
    const std::string path = copyModuleToTempFile();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::remove(path.c_str());
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    lookUp(handle_, "qulm_mod_get_info", getInfo);
    lookUp(handle_, "qulm_mod_init", init);
    lookUp(handle_, "qulm_mod_process", process);
    lookUp(handle_, "qulm_mod_shutdown", shutdown);
    lookUp(handle_, "qulm_mod_get_param_count", getParamCount);
    lookUp(handle_, "qulm_mod_get_param_info", getParamInfo);
    lookUp(handle_, "qulm_mod_set_param", setParam);
    lookUp(handle_, "qulm_mod_get_param", getParam);
}

LoadedModule::~LoadedModule() {
    if (handle_ != nullptr) dlclose(handle_);
}

void LoadedModule::setParams(const float (&values)[10]) {
    for (int i = 0; i < 10; ++i) setParam(i, values[i]);
}

void LoadedModule::processInBlocks(std::vector<float>& buffer, int blockFrames) {
    const int total = static_cast<int>(buffer.size() / 2);
    for (int at = 0; at < total; at += blockFrames) {
        const int n = total - at < blockFrames ? total - at : blockFrames;
        process(buffer.data() + 2 * at, n, 2);
    }
}

}  // namespace modtest
