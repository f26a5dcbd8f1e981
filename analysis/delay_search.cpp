// The best STOI over delays of the processed signal: exact STOI on the hop grid where the
// effect's lag lies, envelope correlation beyond it, then 1 ms steps near the best hops.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis/frame_plan.h"
#include "analysis/stoi.h"
#include "analysis/stoi_frames.h"
#include "analysis/stoi_pass.h"

namespace murmelix::analysis {

using namespace detail;

namespace {

constexpr long long kFineStep = kStoiRateHz / 1000;  // 1 ms
// Where exact STOI is taken at every hop: up to 1.2 s.
constexpr long long kNearDelay = 12000;
// Hops beyond that where the envelope correlation peaks, each evaluated with its two neighbours.
constexpr size_t kFarPeaks = 6;
// How far below the best delay the higher end of an interval between two
// evaluated delays may lie and the interval still be searched, for intervals
// of a hop (12.8 ms), half and a quarter of one. Over 168 pairs of scrambled
// speech, STOI inside such intervals rose at most 0.040, 0.024 and 0.009
// above the higher end.
constexpr double kFineMargins[] = {0.05, 0.03, 0.015};
// Frame-evaluations (kept frames times delays) beyond which a stage is cut
// down: about a second of one core.
constexpr double kEvaluationBudget = 1048576.0;

long long keptFramesFor(double seconds) {
    return static_cast<long long>(std::ceil((seconds * kStoiRateHz - kFrameLength) / kHop)) + 1;
}

// An interval between two delays, and the higher of the STOI values at its ends.
struct Interval {
    long long from;
    long long to;
    double higherEnd;
};

class Search {
public:
    Search(const SignalStore& reference, const SignalStore& processed, const FramePlan& plan,
           long long maxDelay)
        : reference_(reference),
          processed_(processed),
          plan_(plan),
          maxDelay_(maxDelay),
          hops_(maxDelay / kHop),
          kept_(plan.keptAt(0)) {
        minKept_ = std::max<long long>(kSegmentFrames + 1,
                                       std::min(keptFramesFor(kReliableSpeechSeconds), kept_));
    }

    // The stages in order; each evaluates only delays not seen yet.
    void run() {
        const std::vector<double> coarse = evaluateNearHops();
        if (!coarse.empty()) evaluateCoarsePeaks(coarse);
        if (maxDelay_ >= kFineStep) refine();
    }

    StoiScore score() const;

private:
    // Delays that leave enough speech to compare.
    bool allowed(long long delay) const {
        return delay >= 0 && delay <= maxDelay_ && plan_.groupAt(delay) >= 0 &&
               plan_.keptAt(delay) >= minKept_;
    }

    double at(long long delay) const {
        const auto found = known_.find(delay);
        return found == known_.end() ? NAN : found->second;
    }

    // The best known delay; the shorter of two equal ones.
    std::pair<long long, double> best() const {
        std::pair<long long, double> best{0, at(0)};
        for (const auto& [delay, value] : known_) {
            if (value > best.second) best = {delay, value};
        }
        return best;
    }

    std::vector<double> evaluate(const std::vector<long long>& delays, long long coarseHops = -1);
    std::vector<double> evaluateNearHops();
    void evaluateCoarsePeaks(const std::vector<double>& coarse);
    void refine();

