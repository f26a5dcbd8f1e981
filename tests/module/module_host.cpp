// The table's defaults as the host-level tests expect them, written out rather than read from the
// module.
#include "module_host.h"

namespace modtest {

const float kDefaultParams[10] = {90.0f, 12.0f, 0.4f, 150.0f, 0.3f, 7.0f, 0.25f, 0.6f, 3.0f, 0.8f};

}  // namespace modtest
