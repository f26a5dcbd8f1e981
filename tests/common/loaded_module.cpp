// The dlopen host shared by the test suites.
#include "loaded_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace murmelix_test {

namespace {

template <typename Fn>
void lookUp(void* handle, const std::string& path, const char* name, Fn& fn) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) throw std::runtime_error(path + ": missing symbol " + name);
    fn = reinterpret_cast<Fn>(symbol);
}

// The copy goes beside the original, in the build tree, where loading code
// is known to be allowed.
std::string copyToTempFile(const std::string& original) {
    std::string pathText = original + ".instance-XXXXXX";
    std::vector<char> path(pathText.begin(), pathText.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed beside " + original);
    close(fd);
    std::ifstream in(original, std::ios::binary);
    std::ofstream out(path.data(), std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    if (!in || !out) {
        std::remove(path.data());
        throw std::runtime_error("cannot copy " + original);
    }
    return path.data();
}

}  // namespace

LoadedModule::LoadedModule(const std::string& path, ModuleCopy copy) {
    if (copy == ModuleCopy::kPrivate) {
        const std::string copyPath = copyToTempFile(path);
        handle_ = dlopen(copyPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        std::remove(copyPath.c_str());
    } else {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    try {
        lookUp(handle_, path, "qulm_mod_get_info", getInfo);
        lookUp(handle_, path, "qulm_mod_init", init);
        lookUp(handle_, path, "qulm_mod_process", process);
        lookUp(handle_, path, "qulm_mod_shutdown", shutdown);
        lookUp(handle_, path, "qulm_mod_get_param_count", getParamCount);
        lookUp(handle_, path, "qulm_mod_get_param_info", getParamInfo);
        lookUp(handle_, path, "qulm_mod_set_param", setParam);
        lookUp(handle_, path, "qulm_mod_get_param", getParam);
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

LoadedModule::~LoadedModule() {
    if (handle_ != nullptr) dlclose(handle_);
}

void LoadedModule::setParams(const float (&values)[kModuleParamCount]) const {
    for (int i = 0; i < kModuleParamCount; ++i) setParam(i, values[i]);
}

void LoadedModule::setDefaultParams() const {
    for (int i = 0; i < kModuleParamCount; ++i) {
        ParamInfo info{};
        getParamInfo(i, &info);
        setParam(i, info.defaultValue);
    }
}

void LoadedModule::processInBlocks(std::vector<float>& buffer, int blockFrames) const {
    const int total = static_cast<int>(buffer.size() / 2);
    for (int at = 0; at < total; at += blockFrames) {
        const int n = total - at < blockFrames ? total - at : blockFrames;
        process(buffer.data() + 2 * at, n, 2);
    }
}

}  // namespace murmelix_test
