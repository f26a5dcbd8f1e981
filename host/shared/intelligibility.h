// STOI for the command-line host: two files measured, and a score in plain words.
#pragma once

#include <string>

#include "analysis/stoi.h"

namespace host {

// STOI below which speech counts as unintelligible, and from which it counts
// as followable. Speech in white noise scores about 0.73 at 0 dB SNR (one can
// follow it), 0.63 at -5 dB and 0.54 at -10 dB (one can hardly pick out a
// word), and noise alone about 0.39.
inline constexpr double kUnintelligibleBelow = 0.55;
inline constexpr double kFollowableFrom = 0.70;

// "unintelligible", "hard to follow" or "followable".
const char* intelligibilityReading(double stoi);
// The scale in words, for help texts.
std::string intelligibilityScale();

// "STOI 0.412, best 0.455 at 120 ms: unintelligible" (the reading of the best).
std::string describeScore(const murmelix::analysis::StoiScore& score);

// Measures PROCESSED against REFERENCE, read with libsndfile. A failure naming
// the file for one that cannot be read, or the cause when they cannot be measured.
murmelix::analysis::StoiScore assessFiles(const std::string& referencePath,
                                          const std::string& processedPath);

}  // namespace host
