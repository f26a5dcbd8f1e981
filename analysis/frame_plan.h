// Which frames of the reference STOI keeps at each delay of the processed signal, found before
// any STOI is computed.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/signal_store.h"

namespace murmelix::analysis::detail {

// At delay d (processed[n + d] against reference[n]) the pair is cut to
// min(reference, processed - d) samples and the reference's frames more than
// 40 dB below the loudest of its frames in that span are dropped. The
// loudest frame is the same for most delays; where the cut leaves out the
// loudest frames, it is lower and more frames are kept. Each distinct
// loudest level is a group; the frames are classed once, so that any
// delay's kept frames are known in a byte or two per frame.
class FramePlan {
public:
    // Two passes over the reference's frame levels and two over the
    // processed signal's (for where its sound starts), for delays from 0 to
    // maxDelay samples.
    FramePlan(const SignalStore& reference, const SignalStore& processed, long long maxDelay);

    long long referenceLength() const { return referenceLength_; }
    long long processedLength() const { return processedLength_; }
    long long maxDelay() const { return maxDelay_; }

    // The frames of the pair at `delay` (0 when none).
    long long framesAt(long long delay) const;
    // The group of that delay's kept frames; -1 when every frame is silent.
    int groupAt(long long delay) const;
    // How many frames are kept at that delay.
    long long keptAt(long long delay) const;

    // Frame f is kept in group g when it is among the frames at the delay and classOf(f) > g.
    int classOf(long long frame) const { return classes_[static_cast<size_t>(frame)]; }
    // Frames classed: every delay's frames are among them.
    long long classedFrames() const { return static_cast<long long>(classes_.size()); }

    // The first frame within 40 dB of each signal's loudest (-1 for silence).
    long long referenceOnsetFrame() const { return referenceOnset_; }
    long long processedOnsetFrame() const { return processedOnset_; }

private:
    long long referenceLength_;
    long long processedLength_;
    long long maxDelay_;
    long long firstTailFrame_ = 0;     // frames from here on decide the loudest of some delay
    double loudestBeforeTail_;         // the loudest of the frames before it
    std::vector<double> tailLevels_;   // the levels of those frames
    std::vector<double> loudestUpTo_;  // [i]: the loudest of the first firstTailFrame_ + i
    std::vector<double> thresholds_;   // each group's loudest level, ascending
    std::vector<uint16_t> classes_;
    std::vector<long long> keptBeforeTail_;  // per group
    long long referenceOnset_ = -1;
    long long processedOnset_ = -1;
};

// Seconds of signal that `kept` frames rebuild.
double rebuiltSeconds(long long kept);

// AnalysisError when the reference is silent at no delay (saying so when
// all it held besides silence was non-finite samples), or when too few of its
// frames are kept for one segment.
void checkMeasurable(const FramePlan& plan, long long referenceNonFiniteSamples);

}  // namespace murmelix::analysis::detail
