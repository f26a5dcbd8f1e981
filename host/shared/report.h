// What the user sees besides errors: notes, warnings, the progress bar and the summary.
#pragma once

#include <chrono>
#include <string>

namespace host {

// Shortest decimal text that reads back as the same float.
std::string formatFloat(float value);

// A peak magnitude in decibels relative to full scale, one decimal ("-3.1"),
// or "-inf" for silence.
std::string formatDecibels(float peak);

// A message as one safe line for a terminal: line breaks (which libraries put
// into their messages) become spaces, other control characters (which a file
// or parameter name can hold) are shown as \xNN, trailing blanks go.
std::string asPrintableLine(const std::string& message);

// "murmelix: warning: ..." on standard error, unless quiet.
void printWarning(bool quiet, const std::string& message);
void printNote(bool quiet, const std::string& message);

// A bar on standard error, drawn only when it is a terminal and not quiet;
// redrawn only when the shown percentage changes.
struct ProgressBar {
    bool enabled = false;
    long long totalFrames = 0;  // 0: unknown, no bar
    int shownPercent = -1;
};

ProgressBar startProgressBar(bool quiet, long long totalFrames);
void updateProgressBar(ProgressBar& bar, long long framesDone);
void clearProgressBar(ProgressBar& bar);

// One bar for a whole batch, on standard error when it is a terminal and not
// quiet: files finished and seconds of audio written; filled by audio when
// the total is known (0: by files).
struct BatchProgressBar {
    bool enabled = false;
    int totalFiles = 0;
    double totalSeconds = 0.0;
    std::string shown;
};

BatchProgressBar startBatchProgressBar(bool quiet, int totalFiles, double totalSeconds);
void updateBatchProgressBar(BatchProgressBar& bar, int filesFinished, double secondsDone);
void clearBatchProgressBar(BatchProgressBar& bar);

// The figures of one run, gathered while writing.
struct RunFigures {
    long long framesWritten = 0;
    double sampleRateHz = 0.0;
    float peak = 0.0f;  // largest magnitude of the finite output samples
    long long nonFiniteSamples = 0;
    std::chrono::steady_clock::duration elapsed{};
    std::string assessment;  // STOI of the output against the input, when asked for
    // With ranges: "3 ranges, 2.25 s scrambled", and the figures it says.
    std::string scrambled;
    int rangesScrambled = 0;
    double secondsScrambled = 0.0;
};

// "550x real time", or "too fast to time" when no time could be measured.
std::string formatSpeed(double audioSeconds, double wallSeconds);

// A warning when `samples` non-finite samples were written to `outputPath` (none for 0): float
// files keep them, measured as silence where the run was assessed; integer files hold 0.
void warnOfNonFiniteOutput(bool quiet, const std::string& outputPath, long long samples,
                           bool floatOutput, bool assessed);

// One line on standard output: seconds of audio, speed, peak; then a warning
// line when non-finite samples came out of the module.
void printSummary(bool quiet, const std::string& outputPath, const RunFigures& figures,
                  bool floatOutput);

}  // namespace host
