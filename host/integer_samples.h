// Float samples made safe for a file of integer samples.
#pragma once

#include <algorithm>
#include <cmath>

namespace host {

// NaN would convert to an arbitrary integer and overs would wrap, so NaN
// becomes 0 and everything else is clipped to full scale.
inline float forIntegerFile(float sample) {
    return std::isnan(sample) ? 0.0f : std::min(1.0f, std::max(-1.0f, sample));
}

}  // namespace host
