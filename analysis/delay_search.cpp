// The best STOI over delays of the processed signal: every hop, then every millisecond near the
// best.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "analysis/segment_correlation.h"
#include "analysis/stoi.h"
#include "analysis/stoi_evaluation.h"

namespace murmelix::analysis {

using namespace detail;

namespace {

constexpr long long kFineStep = kStoiRateHz / 1000;  // 1 ms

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

// One worker's tools: its FFT buffers and the reference's envelopes for the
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

private:
    const SignalPair& pair_;
    Envelopes hopFrames_;
};

// Runs task(worker, i) for i in [0, count) on a few threads, each with its own worker.
template <typename Task>
void forEachOnThreads(long long count, std::vector<Worker>& workers, const Task& task) {
    std::atomic<long long> nextIndex{0};
    auto run = [&](Worker& worker) {
        for (long long i = nextIndex++; i < count; i = nextIndex++) task(worker, i);
    };
    std::vector<std::thread> threads;
    const size_t helpers = std::min<size_t>(workers.size() - 1, static_cast<size_t>(count));
    for (size_t t = 1; t <= helpers; ++t) threads.emplace_back(run, std::ref(workers[t]));
    run(workers[0]);
    for (auto& thread : threads) thread.join();
}

}  // namespace

StoiScore assess(const std::vector<float>& reference, const std::vector<float>& processed,
                 double maxDelaySeconds) {
    if (!(maxDelaySeconds >= 0.0) || !std::isfinite(maxDelaySeconds)) {
        throw AnalysisError("the longest delay to search must be a number of seconds, 0 or more");
    }
    StoiScore score{};
    score.stoi = stoi(reference, processed);  // throws where the signals cannot be measured
    const SignalPair pair(reference, processed);
    const long long maxDelay =
        static_cast<long long>(std::floor(maxDelaySeconds * kStoiRateHz + 1e-9));

    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Worker> workers(std::min(hardware, 8u));
    DelaySearch search(pair);
    search.analyseHopFrames(workers[0]);

    // Every whole hop.
    const long long hops = maxDelay / kHop;
    std::vector<double> hopScores(static_cast<size_t>(hops + 1), NAN);
    hopScores[0] = score.stoi;
    forEachOnThreads(hops, workers, [&](Worker& worker, long long i) {
        hopScores[static_cast<size_t>(i + 1)] = search.atHopShift(i + 1, worker);
    });
    long long bestDelay = 0;
    double best = score.stoi;
    for (long long h = 1; h <= hops; ++h) {
        if (hopScores[static_cast<size_t>(h)] > best) {
            best = hopScores[static_cast<size_t>(h)];
            bestDelay = h * kHop;
        }
    }

    // Every whole millisecond within a hop of the best hop.
    std::vector<long long> fine;
    const long long centre = bestDelay;
    for (long long d = (std::max(0LL, centre - kHop) + kFineStep - 1) / kFineStep * kFineStep;
         d <= std::min(maxDelay, centre + kHop); d += kFineStep) {
        if (d % kHop != 0) fine.push_back(d);
    }
    std::vector<double> fineScores(fine.size(), NAN);
    forEachOnThreads(static_cast<long long>(fine.size()), workers,
                     [&](Worker& worker, long long i) {
                         fineScores[static_cast<size_t>(i)] =
                             search.atDelay(fine[static_cast<size_t>(i)], worker);
                     });
    for (size_t i = 0; i < fine.size(); ++i) {
        if (fineScores[i] > best || (fineScores[i] == best && fine[i] < bestDelay)) {
            best = fineScores[i];
            bestDelay = fine[i];
        }
    }
    score.bestStoi = best;
    score.bestDelaySeconds = static_cast<double>(bestDelay) / kStoiRateHz;
    return score;
}

}  // namespace murmelix::analysis
