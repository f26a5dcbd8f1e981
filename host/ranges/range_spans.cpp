// The parts of a signal that frame ranges cover, laid end to end.
#include "host/ranges/range_spans.h"

#include <algorithm>

namespace host::ranges {

namespace {

// frame * toRate / fromRate, rounded down or up, without overflow for any
// frame count a file can have.
long long rescaled(long long frame, int toRateHz, int fromRateHz, bool roundUp) {
    const long long whole = (frame / fromRateHz) * toRateHz;
    const long long part = (frame % fromRateHz) * toRateHz;
    return whole + part / fromRateHz + (roundUp && part % fromRateHz != 0 ? 1 : 0);
}

}  // namespace

std::vector<float> rangeSpans(const std::vector<float>& signal, int signalRateHz,
                              const std::vector<FrameRange>& ranges, int fileRateHz) {
    std::vector<float> spans;
    const long long length = static_cast<long long>(signal.size());
    for (const FrameRange& range : ranges) {
        const long long begin =
            std::min(length, rescaled(range.start, signalRateHz, fileRateHz, false));
        const long long end =
            range.end == kToTheEndFrame
                ? length
                : std::min(length, rescaled(range.end, signalRateHz, fileRateHz, true));
        if (end > begin) spans.insert(spans.end(), signal.begin() + begin, signal.begin() + end);
    }
    return spans;
}

}  // namespace host::ranges
