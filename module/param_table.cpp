// Static storage of the parameter store, holding the table's defaults from load.
#include "module/param_table.h"

namespace murmelix {

// Constant-initialised, so the defaults are in force before any code runs.
std::atomic<float> gParams[kParamCount] = {
    kParamTable[0].defaultValue, kParamTable[1].defaultValue, kParamTable[2].defaultValue,
    kParamTable[3].defaultValue, kParamTable[4].defaultValue, kParamTable[5].defaultValue,
    kParamTable[6].defaultValue, kParamTable[7].defaultValue, kParamTable[8].defaultValue,
    kParamTable[9].defaultValue,
};

}  // namespace murmelix
