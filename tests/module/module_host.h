// The host-level tests' view of Murmelix.so: a private copy per instance, and the table's defaults.
#pragma once

#include "include/murmelix.h"
#include "tests/common/loaded_module.h"

#ifndef MURMELIX_MODULE_PATH
#error "MURMELIX_MODULE_PATH must name the built Murmelix.so"
#endif

namespace modtest {

// Each instance is loaded from its own copy of the file, so its static state
// starts exactly as at load, whatever other tests in the same process did.
class LoadedModule : public murmelix_test::LoadedModule {
public:
    LoadedModule()
        : murmelix_test::LoadedModule(MURMELIX_MODULE_PATH, murmelix_test::ModuleCopy::kPrivate) {}
};

// The table's defaults, in index order.
extern const float kDefaultParams[10];

}  // namespace modtest
