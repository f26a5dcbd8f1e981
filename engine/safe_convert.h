// Float-to-integer conversion that is defined for every float.
#pragma once

#include <cstdint>

namespace murmelix {

// Truncates toward zero; NaN, infinities and values outside the 32-bit signed
// range give 0 instead of undefined behaviour. -2^31 and 2^31 are exact floats,
// and no float lies strictly between -2^31 - 1 and -2^31, so the bounds are exact.
inline int32_t truncateToInt32OrZero(float x) {
    if (x >= -2147483648.0f && x < 2147483648.0f) return static_cast<int32_t>(x);
    return 0;
}

}  // namespace murmelix
