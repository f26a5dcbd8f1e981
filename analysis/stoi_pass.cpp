// Windows of kept frames, their envelopes, and each delay's segments carried from window to window.
#include "analysis/stoi_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/band_envelopes.h"
#include "analysis/parallel_tasks.h"
#include "analysis/segment_correlation.h"
#include "analysis/silent_frames.h"

namespace murmelix::analysis::detail {

namespace {

// Rebuilt frames per window, and the most samples of the reference one reads
// (fewer frames where silence lies between them).
constexpr long long kWindowFrames = 512;
// 512 adjacent frames span 511 * 128 + 256 = 65664 samples, so this limit of 131072 cuts a window
// short only where removed frames lie inside it.
constexpr long long kWindowSpan = 1 << 17;
// The frames a segment shares with the next window.
constexpr int kCarry = kSegmentFrames - 1;

// The group's kept frames in order, below a frame limit.
class KeptFrames {
public:
    // Every delay of a pass reads this one sequence. A delay that leaves fewer frames to compare
    // uses a prefix of it.
    KeptFrames(const FramePlan& plan, int group, long long limit)
        : plan_(plan), group_(group), limit_(limit) {}
    long long next() {
        while (at_ < limit_) {
            const long long f = at_++;
            if (plan_.classOf(f) > group_) return f;
        }
        // -1 means that the limit is reached. run() stops at the last rebuilt frame, before this
        // value could enter a window.
        return -1;
    }

private:
    const FramePlan& plan_;
    const int group_;
    const long long limit_;
    long long at_ = 0;
};

// A span of a signal read into memory.
class Span {
public:
    // Loading replaces the samples held, so pointers from at() are good only until the next load.
    void load(const SignalStore& signal, long long start, long long end) {
        start_ = start;
        samples_.resize(static_cast<size_t>(end - start));
        signal.read(start, samples_.size(), samples_.data());
    }
    bool holds(long long position, long long count) const {
        return position >= start_ &&
               position + count <= start_ + static_cast<long long>(samples_.size());
    }
    // There is no range check here: the position must lie in the span loaded last, which holds()
    // can tell.
    const float* at(long long position) const { return samples_.data() + (position - start_); }

private:
    long long start_ = 0;
    std::vector<float> samples_;
};

// Half a frame at `position`: in the span, or read on its own into `scratch`.
const float* halfFrame(const SignalStore& signal, const Span& span, long long position,
                       float* scratch) {
    // A neighbour adjacent to the window is already in the span: the second half of frame f - 1 is
    // the first half of frame f. The separate read is for a neighbour that lies across removed
    // frames.
    if (span.holds(position, kHop)) return span.at(position);
    signal.read(position, kHop, scratch);
    return scratch;
}

// One delay of the pass and the segments it has carried so far.
struct DelayState {
    // previousHalf and nextHalf may point into this object's own scratch arrays, so a state must
    // not be copied or moved while a window is being processed.
    long long delay = 0;
    long long rebuiltFrames = 0;  // kept frames - 1
    bool onHopGrid = false;
    Envelopes window;             // its frames in this window
    long long windowFrames = 0;
    std::array<float, kHop> previousScratch{};
    std::array<float, kHop> nextScratch{};
    const float* previousHalf = nullptr;  // of the frame before the window's first
    const float* nextHalf = nullptr;      // of the frame after the window's last
    std::array<std::array<double, kCarry>, kBandCount> carryY{};
    // Running totals over all windows, one per band; run() turns them into the mean once the last
    // window is done.
    std::array<double, kBandCount> bandSums{};
};

// The sums that give each band's correlation coefficient at each hop shift.
struct CoarseSums {
    // x and xx have no shift index because each shift is measured over the same reference frames,
    // which addCoarse sees to.
    long long frames = 0;
    std::array<double, kBandCount> x{};
    std::array<double, kBandCount> xx{};
    std::vector<double> xy, y, yy;  // [band * shifts + shift]
};

// Serves one run: run() appends to delays_ and builds on the initial values of the carried state.
// The signals, plan and request are held by reference and must outlive the object.
class Pass {
public:
    Pass(const SignalStore& reference, const SignalStore& processed, const FramePlan& plan,
         const PassRequest& request)
        : x_(reference), y_(processed), plan_(plan), request_(request) {}

    PassResult run();

private:
    struct Item {
        enum Kind { kReference, kDelay } kind;
        // An index into delays_, not a delay in samples; reference items leave it at 0.
        size_t delay;
        long long index;
    };