    const SignalStore& reference_;
    const SignalStore& processed_;
    const FramePlan& plan_;
    const long long maxDelay_;
    const long long hops_;
    const long long kept_;  // at no delay
    long long minKept_;
    std::map<long long, double> known_;
};

// Exact STOI at each delay not known yet (one pass per kept-frame group),
// and the envelope correlation over hop shifts 0 .. coarseHops beside them.
std::vector<double> Search::evaluate(const std::vector<long long>& delays, long long coarseHops) {
    std::map<int, std::vector<long long>> byGroup;
    for (const long long d : delays) {
        if (known_.count(d) == 0) byGroup[plan_.groupAt(d)].push_back(d);
    }
    const int zeroGroup = plan_.groupAt(0);
    if (coarseHops >= 0) byGroup[zeroGroup];
    std::vector<double> coarse;
    for (auto& [group, groupDelays] : byGroup) {
        PassRequest request;
        request.group = group;
        request.delays = groupDelays;
        if (group == zeroGroup && coarseHops >= 0) {
            request.coarseHops = coarseHops;
            // The correlation runs over the kept frames at no delay.
            request.delays.push_back(0);
        }
        std::sort(request.delays.begin(), request.delays.end());
        request.delays.erase(std::unique(request.delays.begin(), request.delays.end()),
                             request.delays.end());
        const PassResult result = runPass(reference_, processed_, plan_, request);
        for (size_t i = 0; i < request.delays.size(); ++i)
            known_.emplace(request.delays[i], result.stoi[i]);
        if (request.coarseHops >= 0) coarse = result.coarse;
    }
    return coarse;
}

// No delay, and every hop up to 1.2 s where that is cheap enough; the
// envelope correlation beside them where hops are left (empty when not).
std::vector<double> Search::evaluateNearHops() {
    const long long nearHops = std::min(maxDelay_, kNearDelay) / kHop;
    const bool everyNearHop = static_cast<double>(nearHops + 1) * kept_ <= kEvaluationBudget;
    std::vector<long long> delays{0};
    for (long long h = 1; h <= nearHops && everyNearHop && maxDelay_ >= kFineStep; ++h) {
        if (allowed(h * kHop)) delays.push_back(h * kHop);
    }
    const bool correlate = hops_ > 0 && (hops_ > nearHops || !everyNearHop);
    return evaluate(delays, correlate ? hops_ : -1);
}

// The hops not evaluated yet where the correlation peaks, the highest
// peaks first, each with its two neighbours.
void Search::evaluateCoarsePeaks(const std::vector<double>& coarse) {
    std::vector<std::pair<double, long long>> peaks;  // (-score, hop)
    for (long long h = 0; h <= hops_; ++h) {
        if (!std::isnan(at(h * kHop)) || !allowed(h * kHop)) continue;
        const double v = coarse[static_cast<size_t>(h)];
        const bool left = h == 0 || v >= coarse[static_cast<size_t>(h - 1)];
        const bool right = h == hops_ || v >= coarse[static_cast<size_t>(h + 1)];
        if (left && right) peaks.emplace_back(-v, h);
    }
    std::sort(peaks.begin(), peaks.end());
    std::vector<long long> delays;
    for (size_t i = 0; i < peaks.size() && i < kFarPeaks; ++i) {
        for (long long h = peaks[i].second - 1; h <= peaks[i].second + 1; ++h) {
            if (allowed(h * kHop)) delays.push_back(h * kHop);
        }
    }
    evaluate(delays);
}

// Between two evaluated hops of which one comes near the best: the middle of
// the two, then of each half, each level with a closer margin, then every
// 1 ms step of the quarters left. Past the evaluation budget only the two
// intervals nearest the best are searched on each level.
void Search::refine() {
    std::vector<std::pair<long long, long long>> intervals;
    for (long long h = 0; h <= hops_; ++h)
        intervals.emplace_back(h * kHop, std::min((h + 1) * kHop, maxDelay_));
    double spent = 0.0;
    for (size_t level = 0; level < std::size(kFineMargins) && !intervals.empty(); ++level) {
        const bool last = level + 1 == std::size(kFineMargins);
        const double bestValue = best().second;
        std::vector<Interval> near;
        for (const auto& [from, to] : intervals) {
            const double a = at(from);
            const double b = at(to);
            const double higher = std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
            if (higher >= bestValue - kFineMargins[level]) near.push_back({from, to, higher});
        }
        std::stable_sort(near.begin(), near.end(), [](const Interval& p, const Interval& q) {
            return p.higherEnd > q.higherEnd;
        });
        std::vector<long long> steps;
        std::vector<std::pair<long long, long long>> halves;
        for (size_t i = 0; i < near.size(); ++i) {
            const Interval& interval = near[i];
            const long long middle =
                std::llround(static_cast<double>(interval.from + interval.to) / (2 * kFineStep)) *
                kFineStep;
            std::vector<long long> inside;
            if (!last && middle > interval.from && middle < interval.to) {
                inside.push_back(middle);
            } else {
                // The longest delay itself belongs to the last interval.
                const long long end = interval.to == maxDelay_ ? interval.to + 1 : interval.to;
                for (long long d = (interval.from / kFineStep + 1) * kFineStep; d < end;
                     d += kFineStep)
                    inside.push_back(d);
            }
            if (i >= 2 &&
                spent + static_cast<double>(steps.size() + inside.size()) * kept_ > kEvaluationBudget)
                break;
            if (inside.size() == 1 && inside[0] == middle) {
                halves.emplace_back(interval.from, middle);
                halves.emplace_back(middle, interval.to);
            }
            for (const long long d : inside) {
                if (allowed(d)) steps.push_back(d);
            }
        }
        evaluate(steps);
        spent += static_cast<double>(steps.size()) * kept_;
        intervals = halves;
    }
}

StoiScore Search::score() const {
    const auto [bestDelay, bestValue] = best();
    StoiScore score{};
    score.stoi = at(0);
    score.bestStoi = bestValue;
    score.bestDelaySeconds = static_cast<double>(bestDelay) / kStoiRateHz;
    score.referenceSeconds = static_cast<double>(reference_.length()) / kStoiRateHz;
    score.processedSeconds = static_cast<double>(processed_.length()) / kStoiRateHz;
    score.comparedSeconds =
        static_cast<double>(std::min(reference_.length(), processed_.length() - bestDelay)) /
        kStoiRateHz;
    score.speechSeconds = rebuiltSeconds(plan_.keptAt(bestDelay));
    for (long long d = maxDelay_; d > 0; d -= kFineStep) {
        if (allowed(d)) {
            score.searchedSeconds = static_cast<double>(d) / kStoiRateHz;
            break;
        }
    }
    // The plan reaches a hop past the search for this.
    const long long beyond = maxDelay_ + kHop;
    score.bestAtSearchEnd = maxDelay_ > 0 && bestDelay + kHop > maxDelay_ &&
                            plan_.groupAt(beyond) >= 0 && plan_.keptAt(beyond) >= minKept_;
    if (plan_.referenceOnsetFrame() >= 0 && plan_.processedOnsetFrame() >= 0)
        score.processedStartsLaterSeconds =
            static_cast<double>((plan_.processedOnsetFrame() - plan_.referenceOnsetFrame()) * kHop) /
            kStoiRateHz;
    return score;
}

}  // namespace

StoiScore assess(const SignalStore& reference, const SignalStore& processed,
                 double maxDelaySeconds) {
    if (!(maxDelaySeconds >= 0.0 && maxDelaySeconds <= kLongestSearchSeconds)) {
        throw AnalysisError("the longest delay to search must be from 0 to " +
                            std::to_string(static_cast<int>(kLongestSearchSeconds)) + " s");
    }
    const long long maxDelay =
        static_cast<long long>(std::floor(maxDelaySeconds * kStoiRateHz + 1e-9));
    const FramePlan plan(reference, processed, maxDelay + kHop);
    checkMeasurable(plan, reference.nonFiniteSamples);
    Search search(reference, processed, plan, maxDelay);
    search.run();
    return search.score();
}

StoiScore assess(const std::vector<float>& reference, const std::vector<float>& processed,
                 double maxDelaySeconds) {
    std::vector<float> finiteReference, finiteProcessed;
    return assess(SignalStore::finiteView(reference, finiteReference),
                  SignalStore::finiteView(processed, finiteProcessed), maxDelaySeconds);
}

}  // namespace murmelix::analysis
