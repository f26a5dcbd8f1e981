// Frame levels in chunks, the loudest frame of every span, and each frame's class.
#include "analysis/frame_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/analysis_error.h"

#include "analysis/parallel_tasks.h"
#include "analysis/silent_frames.h"
#include "analysis/stoi_frames.h"

namespace murmelix::analysis::detail {

namespace {

// Frames whose levels are computed at a time: a chunk of about 2 MiB of samples.
constexpr long long kChunkFrames = 4096;

// visit(frame, level) for frames 0 .. frames - 1 of the signal, in order,
// until it returns false; the levels of a chunk are computed on several threads.
template <typename Visit>
void visitLevels(const SignalStore& signal, long long frames, Visit visit) {
    std::vector<float> samples;
    std::vector<double> levels(static_cast<size_t>(std::min(frames, kChunkFrames)));
    for (long long first = 0; first < frames; first += kChunkFrames) {
        const long long count = std::min(kChunkFrames, frames - first);
        samples.resize(static_cast<size_t>(count * kHop + kHop));
        signal.read(first * kHop, samples.size(), samples.data());
        splitAcrossThreads(count, [&](size_t, long long a, long long b) {
            for (long long f = a; f < b; ++f)
                levels[static_cast<size_t>(f)] = frameLevel(samples.data() + f * kHop);
        });
        for (long long f = 0; f < count; ++f) {
            if (!visit(first + f, levels[static_cast<size_t>(f)])) return;
        }
    }
}

long long framesOfLength(long long length) { return frameCount(std::max(length, 0LL)); }

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

}  // namespace

FramePlan::FramePlan(const SignalStore& reference, const SignalStore& processed,
                     long long maxDelay)
    : referenceLength_(reference.length()),
      processedLength_(processed.length()),
      maxDelay_(maxDelay),
      loudestBeforeTail_(-INFINITY) {
    const long long allFrames = framesAt(0);
    firstTailFrame_ = framesAt(maxDelay);
    tailLevels_.reserve(static_cast<size_t>(allFrames - firstTailFrame_));
    visitLevels(reference, allFrames, [&](long long f, double level) {
        if (f < firstTailFrame_)
            loudestBeforeTail_ = std::max(loudestBeforeTail_, level);
        else
            tailLevels_.push_back(level);
        return true;
    });
    // The loudest of the first F frames, for every F a delay can have.
    loudestUpTo_.push_back(loudestBeforeTail_);
    for (const double level : tailLevels_)
        loudestUpTo_.push_back(std::max(loudestUpTo_.back(), level));
    for (const double loudest : loudestUpTo_) {
        if (loudest != -INFINITY) thresholds_.push_back(loudest);
    }
    std::sort(thresholds_.begin(), thresholds_.end());
    thresholds_.erase(std::unique(thresholds_.begin(), thresholds_.end()), thresholds_.end());

    // A frame's class is the number of groups that keep it: isKept falls as
    // the loudest level rises, so they are the groups of the lowest levels.
    classes_.resize(static_cast<size_t>(allFrames));
    std::vector<long long> perClass(thresholds_.size() + 1, 0);
    visitLevels(reference, allFrames, [&](long long f, double level) {
        const auto end = std::partition_point(thresholds_.begin(), thresholds_.end(),
                                              [&](double t) { return isKept(level, t); });
        const auto cls = static_cast<uint16_t>(end - thresholds_.begin());
        classes_[static_cast<size_t>(f)] = cls;
        if (f < firstTailFrame_) ++perClass[cls];
        return true;
    });
    keptBeforeTail_.assign(thresholds_.size(), 0);
    for (size_t g = 0; g < thresholds_.size(); ++g) {
        for (size_t c = g + 1; c < perClass.size(); ++c) keptBeforeTail_[g] += perClass[c];
    }
    const int group = groupAt(0);
    for (long long f = 0; f < allFrames && group >= 0; ++f) {
        if (classOf(f) > group) {
            referenceOnset_ = f;
            break;
        }
    }

    const long long processedFrames = framesOfLength(processedLength_);
    double processedLoudest = -INFINITY;
    visitLevels(processed, processedFrames, [&](long long, double level) {
        processedLoudest = std::max(processedLoudest, level);
        return true;
    });
    if (processedLoudest != -INFINITY) {
        visitLevels(processed, processedFrames, [&](long long f, double level) {
            if (!isKept(level, processedLoudest)) return true;
            processedOnset_ = f;
            return false;
        });
    }
}

long long FramePlan::framesAt(long long delay) const {
    return framesOfLength(std::min(referenceLength_, processedLength_ - delay));
}

int FramePlan::groupAt(long long delay) const {
    const long long frames = framesAt(delay);
    if (frames == 0 || frames < firstTailFrame_) return -1;
    const double loudest = loudestUpTo_[static_cast<size_t>(frames - firstTailFrame_)];
    if (loudest == -INFINITY) return -1;
    return static_cast<int>(std::lower_bound(thresholds_.begin(), thresholds_.end(), loudest) -
                            thresholds_.begin());
}

long long FramePlan::keptAt(long long delay) const {
    const int group = groupAt(delay);
    if (group < 0) return 0;
    long long kept = keptBeforeTail_[static_cast<size_t>(group)];
    const long long frames = framesAt(delay);
    for (long long f = firstTailFrame_; f < frames; ++f) kept += classOf(f) > group ? 1 : 0;
    return kept;
}

double rebuiltSeconds(long long kept) {
    return kept == 0 ? 0.0 : static_cast<double>(kHop * (kept - 1) + kFrameLength) / 10000.0;
}

// n kept frames rebuild a signal of n - 1 STFT frames (the reference code's
// framing leaves out the frame that ends on the last sample).
void checkMeasurable(const FramePlan& plan, long long referenceNonFiniteSamples) {
    if (plan.framesAt(0) > 0 && plan.groupAt(0) < 0) {
        if (referenceNonFiniteSamples == 0) throw AnalysisError("the reference is silent");
        throw AnalysisError("the reference is silent apart from " +
                            std::to_string(referenceNonFiniteSamples) + " non-finite sample" +
                            (referenceNonFiniteSamples == 1 ? ", which counts" : "s, which count") +
                            " as silence");
    }
    const long long kept = plan.keptAt(0);
    if (kept < kSegmentFrames + 1)
        throw AnalysisError("too short: " + seconds(rebuiltSeconds(kept)) +
                            " s of speech after silence is removed, STOI needs at least " +
                            seconds(rebuiltSeconds(kSegmentFrames + 1)) + " s");
}

}  // namespace murmelix::analysis::detail
