// The best STOI over delays of the processed signal: envelope correlation proposes hops, exact
// STOI picks one, then a climb in 1 ms steps near it.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "analysis/segment_correlation.h"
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
std::array<double, kFrameLength> interiorWindow() {
    const auto& w = hannWindow();
    std::array<double, kFrameLength> v{};
    for (int n = 0; n < kFrameLength; ++n) {
        const int m = n % kHop;
        v[n] = w[n] * (w[m] + w[m + kHop]);
    }
    return v;
}

// The search's tools: its FFT buffers and the reference's envelopes for the
// kept frames it saw last (the same for most delays).
struct Worker {
    BandAnalyser analyser;
    std::vector<long long> referenceKept;
    Envelopes reference;
    Envelopes processed;

    const Envelopes& referenceFor(const SignalPair& pair, const std::vector<long long>& kept) {
        if (kept != referenceKept || reference.frames == 0) {
            rebuiltEnvelopes(pair.reference, kept, 0, analyser, reference);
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
        const auto v = interiorWindow();
        const long long frames = frameCount(static_cast<long long>(pair_.processed.size()));
        hopFrames_.resize(frames);
        double* in = worker.analyser.frame();
        for (long long f = 0; f < frames; ++f) {
            const double* frame = pair_.processed.data() + f * kHop;
            for (int n = 0; n < kFrameLength; ++n) in[n] = frame[n] * v[n];
            worker.analyser.analyse(hopFrames_, f);
        }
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
        const auto& w = hannWindow();
        const double* p = pair_.processed.data() + hops * kHop;
        double* in = worker.analyser.frame();
        for (long long c = 0; c < frames; ++c) {
            const long long k = kept[c];
            const bool interior = c > 0 && kept[c - 1] == k - 1 && kept[c + 1] == k + 1;
            if (interior) {
                for (int j = 0; j < kBandCount; ++j) {
                    y.values[j * frames + c] = hopFrames_.values[j * hopFrames_.frames + k + hops];
                }
                continue;
            }
            // At the edge of a removed stretch: the frame of the rebuilt signal
            // from the halves of the kept frames that overlap it.
            const double* previous = c > 0 ? p + kept[c - 1] * kHop + kHop : nullptr;
            const double* current = p + k * kHop;
            const double* next = p + kept[c + 1] * kHop;
            for (int n = 0; n < kHop; ++n) {
                const double early = previous != nullptr ? previous[n] * w[n + kHop] : 0.0;
                const double first = early + current[n] * w[n];
                const double second = current[n + kHop] * w[n + kHop] + next[n] * w[n];
                in[n] = first * w[n];
                in[n + kHop] = second * w[n + kHop];
            }
            worker.analyser.analyse(y, c);
        }
        return meanSegmentCorrelation(x, y);
    }

    // STOI with the processed signal delayed by any number of samples.
    double atDelay(long long delay, Worker& worker) const {
        const std::vector<long long> kept = keptFramesAtDelay(pair_, delay);
        if (!enoughFrames(kept)) return NAN;
        const Envelopes& x = worker.referenceFor(pair_, kept);
        rebuiltEnvelopes(pair_.processed, kept, delay, worker.analyser, worker.processed);
        return meanSegmentCorrelation(x, worker.processed);
    }

    // Up to `count` hop shifts from 0 to maxHops, the likeliest first: those
    // where the band envelopes of the processed frames on the hop grid
    // correlate best with the reference's, over the reference's kept frames
    // (the mean over bands of the correlation coefficient). A cheap stand-in
    // for STOI that peaks where the signals line up.
    std::vector<long long> likelyHopShifts(long long maxHops, size_t count, Worker& worker) const {
        const auto v = interiorWindow();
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
            all.resize(n);
            double* in = worker.analyser.frame();
            for (long long c = 0; c < n; ++c) {
                const double* frame = pair_.reference.data() + frames[c] * kHop;
                for (int i = 0; i < kFrameLength; ++i) in[i] = frame[i] * v[i];
                worker.analyser.analyse(all, c);
            }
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
        std::vector<double> y(static_cast<size_t>(n));
        for (long long h = 0; h <= maxHops; ++h) {
            double sum = 0.0;
            for (int j = 0; j < kBandCount; ++j) {
                const double* p = hopFrames_.band(j) + h;
                double ySum = 0.0;
                for (long long c = 0; c < n; ++c) {
                    y[c] = p[frames[c]];
                    ySum += y[c];
                }
                const double yMean = ySum / static_cast<double>(n);
                const double* xj = x.data() + j * n;
                double xy = 0.0;
                double yy = 0.0;
                for (long long c = 0; c < n; ++c) {
                    const double dy = y[c] - yMean;
                    xy += xj[c] * dy;
                    yy += dy * dy;
                }
                if (yy > 0.0) sum += xy / std::sqrt(yy);
            }
            scores.emplace_back(-sum, h);
        }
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
    Worker worker;
    DelaySearch search(pair);
    StoiScore score{};
    score.stoi = search.atDelay(0, worker);  // the same steps as stoi()
    score.bestStoi = score.stoi;
    score.bestDelaySeconds = 0.0;
    const long long maxDelay =
        static_cast<long long>(std::floor(maxDelaySeconds * kStoiRateHz + 1e-9));
    const long long hops = maxDelay / kHop;
    if (maxDelay < kFineStep) return score;
    search.analyseHopFrames(worker);

    // Exact STOI at a delay, remembered: every delay is evaluated once at most.
    std::map<long long, double> known{{0, score.stoi}};
    auto exact = [&](long long delay) {
        const auto found = known.find(delay);
        if (found != known.end()) return found->second;
        const double value = delay % kHop == 0 ? search.atHopShift(delay / kHop, worker)
                                               : search.atDelay(delay, worker);
        known.emplace(delay, value);
        return value;
    };
    long long bestDelay = 0;
    double best = score.stoi;
    auto consider = [&](long long delay) {
        const double value = exact(delay);
        if (value > best || (value == best && delay < bestDelay)) {
            best = value;
            bestDelay = delay;
        }
        return value;
    };

    // The hops whose band envelopes match the reference's best, then exact STOI there.
    for (const long long h : search.likelyHopShifts(hops, kCandidateHops, worker))
        consider(h * kHop);

    // Below a hop: a parabola through the best hop and its neighbours gives a
    // starting point, and from there the search climbs millisecond by
    // millisecond while STOI rises, within a hop of the best hop.
    const long long centre = bestDelay;
    const long long low = std::max(0LL, centre - kHop);
    const long long high = std::min(maxDelay, centre + kHop);
    long long start = centre;
    if (centre - kHop >= 0 && centre + kHop <= maxDelay) {
        const double left = exact(centre - kHop);
        const double right = exact(centre + kHop);
        const double curvature = left - 2.0 * best + right;
        if (std::isfinite(left) && std::isfinite(right) && curvature < 0.0) {
            const double offset = 0.5 * (left - right) / curvature * kHop;
            start = std::llround((centre + offset) / kFineStep) * kFineStep;
        }
    } else if (centre + kHop <= maxDelay) {
        consider(centre + kHop);
    }
    auto onGrid = [&](long long d) { return d >= low && d <= high; };
    if (start != centre && onGrid(start)) consider(start);
    long long at = bestDelay;
    for (;;) {
        const long long from = at;
        for (const long long step : {-kFineStep, kFineStep}) {
            const long long d = from + step;
            if (onGrid(d)) consider(d);
        }
        if (bestDelay == from) break;
        at = bestDelay;
    }
    score.bestStoi = best;
    score.bestDelaySeconds = static_cast<double>(bestDelay) / kStoiRateHz;
    return score;
}

}  // namespace murmelix::analysis
