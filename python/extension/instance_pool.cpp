// Private copies of the module, loaded once and handed to one caller at a time.
#include "python/extension/instance_pool.h"

#include <map>

#include "instance/errors.h"
#include "python/extension/errors.h"

namespace murmelix::python {

namespace {

struct Pools {
    std::mutex mutex;
    std::map<std::string, std::vector<std::unique_ptr<instance::Instance>>> idle;
};

// Never destroyed: copies may be released by threads that outlive the
// interpreter's teardown of static objects.
Pools& pools() {
    static Pools* const all = new Pools;
    return *all;
}

}  // namespace

std::unique_ptr<instance::Instance> loadPrivateCopy(const std::string& path) {
    try {
        return std::make_unique<instance::Instance>(path, instance::ModuleCopy::kPrivate);
    } catch (const instance::ModuleError& error) {
        if (isMissing(path)) throw MissingFile(error.what());
        throw;
    }
}

PooledInstance::PooledInstance(const std::string& modulePath) : modulePath_(modulePath) {
    {
        const std::lock_guard<std::mutex> lock(pools().mutex);
        auto& idle = pools().idle[modulePath_];
        if (!idle.empty()) {
            instance_ = std::move(idle.back());
            idle.pop_back();
        }
    }
    if (!instance_) instance_ = loadPrivateCopy(modulePath_);
    // A copy from the pool holds the values of its last run.
    instance_->setDefaultParams();
}

PooledInstance::~PooledInstance() {
    const std::lock_guard<std::mutex> lock(pools().mutex);
    pools().idle[modulePath_].push_back(std::move(instance_));
}

}  // namespace murmelix::python
