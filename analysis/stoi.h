// STOI, the short-time objective intelligibility measure of Taal, Hendriks,
// Heusdens and Jensen ("An Algorithm for Intelligibility Prediction of
// Time-Frequency Weighted Noisy Speech", IEEE TASLP 19(7), 2011): how well a
// listener would follow the processed signal, given the clean reference. 1 is
// the reference itself; unrelated signals give about 0.4.
//
// Both signals are mono at 10 kHz (MonoDownsampler makes them). When their
// lengths differ, the longer one is cut to the shorter one's length. The
// frames where the reference is more than 40 dB below its loudest frame are
// removed from both first.
#pragma once

#include <vector>

#include "analysis/analysis_error.h"

namespace murmelix::analysis {

inline constexpr int kStoiRateHz = 10000;

struct StoiScore {
    double stoi;              // with the signals as given
    double bestStoi;          // with the processed signal at the best delay found
    double bestDelaySeconds;  // that delay
};

// Throws AnalysisError when, after silent frames are removed, fewer than 30
// frames remain ("too short: ... s of speech after silence is removed, STOI
// needs at least ... s"), or when the reference is silent ("the reference is
// silent").
double stoi(const std::vector<float>& reference, const std::vector<float>& processed);

// stoi(), and the best STOI over delays of the processed signal from 0 to
// maxDelaySeconds: processed[n + d] compared with reference[n] (each pair cut
// to its shorter length). The search is a heuristic, not exhaustive: the
// band envelopes on the 128-sample hop grid are correlated over every hop
// shift, and exact STOI is computed at the three best-matching shifts; then a
// parabola through the best hop and its two neighbouring hops gives a start,
// from which the search climbs in 1 ms steps while STOI rises, within a hop of
// the best hop. bestStoi is always exact STOI at bestDelaySeconds (a local
// maximum on that grid); a delay whose envelopes match poorly may be missed.
// A delay that leaves too little speech is passed over. The search evaluates
// up to three delays at once and splits each across the analysis's worker
// threads (one fewer than the cores the process may use, at most 15), which
// stay for the program's life; the result is the same as one at a time.
// Throws as stoi() does, and for a negative maxDelaySeconds.
StoiScore assess(const std::vector<float>& reference, const std::vector<float>& processed,
                 double maxDelaySeconds = 0.6);

// Starts the worker threads now, so that the first stoi() or assess() does
// not wait for them; for a program that knows it will measure. They take no
// signals.
void startAnalysisThreads();

}  // namespace murmelix::analysis
