// The crossfade at a range's edges: a raised cosine, the same bits on every machine.
#pragma once

namespace host::ranges {

// sin(pi / 2 * x) for x in [0, 1], to about 1e-7, from its Taylor series to
// the 11th power: only multiplications and additions in the order written,
// so no libm decides the result.
inline float quarterSine(float x) {
    const float x2 = x * x;
    return x * (1.5707964f +
                x2 * (-0.6459641f +
                      x2 * (0.079692625f +
                            x2 * (-0.004681754f + x2 * (0.00016044118f + x2 * -3.5988433e-06f)))));
}

// The scramble's weight at frame k (0 .. fadeFrames - 1) of a fade from IN
// into the scramble: sin^2(pi / 2 * x) at x = (k + 1) / (fadeFrames + 1),
// which never reaches 0 or 1 inside the fade and starts and ends with zero
// slope. IN's weight at frame k is the weight at fadeFrames - 1 - k, so the
// two sum to 1 (to rounding) and the fade out is the same curve backwards.
inline float scrambleWeight(int k, int fadeFrames) {
    const float s = quarterSine(static_cast<float>(k + 1) / static_cast<float>(fadeFrames + 1));
    return s * s;
}

}  // namespace host::ranges
