// The best STOI over delays of the processed signal: envelope correlation proposes hops, exact
// STOI picks one, then a climb in 1 ms steps near it.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "analysis/parallel_tasks.h"
#include "analysis/segment_correlation.h"
#include "analysis/silent_frames.h"
#include "analysis/stoi.h"
#include "analysis/stoi_evaluation.h"

namespace murmelix::analysis {

using namespace detail;

namespace {

constexpr long long kFineStep = kStoiRateHz / 1000;  // 1 ms
// How many hop shifts the envelope correlation proposes for exact evaluation.
constexpr size_t kCandidateHops = 3;

// The window a frame of the rebuilt signal has where its kept frame's
// neighbours on both sides were kept too: the analysis window times the sum of
// the two overlapping synthesis windows.
const std::array<double, kFrameLength>& interiorWindow() {
    static const std::array<double, kFrameLength> window = [] {
        const auto& w = hannWindow();
        std::array<double, kFrameLength> v{};
        for (int n = 0; n < kFrameLength; ++n) {
            const int m = n % kHop;
            v[n] = w[n] * (w[m] + w[m + kHop]);
        }
        return v;
    }();
    return window;
}

// The search's tools: its FFT buffers and the reference's envelopes for the
// kept frames it saw last (the same for most delays).
struct Worker {
    AnalyserSet analysers;
    std::vector<long long> referenceKept;
    Envelopes reference;
    Envelopes processed;

    const Envelopes& referenceFor(const SignalPair& pair, const std::vector<long long>& kept) {
        if (kept != referenceKept || reference.frames == 0) {
            rebuiltEnvelopes(pair.reference, kept, 0, analysers, reference);
            referenceKept = kept;
        }
        return reference;
    }
};

class DelaySearch {
public:
    explicit DelaySearch(const SignalPair& pair) : pair_(pair) {}

    // The envelopes of every processed frame on the hop grid, with the
    // interior window: a hop shift reuses them for each frame of the rebuilt
    // signal that lies inside a run of kept frames.
    void analyseHopFrames(Worker& worker) {
        const auto& v = interiorWindow();
        const long long frames = frameCount(static_cast<long long>(pair_.processed.size()));
        analyseFrames(frames, worker.analysers, hopFrames_, [&](double* in, long long f) {
            const float* frame = pair_.processed.data() + f * kHop;
            for (int n = 0; n < kFrameLength; ++n) in[n] = frame[n] * v[n];
        });
    }

    // STOI with the processed signal delayed by `hops` whole hops; NaN when
    // too little speech remains.
    double atHopShift(long long hops, Worker& worker) const {
        const std::vector<long long> kept = keptFramesAtDelay(pair_, hops * kHop);
        if (!enoughFrames(kept)) return NAN;
        const Envelopes& x = worker.referenceFor(pair_, kept);
        Envelopes& y = worker.processed;
        const long long frames = static_cast<long long>(kept.size()) - 1;
        y.resize(frames);
        const float* p = pair_.processed.data() + hops * kHop;
        splitAcrossThreads(frames, [&](size_t part, long long firstFrame, long long endFrame) {
            BandAnalyser& analyser = worker.analysers[part];
            double* in = analyser.frame();
            for (long long c = firstFrame; c < endFrame; ++c) {
                const long long k = kept[c];
                const bool interior = c > 0 && kept[c - 1] == k - 1 && kept[c + 1] == k + 1;
                if (interior) {
                    for (int j = 0; j < kBandCount; ++j) {
                        y.values[j * frames + c] =
                            hopFrames_.values[j * hopFrames_.frames + k + hops];
                    }
                    continue;
                }
                // At the edge of a removed stretch: the frame of the rebuilt
                // signal itself.
                windowedRebuiltFrame(p, kept, c, in);
                analyser.analyse(y, c);
            }
        });
        return meanSegmentCorrelation(x, y);
    }

    // STOI with the processed signal delayed by any number of samples.
    double atDelay(long long delay, Worker& worker) const {
        const std::vector<long long> kept = keptFramesAtDelay(pair_, delay);
        if (!enoughFrames(kept)) return NAN;
        const Envelopes& x = worker.referenceFor(pair_, kept);
        rebuiltEnvelopes(pair_.processed, kept, delay, worker.analysers, worker.processed);
        return meanSegmentCorrelation(x, worker.processed);
    }

