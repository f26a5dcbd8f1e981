// The host-level tests' Murmelix.so: the common loader, a private copy per instance.
#pragma once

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

}  // namespace modtest
