// Private copies of the module, loaded once and handed to one caller at a time.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "instance/instance.h"

namespace murmelix::python {

// A private copy of the module at `path`, with its file's absence reported
// as such. Instantiation thread; without the interpreter lock.
std::unique_ptr<instance::Instance> loadPrivateCopy(const std::string& path);

// A loaded copy, with the default values, that no other caller uses while it is held; it goes back
// to the pool of its module file when released. Calls that run at the same time hold different
// copies, so they are independent and run side by side.
class PooledInstance {
public:
    explicit PooledInstance(const std::string& modulePath);
    ~PooledInstance();
    PooledInstance(const PooledInstance&) = delete;
    PooledInstance& operator=(const PooledInstance&) = delete;

    const instance::Instance& operator*() const { return *instance_; }
    const instance::Instance* operator->() const { return instance_.get(); }

private:
    std::string modulePath_;
    std::unique_ptr<instance::Instance> instance_;
};

}  // namespace murmelix::python