    void processWindow(long long c0, long long previous, const std::vector<long long>& kept,
                       long long next);
    void updateHopGrid(long long first, long long end);
    void addSegments(long long frames);
    void addCoarse(const std::vector<long long>& kept);

    const SignalStore& x_;
    const SignalStore& y_;
    const FramePlan& plan_;
    const PassRequest& request_;

    std::vector<std::unique_ptr<DelayState>> delays_;
    long long lowestOffset_ = 0;   // of the processed span from the reference's
    long long highestOffset_ = 0;
    long long lowestHop_ = 0;      // hop shifts the hop grid must hold
    // -1 means that no delay and no coarse search needs the hop grid, and processWindow then skips
    // building it.
    long long highestHop_ = -1;
    long long coarseHops_ = -1;
    long long processedHopFrames_ = 0;

    AnalyserSet analysers_;
    Span referenceSpan_;
    Span processedSpan_;
    std::array<float, kHop> referencePreviousScratch_{};
    std::array<float, kHop> referenceNextScratch_{};
    Envelopes reference_;          // this window's rebuilt reference frames
    // Frame m of the processed signal is column m - hopGridFirst_ of hopGrid_, so the two must
    // change together.
    long long hopGridFirst_ = 0;   // the processed frames on the hop grid held now
    Envelopes hopGrid_;
    Envelopes nextHopGrid_;
    std::vector<Item> items_;
    CoarseSums coarse_;
    // Frames carried from the windows before, the same for every delay still
    // running: those delays had every frame of those windows.
    int carried_ = 0;
    std::array<std::array<double, kCarry>, kBandCount> carryX_{};
    // Each band's reference row, the carried frames and this window's, read
    // by every delay's segments.
    std::array<std::vector<double>, kBandCount> rowsX_;
    std::array<ReferenceSegments, kBandCount> referenceSegments_;
    // Per thread part: the processed row a band's segments are read from.
    std::vector<std::vector<double>> rowsY_;
};

// Sets up one state per delay, walks the kept frames window by window, then turns the accumulated
// sums into scores. All delays share the walk, so the samples of a window are loaded once for all
// of them.
PassResult Pass::run() {
    PassResult result;
    // A delay with too few kept frames is never evaluated and keeps this NaN.
    result.stoi.assign(request_.delays.size(), NAN);
    long long frameLimit = 0;
    long long rebuilt = 0;
    for (const long long d : request_.delays) {
        const long long kept = plan_.keptAt(d);
        auto state = std::make_unique<DelayState>();
        state->delay = d;
        // Zero marks a delay that cannot fill one segment; its windowFrames then stay 0 and the
        // later steps pass over it.
        state->rebuiltFrames = enoughFrames(kept) ? kept - 1 : 0;
        state->onHopGrid = d % kHop == 0;
        // The width is fixed at 512 even when a window holds fewer frames, so a band's row always
        // starts at j * kWindowFrames.
        state->window.resize(kWindowFrames);
        if (state->rebuiltFrames > 0) {
            frameLimit = std::max(frameLimit, plan_.framesAt(d));
            rebuilt = std::max(rebuilt, state->rebuiltFrames);
        }
        delays_.push_back(std::move(state));
    }
    coarseHops_ = request_.coarseHops;
    // Without a measurable delay no window is read, so the coarse result is all zeros, one per
    // shift.
    if (rebuilt == 0) {
        if (coarseHops_ >= 0) result.coarse.assign(static_cast<size_t>(coarseHops_ + 1), 0.0);
        return result;
    }
    // Taking the ends as the extremes requires request.delays to be non-empty and in ascending
    // order. A span computed from unsorted delays would miss samples that some delay reads.
    lowestOffset_ = request_.delays.front();
    highestOffset_ = request_.delays.back();
    for (const auto& state : delays_) {
        if (!state->onHopGrid || state->rebuiltFrames == 0) continue;
        const long long hops = state->delay / kHop;
        // The first whole-hop delay replaces the initial 0, which would otherwise win the minimum
        // below and stretch the grid down to shift 0 for nothing.
        if (highestHop_ < 0) lowestHop_ = hops;
        lowestHop_ = std::min(lowestHop_, hops);
        highestHop_ = std::max(highestHop_, hops);
    }
    // The coarse sums read shifts 0 to coarseHops_ for each frame used, so both the hop grid and
    // the processed span are widened to cover them.
    if (coarseHops_ >= 0) {
        if (highestHop_ < 0) lowestHop_ = 0;
        lowestHop_ = std::min(lowestHop_, 0LL);
        highestHop_ = std::max(highestHop_, coarseHops_);
        lowestOffset_ = std::min(lowestOffset_, 0LL);
        highestOffset_ = std::max(highestOffset_, coarseHops_ * kHop);
        const size_t cells = static_cast<size_t>(kBandCount * (coarseHops_ + 1));
        coarse_.xy.assign(cells, 0.0);
        coarse_.y.assign(cells, 0.0);
        coarse_.yy.assign(cells, 0.0);
    }
    processedHopFrames_ = frameCount(y_.length());
    reference_.resize(kWindowFrames);
    const size_t parts = analysisThreads();
    // Room for 29 carried frames, 512 new ones and the padding, so that the rows never need to
    // grow.
    const size_t rowLength = static_cast<size_t>(kCarry + kWindowFrames + kSegmentRowPadding);
    for (auto& row : rowsX_) row.assign(rowLength, 0.0);
    rowsY_.assign(parts, std::vector<double>(rowLength, 0.0));

    KeptFrames keptFrames(plan_, request_.group, frameLimit);
    std::vector<long long> window;
    long long previous = -1;
    long long first = keptFrames.next();
    // One kept frame is read ahead, because the last rebuilt frame of a window overlaps the first
    // half of the kept frame after it.
    long long pending = keptFrames.next();
    for (long long c0 = 0; c0 < rebuilt;) {
        window.assign(1, first);
        for (;;) {
            // c1 is the index of the pending frame among the kept ones. At c1 == rebuilt that
            // frame serves only as the neighbour after the last rebuilt frame and starts none
            // itself.
            const long long c1 = c0 + static_cast<long long>(window.size());
            if (c1 == rebuilt || static_cast<long long>(window.size()) == kWindowFrames ||
                (pending - window.front()) * kHop + kFrameLength > kWindowSpan)
                break;
            window.push_back(pending);
            pending = keptFrames.next();
        }
        processWindow(c0, previous, window, pending);
        c0 += static_cast<long long>(window.size());
        previous = window.back();
        first = pending;
        pending = keptFrames.next();
    }

    for (size_t i = 0; i < delays_.size(); ++i) {
        const DelayState& state = *delays_[i];
        if (state.rebuiltFrames == 0) continue;
        double sum = 0.0;
        for (const double bandSum : state.bandSums) sum += bandSum;
        // 40 kept frames give 39 rebuilt ones and 39 - 30 + 1 = 10 segments, so the mean is taken
        // over 10 * 15 = 150 values.
        const long long segments = state.rebuiltFrames - kSegmentFrames + 1;
        result.stoi[i] = sum / (static_cast<double>(segments) * kBandCount);
    }
    if (coarseHops_ >= 0) {
        result.coarse.assign(static_cast<size_t>(coarseHops_ + 1), 0.0);
        const double n = static_cast<double>(coarse_.frames);
        // Each shift's score is the sum of 15 correlation coefficients, not their mean, so it lies
        // between about -15 and 15. Fewer than two frames leave the zeros in place.
        for (long long h = 0; h <= coarseHops_ && coarse_.frames >= 2; ++h) {
            for (int j = 0; j < kBandCount; ++j) {
                const size_t cell = static_cast<size_t>(j * (coarseHops_ + 1) + h);
                const double xVariance = coarse_.xx[j] - coarse_.x[j] * coarse_.x[j] / n;
                const double yVariance = coarse_.yy[cell] - coarse_.y[cell] * coarse_.y[cell] / n;
                const double covariance = coarse_.xy[cell] - coarse_.x[j] * coarse_.y[cell] / n;
                // A band that does not vary has a variance of zero, or slightly below through
                // rounding. It adds nothing, which avoids a division by zero or the root of a
                // negative product.
                if (xVariance > 0.0 && yVariance > 0.0)
                    result.coarse[static_cast<size_t>(h)] +=
                        covariance / std::sqrt(xVariance * yVariance);
            }
        }
    }
    return result;
}

// kept holds the window's frames, c0 the number of rebuilt frames before it, and previous and next
// the kept frames on either side. The order matters: the spans are loaded first, then the hop grid
// is built from them, then envelopes are filled in, and the segments are summed last.
void Pass::processWindow(long long c0, long long previous, const std::vector<long long>& kept,
                         long long next) {
    const long long frames = static_cast<long long>(kept.size());
    const long long start = kept.front() * kHop;
    const long long end = kept.back() * kHop + kFrameLength;
    referenceSpan_.load(x_, start, end);
    // One span covers the window at all the delays, from the lowest offset at its start to the
    // highest at its end.
    processedSpan_.load(y_, start + lowestOffset_, end + highestOffset_);
    const float* referencePrevious =
        c0 == 0 ? nullptr
                : halfFrame(x_, referenceSpan_, previous * kHop + kHop,
                            referencePreviousScratch_.data());
    const float* referenceNext =
        halfFrame(x_, referenceSpan_, next * kHop, referenceNextScratch_.data());
    for (auto& state : delays_) {
        // A delay with 600 rebuilt frames gets 512 in a full first window and 88 in the next;
        // after that the difference is negative and clamps to 0.
        state->windowFrames = std::clamp(state->rebuiltFrames - c0, 0LL, frames);
        if (state->windowFrames == 0) continue;
        const long long d = state->delay;
        state->previousHalf = c0 == 0 ? nullptr
                                      : halfFrame(y_, processedSpan_, d + previous * kHop + kHop,
                                                  state->previousScratch.data());
        state->nextHalf =
            halfFrame(y_, processedSpan_, d + next * kHop, state->nextScratch.data());
    }
    if (highestHop_ >= 0) updateHopGrid(kept.front() + lowestHop_, kept.back() + highestHop_ + 1);

    // Frame i's neighbours among the kept frames, and whether they are its
    // neighbours in the signal too.
    auto previousOf = [&](long long i) { return i == 0 ? previous : kept[i - 1]; };
    auto nextOf = [&](long long i) { return i == frames - 1 ? next : kept[i + 1]; };
    auto interior = [&](long long i) {
        // The very first rebuilt frame is excluded because nothing is added to its first half.
        // With kept frames 7, 8 and 10, frame 8 is not interior either, since its second half
        // overlaps frame 10 and not 9.
        return c0 + i > 0 && previousOf(i) == kept[i] - 1 && nextOf(i) == kept[i] + 1;
    };

    items_.clear();
    for (long long i = 0; i < frames; ++i) items_.push_back({Item::kReference, 0, i});
    for (size_t s = 0; s < delays_.size(); ++s) {
        const DelayState& state = *delays_[s];
        for (long long i = 0; i < state.windowFrames; ++i) {
            // Interior frames of whole-hop delays are left out here and copied from the hop grid
            // further down, so one transform serves all the delays that meet the same processed
            // frame.
            if (!(state.onHopGrid && interior(i))) items_.push_back({Item::kDelay, s, i});
        }
    }
    // Each item writes its own column of one envelope table and each part uses its own analyser,
    // so the items can run in any order without locks.
    splitAcrossThreads(static_cast<long long>(items_.size()),
                       [&](size_t part, long long firstItem, long long endItem) {
        BandAnalyser& analyser = analysers_[part];
        double* in = analyser.frame();
        for (long long n = firstItem; n < endItem; ++n) {
            const Item& item = items_[static_cast<size_t>(n)];
            const long long i = item.index;
            const bool first = c0 + i == 0;
            if (item.kind == Item::kReference) {
                // For i == 0 the frame before belongs to an earlier window, so its half comes from
                // the pointer prepared above and not from the span.
                const float* previousHalf =
                    first ? nullptr
                          : i == 0 ? referencePrevious : referenceSpan_.at(kept[i - 1] * kHop + kHop);
                const float* nextHalf =
                    i == frames - 1 ? referenceNext : referenceSpan_.at(kept[i + 1] * kHop);
                windowedRebuiltFrame(previousHalf, referenceSpan_.at(kept[i] * kHop), nextHalf, in);
                analyser.analyse(reference_, i);
            } else {
                DelayState& state = *delays_[item.delay];
                const long long d = state.delay;
                const float* previousHalf =
                    first ? nullptr
                          : i == 0 ? state.previousHalf
                                   : processedSpan_.at(d + kept[i - 1] * kHop + kHop);
                const float* nextHalf =
                    i == frames - 1 ? state.nextHalf : processedSpan_.at(d + kept[i + 1] * kHop);
                windowedRebuiltFrame(previousHalf, processedSpan_.at(d + kept[i] * kHop), nextHalf,
                                     in);
                analyser.analyse(state.window, i);
            }
        }
    });
    // Inside a run of kept frames, a whole-hop delay's frame is the processed
    // signal's own frame on the hop grid.
    splitAcrossThreads(static_cast<long long>(delays_.size()), [&](size_t, long long a, long long b) {
        for (long long s = a; s < b; ++s) {
            DelayState& state = *delays_[static_cast<size_t>(s)];
            if (!state.onHopGrid) continue;
            const long long hops = state.delay / kHop;
            for (long long i = 0; i < state.windowFrames; ++i) {
                if (!interior(i)) continue;
                // With kept frame 100, a delay of 256 samples (2 hops) and a grid that starts at
                // 90, the column is 100 + 2 - 90 = 12.
                const long long m = kept[i] + hops - hopGridFirst_;
                for (int j = 0; j < kBandCount; ++j)
                    state.window.values[static_cast<size_t>(j * kWindowFrames + i)] =
                        hopGrid_.values[static_cast<size_t>(j * hopGrid_.frames + m)];
            }
        }
    });
    // Both kinds of frames, transformed and copied, must be in place by now, as the segments read
    // whole rows.
    addSegments(frames);
    if (coarseHops_ >= 0) addCoarse(kept);
}

// The processed frames on the hop grid from `first` to `end`: those held
// already are kept, the others analysed, as the frame of the signal itself.
void Pass::updateHopGrid(long long first, long long end) {
    nextHopGrid_.resize(end - first);
    // With frames 90 to 199 held and 150 to 259 wanted, 150 to 199 are copied and 200 to 259
    // analysed. Without an overlap heldFirst is not below heldEnd, and the test below then counts
    // each frame as missing.
    const long long heldFirst = std::max(first, hopGridFirst_);
    const long long heldEnd = std::min(end, hopGridFirst_ + hopGrid_.frames);
    for (int j = 0; j < kBandCount && heldFirst < heldEnd; ++j) {
        // The two grids can differ in width, so each side of the copy uses its own row length.
        const double* from = hopGrid_.values.data() + j * hopGrid_.frames + (heldFirst - hopGridFirst_);
        std::copy(from, from + (heldEnd - heldFirst),
                  nextHopGrid_.values.data() + j * nextHopGrid_.frames + (heldFirst - first));
    }
    std::vector<long long> missing;
    for (long long m = first; m < end; ++m) {
        if (m < heldFirst || m >= heldEnd) missing.push_back(m);
    }
    splitAcrossThreads(static_cast<long long>(missing.size()),
                       [&](size_t part, long long a, long long b) {
        BandAnalyser& analyser = analysers_[part];
        for (long long n = a; n < b; ++n) {
            const long long m = missing[static_cast<size_t>(n)];
            const float* frame = processedSpan_.at(m * kHop);
            // The frame before ends with this frame's first half and the frame after begins with
            // its second half, so the frame supplies its own neighbours. An interior rebuilt frame
            // is made from the same samples.
            windowedRebuiltFrame(frame, frame, frame + kHop, analyser.frame());
            analyser.analyse(nextHopGrid_, m - first);
        }
    });
    std::swap(hopGrid_, nextHopGrid_);
    hopGridFirst_ = first;
}

// Each band of each delay: the segments that end in this window, read from
// the frames carried from the last one and this window's. A delay that ends
// within the window reads the reference's row only as far as its own frames.
void Pass::addSegments(long long frames) {
    // A full first window of 512 frames completes 512 - 29 = 483 segments. A second one has 29 +
    // 512 = 541 frames in its row and completes 512, so no segment is lost or counted twice at the
    // border.
    const long long total = carried_ + frames;
    for (int j = 0; j < kBandCount; ++j) {
        std::vector<double>& rowX = rowsX_[j];
        const double* x = reference_.values.data() + j * kWindowFrames;
        std::copy(carryX_[j].begin(), carryX_[j].begin() + carried_, rowX.begin());
        std::copy(x, x + frames, rowX.begin() + carried_);
        // The rows are reused, so the padding is cleared of frames that a longer window may have
        // left there.
        std::fill(rowX.begin() + total, rowX.begin() + total + kSegmentRowPadding, 0.0);
    }
    if (total > kCarry) {
        splitAcrossThreads(kBandCount, [&](size_t, long long a, long long b) {
            // Worked out once per band for the longest run of frames, then read by all the delays.
            for (long long j = a; j < b; ++j)
                describeReferenceSegments(rowsX_[j].data(), total - kCarry, referenceSegments_[j]);
        });
    }
    const long long tasks = static_cast<long long>(delays_.size()) * kBandCount;
    splitAcrossThreads(tasks, [&](size_t part, long long a, long long b) {
        std::vector<double>& rowY = rowsY_[part];
        for (long long t = a; t < b; ++t) {
            // Task 37 is delay 2, band 7. A task alone touches its band's sum and carry within a
            // delay, so no locking is needed.
            DelayState& state = *delays_[static_cast<size_t>(t / kBandCount)];
            const int j = static_cast<int>(t % kBandCount);
            const long long windowFrames = state.windowFrames;
            if (windowFrames == 0) continue;
            std::copy(state.carryY[j].begin(), state.carryY[j].begin() + carried_, rowY.begin());
            const double* y = state.window.values.data() + j * kWindowFrames;
            std::copy(y, y + windowFrames, rowY.begin() + carried_);
            const long long delayTotal = carried_ + windowFrames;
            std::fill(rowY.begin() + delayTotal, rowY.begin() + delayTotal + kSegmentRowPadding,
                      0.0);
            // Zero or negative while fewer than 30 frames have gathered, as after a short first
            // window; the frames are then just carried on.
            const long long segments = delayTotal - kCarry;
            if (segments > 0)
                addBandSegments(rowsX_[j].data(), referenceSegments_[j], rowY.data(), segments,
                                state.bandSums[j]);
            // The carry is taken from the joined row, not from the window alone. After 29 carried
            // frames and a window of 10, it holds 19 old frames and the 10 new ones.
            const long long keep = std::min<long long>(kCarry, delayTotal);
            std::copy(rowY.begin() + (delayTotal - keep), rowY.begin() + delayTotal,
                      state.carryY[j].begin());
        }
    });
    const long long keep = std::min<long long>(kCarry, total);
    for (int j = 0; j < kBandCount; ++j)
        std::copy(rowsX_[j].begin() + (total - keep), rowsX_[j].begin() + total,
                  carryX_[j].begin());
    // Changed last, because the tasks above use the old count to place their frames.
    carried_ = static_cast<int>(keep);
}

// The window's kept frames that still have a processed frame at the longest
// shift, into each band's sums (the frames in order).
void Pass::addCoarse(const std::vector<long long>& kept) {
    const long long shifts = coarseHops_ + 1;
    std::vector<long long> used;
    for (long long i = 0; i < static_cast<long long>(kept.size()); ++i) {
        // A frame is used at all shifts or at none, which lets them share one frame count and one
        // set of reference sums. With 1000 processed frames and coarseHops_ at 390, kept frames up
        // to 609 count.
        if (kept[i] + coarseHops_ < processedHopFrames_) used.push_back(i);
    }
    coarse_.frames += static_cast<long long>(used.size());
    splitAcrossThreads(kBandCount, [&](size_t, long long a, long long b) {
        for (long long j = a; j < b; ++j) {
            const double* xBand = reference_.values.data() + j * kWindowFrames;
            double* xy = coarse_.xy.data() + j * shifts;
            double* ySum = coarse_.y.data() + j * shifts;
            double* yy = coarse_.yy.data() + j * shifts;
            for (const long long i : used) {
                const double xv = xBand[i];
                coarse_.x[j] += xv;
                coarse_.xx[j] += xv * xv;
                // Points at shift 0, so yv[h] is the processed frame h hops later. run() keeps
                // lowestHop_ at or below 0 for this, or the pointer could fall before the row.
                const double* yv =
                    hopGrid_.values.data() + j * hopGrid_.frames + (kept[i] - hopGridFirst_);
                for (long long h = 0; h < shifts; ++h) {
                    xy[h] += xv * yv[h];
                    ySum[h] += yv[h];
                    yy[h] += yv[h] * yv[h];
                }
            }
        }
    });
}

}  // namespace

// 31 kept frames rebuild 30, exactly one segment.
bool enoughFrames(long long kept) { return kept >= static_cast<long long>(kSegmentFrames) + 1; }

// Result stoi[i] belongs to request.delays[i]. A new Pass is made per call, so nothing carries
// over between calls.
PassResult runPass(const SignalStore& reference, const SignalStore& processed,
                   const FramePlan& plan, const PassRequest& request) {
    Pass pass(reference, processed, plan, request);
    return pass.run();
}

}  // namespace murmelix::analysis::detail