    // Up to `count` hop shifts from 0 to maxHops, the likeliest first: those
    // where the band envelopes of the processed frames on the hop grid
    // correlate best with the reference's, over the reference's kept frames
    // (the mean over bands of the correlation coefficient). A cheap stand-in
    // for STOI that peaks where the signals line up.
    std::vector<long long> likelyHopShifts(long long maxHops, size_t count, Worker& worker) const {
        const auto& v = interiorWindow();
        const long long referenceFrames =
            frameCount(static_cast<long long>(pair_.reference.size()));
        const std::vector<long long> kept = keptFramesAtDelay(pair_, 0);
        // The kept frames that still have a processed frame at the longest shift.
        std::vector<long long> frames;
        for (const long long f : kept) {
            if (f < referenceFrames && f + maxHops < hopFrames_.frames) frames.push_back(f);
        }
        std::vector<std::pair<double, long long>> scores;
        if (frames.size() < 2) return {0};
        // The reference's frames, centred and scaled per band.
        const long long n = static_cast<long long>(frames.size());
        std::vector<double> x(static_cast<size_t>(n * kBandCount));
        {
            Envelopes all;
            analyseFrames(n, worker.analysers, all, [&](double* in, long long c) {
                const float* frame = pair_.reference.data() + frames[c] * kHop;
                for (int i = 0; i < kFrameLength; ++i) in[i] = frame[i] * v[i];
            });
            for (int j = 0; j < kBandCount; ++j) {
                const double* b = all.band(j);
                double mean = 0.0;
                for (long long c = 0; c < n; ++c) mean += b[c];
                mean /= static_cast<double>(n);
                double energy = 0.0;
                for (long long c = 0; c < n; ++c) energy += (b[c] - mean) * (b[c] - mean);
                const double scale = energy > 0.0 ? 1.0 / std::sqrt(energy) : 0.0;
                for (long long c = 0; c < n; ++c) x[j * n + c] = (b[c] - mean) * scale;
            }
        }
        // Eight shifts side by side: each one's sums still run over the frames
        // in order, and the compiler vectorises across the shifts, whose
        // values lie next to each other in a band's row. The bands are split
        // across threads; each shift's terms are then added in band order.
        constexpr int kShiftGroup = 8;
        const size_t shifts = static_cast<size_t>(maxHops + 1);
        std::vector<double> terms(shifts * kBandCount, 0.0);
        splitAcrossThreads(kBandCount, [&](size_t, long long firstBand, long long endBand) {
            std::vector<double> row(static_cast<size_t>(hopFrames_.frames + kShiftGroup), 0.0);
            for (long long j = firstBand; j < endBand; ++j) {
                const double* band = hopFrames_.band(static_cast<int>(j));
                std::copy(band, band + hopFrames_.frames, row.begin());
                const double* xj = x.data() + j * n;
                for (long long first = 0; first <= maxHops; first += kShiftGroup) {
                    double ySum[kShiftGroup] = {};
                    for (long long c = 0; c < n; ++c) {
                        const double* y = row.data() + frames[c] + first;
                        for (int k = 0; k < kShiftGroup; ++k) ySum[k] += y[k];
                    }
                    double yMean[kShiftGroup];
                    for (int k = 0; k < kShiftGroup; ++k)
                        yMean[k] = ySum[k] / static_cast<double>(n);
                    double xy[kShiftGroup] = {};
                    double yy[kShiftGroup] = {};
                    for (long long c = 0; c < n; ++c) {
                        const double* y = row.data() + frames[c] + first;
                        for (int k = 0; k < kShiftGroup; ++k) {
                            const double dy = y[k] - yMean[k];
                            xy[k] += xj[c] * dy;
                            yy[k] += dy * dy;
                        }
                    }
                    for (int k = 0; k < kShiftGroup && first + k <= maxHops; ++k) {
                        if (yy[k] > 0.0)
                            terms[(first + k) * kBandCount + j] = xy[k] / std::sqrt(yy[k]);
                    }
                }
            }
        });
        std::vector<double> sums(shifts, 0.0);
        for (size_t h = 0; h < shifts; ++h) {
            for (int j = 0; j < kBandCount; ++j) sums[h] += terms[h * kBandCount + j];
        }
        for (long long h = 0; h <= maxHops; ++h) scores.emplace_back(-sums[h], h);
        count = std::min(count, scores.size());
        std::partial_sort(scores.begin(), scores.begin() + static_cast<long>(count), scores.end());
        std::vector<long long> likely;
        for (size_t i = 0; i < count; ++i) likely.push_back(scores[i].second);
        return likely;
    }

private:
    const SignalPair& pair_;
    Envelopes hopFrames_;
};

}  // namespace

StoiScore assess(const std::vector<float>& reference, const std::vector<float>& processed,
                 double maxDelaySeconds) {
    if (!(maxDelaySeconds >= 0.0) || !std::isfinite(maxDelaySeconds)) {
        throw AnalysisError("the longest delay to search must be a number of seconds, 0 or more");
    }
    const SignalPair pair(reference, processed);
    measurableFrames(pair);  // refuses what stoi() refuses
    std::array<Worker, kCandidateHops> workers;
    DelaySearch search(pair);
    StoiScore score{};
    const long long maxDelay =
        static_cast<long long>(std::floor(maxDelaySeconds * kStoiRateHz + 1e-9));
    const long long hops = maxDelay / kHop;
    if (maxDelay < kFineStep) {
        score.stoi = search.atDelay(0, workers[0]);  // the same steps as stoi()
        score.bestStoi = score.stoi;
        score.bestDelaySeconds = 0.0;
        return score;
    }
    // STOI as given beside the hop-grid analysis that proposes delays.
    std::vector<long long> likelyHops;
    sideBySide(2, [&](size_t task) {
        if (task == 1) {
            score.stoi = search.atDelay(0, workers[1]);
        } else {
            search.analyseHopFrames(workers[0]);
            likelyHops = search.likelyHopShifts(hops, kCandidateHops, workers[0]);
        }
    });
    // The reference's envelopes at no delay serve most delays; every worker starts with them.
    for (Worker& worker : workers) {
        if (&worker == &workers[1]) continue;
        worker.reference = workers[1].reference;
        worker.referenceKept = workers[1].referenceKept;
    }

    // Exact STOI at a delay, remembered: every delay is evaluated once at most.
    // The delays of one step of the search are evaluated side by side, one
    // worker each; each value depends on its delay alone, so the result is
    // the same as one at a time.
    std::map<long long, double> known{{0, score.stoi}};
    auto evaluate = [&](const std::vector<long long>& delays) {
        std::vector<long long> unknown;
        for (const long long d : delays) {
            if (known.count(d) == 0 &&
                std::find(unknown.begin(), unknown.end(), d) == unknown.end())
                unknown.push_back(d);
        }
        std::vector<double> values(unknown.size());
        sideBySide(unknown.size(), [&](size_t i) {
            const long long d = unknown[i];
            values[i] = d % kHop == 0 ? search.atHopShift(d / kHop, workers[i])
                                      : search.atDelay(d, workers[i]);
        });
        for (size_t i = 0; i < unknown.size(); ++i) known.emplace(unknown[i], values[i]);
    };
    long long bestDelay = 0;
    double best = score.stoi;
    auto consider = [&](long long delay) {
        const double value = known.at(delay);
        if (value > best || (value == best && delay < bestDelay)) {
            best = value;
            bestDelay = delay;
        }
    };

    // The hops whose band envelopes match the reference's best, then exact STOI there.
    std::vector<long long> candidates;
    for (const long long h : likelyHops) candidates.push_back(h * kHop);
    evaluate(candidates);
    for (const long long d : candidates) consider(d);

    // Below a hop: a parabola through the best hop and its neighbours gives a
    // starting point, and from there the search climbs millisecond by
    // millisecond while STOI rises, within a hop of the best hop.
    const long long centre = bestDelay;
    const long long low = std::max(0LL, centre - kHop);
    const long long high = std::min(maxDelay, centre + kHop);
    long long start = centre;
    if (centre - kHop >= 0 && centre + kHop <= maxDelay) {
        evaluate({centre - kHop, centre + kHop});
        const double left = known.at(centre - kHop);
        const double right = known.at(centre + kHop);
        const double curvature = left - 2.0 * best + right;
        if (std::isfinite(left) && std::isfinite(right) && curvature < 0.0) {
            const double offset = 0.5 * (left - right) / curvature * kHop;
            start = std::llround((centre + offset) / kFineStep) * kFineStep;
        }
    } else if (centre + kHop <= maxDelay) {
        evaluate({centre + kHop});
        consider(centre + kHop);
    }
    auto onGrid = [&](long long d) { return d >= low && d <= high; };
    if (start != centre && onGrid(start)) {
        evaluate({start});
        consider(start);
    }
    long long at = bestDelay;
    for (;;) {
        const long long from = at;
        std::vector<long long> steps;
        for (const long long step : {-kFineStep, kFineStep}) {
            if (onGrid(from + step)) steps.push_back(from + step);
        }
        evaluate(steps);
        for (const long long d : steps) consider(d);
        if (bestDelay == from) break;
        at = bestDelay;
    }
    score.bestStoi = best;
    score.bestDelaySeconds = static_cast<double>(bestDelay) / kStoiRateHz;
    return score;
}

}  // namespace murmelix::analysis
