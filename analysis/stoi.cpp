// STOI of two signals as given.
#include "analysis/stoi.h"

#include "analysis/frame_plan.h"
#include "analysis/stoi_pass.h"

namespace murmelix::analysis {

using namespace detail;

// The check has to come before the pass, because runPass reports a delay with too few kept frames
// as NaN and does not throw.
double stoi(const SignalStore& reference, const SignalStore& processed) {
    const FramePlan plan(reference, processed, 0);
    checkMeasurable(plan, reference.nonFiniteSamples);
    PassRequest request;
    request.group = plan.groupAt(0);
    request.delays = {0};
    return runPass(reference, processed, plan, request).stoi[0];
}

// Both buffers are locals of this wrapper, so whatever finiteView puts in them lives until the
// inner call returns.
double stoi(const std::vector<float>& reference, const std::vector<float>& processed) {
    std::vector<float> finiteReference, finiteProcessed;
    return stoi(SignalStore::finiteView(reference, finiteReference),
                SignalStore::finiteView(processed, finiteProcessed));
}

}  // namespace murmelix::analysis
