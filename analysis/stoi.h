// STOI, the short-time objective intelligibility measure of Taal, Hendriks,
// Heusdens and Jensen ("An Algorithm for Intelligibility Prediction of
// Time-Frequency Weighted Noisy Speech", IEEE TASLP 19(7), 2011): how well a
// listener would follow the processed signal, given the clean reference. 1 is
// the reference itself; unrelated signals give about 0.4.
//
// Both signals are mono at 10 kHz (MonoDownsampler makes them). When their
// lengths differ, the longer one is cut to the shorter one's length. The
// frames where the reference is more than 40 dB below its loudest frame are
// removed from both first. The signals are read in windows, so that memory
// does not grow with their length.
#pragma once

#include <vector>

#include "analysis/analysis_error.h"
#include "analysis/signal_store.h"

namespace murmelix::analysis {

inline constexpr int kStoiRateHz = 10000;

// The delays assess() searches by default, and the most it can be asked to.
inline constexpr double kDefaultSearchSeconds = 5.0;
inline constexpr double kLongestSearchSeconds = 60.0;
// Speech (what is left once silence is removed) below which a reading does
// not hold: over shorter clips, white noise alone can read as high as speech
// that is hard to follow.
inline constexpr double kReliableSpeechSeconds = 1.5;

struct StoiScore {
    double stoi;              // with the signals as given
    double bestStoi;          // with the processed signal at the best delay found
    double bestDelaySeconds;  // that delay
    double referenceSeconds;
    double processedSeconds;
    // At the best delay: the span compared, min(reference, processed - delay),
    // and the speech in it once silence is removed.
    double comparedSeconds;
    double speechSeconds;
    // The longest delay searched: the one asked for, or less where a longer
    // delay would leave less speech to compare than there is at no delay
    // (or than kReliableSpeechSeconds, where there is more).
    double searchedSeconds;
    // The best delay lies within a hop (12.8 ms) of the longest delay asked
    // for, and a longer one would leave as much to compare: the best may lie
    // past the search.
    bool bestAtSearchEnd;
    // How much later the processed signal's sound starts than the
    // reference's (each signal's first frame within 40 dB of its loudest);
    // negative when it starts earlier.
    double processedStartsLaterSeconds;

    bool reliable() const { return speechSeconds >= kReliableSpeechSeconds; }
};

// Throws AnalysisError when, after silent frames are removed, fewer than 30
// frames remain ("too short: ... s of speech after silence is removed, STOI
// needs at least ... s"), or when the reference is silent ("the reference is
// silent", saying so when non-finite samples were all it had).
double stoi(const SignalStore& reference, const SignalStore& processed);
double stoi(const std::vector<float>& reference, const std::vector<float>& processed);

// stoi(), and the best STOI over delays of the processed signal from 0 to
// maxDelaySeconds: processed[n + d] compared with reference[n] (each pair cut
// to its shorter length). Delays that would leave less speech to compare
// than min(kReliableSpeechSeconds, the speech at no delay) are passed over.
//
// The search: exact STOI at every 12.8 ms hop up to 1.2 s (where the
// effect's grains can lag the words they replay), beside a correlation of
// the band envelopes over every hop up to maxDelaySeconds; exact STOI at the
// hops beyond 1.2 s where that correlation peaks; then exact STOI in 1 ms
// steps inside every interval between evaluated delays whose higher end
// comes within a margin of the best (0.05 for an interval of a hop, 0.03
// for half and 0.015 for a quarter of one, halving as the search narrows),
// as STOI inside such intervals never rose further above their higher end
// in the measurements that chose them (at most 0.040, 0.024 and 0.009, on
// 168 pairs of scrambled speech); so that below 1.2 s the best is the best
// on the 1 ms grid. On signals too long for that (more than about 9 minutes of
// speech), the envelope correlation proposes the hops below 1.2 s too, and
// fewer 1 ms steps are taken. bestStoi is always exact STOI at
// bestDelaySeconds, bit for bit what stoi() gives for the pair cut there.
// Throws as stoi() does, and for a maxDelaySeconds outside 0 ..
// kLongestSearchSeconds.
StoiScore assess(const SignalStore& reference, const SignalStore& processed,
                 double maxDelaySeconds = kDefaultSearchSeconds);
StoiScore assess(const std::vector<float>& reference, const std::vector<float>& processed,
                 double maxDelaySeconds = kDefaultSearchSeconds);

// Starts the worker threads now, so that the first stoi() or assess() does
// not wait for them, and makes the FFT plan, whose planner ends the program
// if memory runs out while it works (nothing else of the measure does): for
// a program that knows it will measure, before it needs much memory. The
// threads take no signals.
void startAnalysisThreads();

}  // namespace murmelix::analysis
