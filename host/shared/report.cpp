// What the user sees besides errors: notes, warnings, the progress bar and the summary.
#include "host/shared/report.h"

#include <unistd.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace host {

std::string formatFloat(float value) {
    char text[32];
    std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string formatDecibels(float peak) {
    // Written as a negation so that NaN lands here along with zero and negative peaks, none of
    // which has a usable logarithm. A peak of 0.5 goes on to give "-6.0".
    if (!(peak > 0.0f)) return "-inf";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(static_cast<double>(peak)));
    return text;
}

// Keeps a message on one line and stops control characters, which a file name may contain, from
// acting on the terminal: an escape character comes out as \x1B. Line breaks become spaces, and
// trailing spaces are cut.
std::string asPrintableLine(const std::string& message) {
    std::string line;
    for (const char c : message) {
        // Where char is signed, the bytes of UTF-8 text are negative and would pass for control
        // characters in the test below.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r') {
            line += ' ';
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

void printWarning(bool quiet, const std::string& message) {
    if (!quiet) std::fprintf(stderr, "murmelix: warning: %s\n", asPrintableLine(message).c_str());
}

void printNote(bool quiet, const std::string& message) {
    if (!quiet) std::fprintf(stderr, "murmelix: note: %s\n", asPrintableLine(message).c_str());
}

namespace {

constexpr int kBarWidth = 40;

// The carriage return puts each bar over the previous one without erasing it. With no newline to
// end the line, the flush makes sure that it shows at once.
void drawBar(int filled, const char* text) {
    char cells[kBarWidth + 1];
    for (int cell = 0; cell < kBarWidth; ++cell) cells[cell] = cell < filled ? '#' : '.';
    cells[kBarWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %s", cells, text);
    std::fflush(stderr);
}

}  // namespace

ProgressBar startProgressBar(bool quiet, long long totalFrames) {
    ProgressBar bar;
    // No bar when standard error is not a terminal, nor when the length is unknown or zero; the
    // latter also keeps updateProgressBar from dividing by zero.
    bar.enabled = !quiet && totalFrames > 0 && isatty(STDERR_FILENO);
    bar.totalFrames = totalFrames;
    return bar;
}

void updateProgressBar(ProgressBar& bar, long long framesDone) {
    if (!bar.enabled) return;
    long long done = framesDone < bar.totalFrames ? framesDone : bar.totalFrames;
    // Multiplying first keeps the integer division useful: 1 of 3 frames gives 33, where dividing
    // first would give 0 until the very end. The clamp above holds the result to 100.
    int percent = static_cast<int>(done * 100 / bar.totalFrames);
    // Redraws only when the whole percentage changes, however often this is called.
    if (percent == bar.shownPercent) return;
    bar.shownPercent = percent;
    char text[8];
    // Padding to three digits keeps the text the same width, so a redraw covers the old one
    // completely.
    std::snprintf(text, sizeof text, "%3d%%", percent);
    drawBar(percent * kBarWidth / 100, text);
}

void clearProgressBar(ProgressBar& bar) {
    // A negative percentage means that no bar is on the screen. Setting it back to -1 below lets
    // the next update draw again even at the same percentage.
    if (!bar.enabled || bar.shownPercent < 0) return;
    // Returns to the start of the line and erases it, so that other output can begin there.
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    bar.shownPercent = -1;
}

BatchProgressBar startBatchProgressBar(bool quiet, int totalFiles, double totalSeconds) {
    BatchProgressBar bar;
    bar.enabled = !quiet && totalFiles > 0 && isatty(STDERR_FILENO);
    bar.totalFiles = totalFiles;
    bar.totalSeconds = totalSeconds;
    return bar;
}

void updateBatchProgressBar(BatchProgressBar& bar, int filesFinished, double secondsDone) {
    if (!bar.enabled) return;
    char text[96];
    double fraction;
    // Progress goes by audio length when the total is known: 30 of 120 s fills 10 of the 40 cells.
    // Otherwise it goes by finished files, whose total is above zero whenever the bar is enabled.
    if (bar.totalSeconds > 0.0) {
        fraction = std::min(1.0, secondsDone / bar.totalSeconds);
        std::snprintf(text, sizeof text, "%d/%d files, %.0f/%.0f s of audio", filesFinished,
                      bar.totalFiles, secondsDone, bar.totalSeconds);
    } else {
        fraction = static_cast<double>(filesFinished) / bar.totalFiles;
        std::snprintf(text, sizeof text, "%d/%d files, %.0f s of audio", filesFinished,
                      bar.totalFiles, secondsDone);
    }
    // Compares the text and not the fraction, so the bar is redrawn when a file finishes or the
    // rounded seconds change.
    if (text == bar.shown) return;
    bar.shown = text;
    drawBar(static_cast<int>(fraction * kBarWidth), text);
}

void clearBatchProgressBar(BatchProgressBar& bar) {
    if (!bar.enabled || bar.shown.empty()) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    bar.shown.clear();
}

// For example, 60 s of audio in 0.5 s gives "120x real time". A clock that measured no time at all
// would otherwise mean dividing by zero.
std::string formatSpeed(double audioSeconds, double wallSeconds) {
    char speed[32];
    if (wallSeconds > 0.0)
        std::snprintf(speed, sizeof speed, "%.0fx real time", audioSeconds / wallSeconds);
    else
        std::snprintf(speed, sizeof speed, "too fast to time");
    return speed;
}

void warnOfNonFiniteOutput(bool quiet, const std::string& outputPath, long long samples,
                           bool floatOutput, bool assessed) {
    // A count of zero is the normal case and prints nothing.
    if (samples <= 0) return;
    printWarning(
        quiet, outputPath + ": " + std::to_string(samples) + " non-finite output samples" +
                   (floatOutput ? (assessed ? " (measured as silence)" : "") : " (written as 0)"));
}

void printSummary(bool quiet, const std::string& outputPath, const RunFigures& figures,
                  bool floatOutput) {
    // Quiet also drops the warning about non-finite samples at the end.
    if (quiet) return;
    const double audioSeconds = static_cast<double>(figures.framesWritten) / figures.sampleRateHz;
    const std::string speed =
        formatSpeed(audioSeconds, std::chrono::duration<double>(figures.elapsed).count());
    const std::string peak = formatDecibels(figures.peak) + " dBFS";
    // No flush here: main() flushes standard output last and reports a failure.
    std::printf("murmelix: %s: %.2f s of audio, %s, peak %s%s%s%s%s\n",
                asPrintableLine(outputPath).c_str(), audioSeconds, speed.c_str(), peak.c_str(),
                figures.scrambled.empty() ? "" : "; ", figures.scrambled.c_str(),
                figures.assessment.empty() ? "" : "; ", figures.assessment.c_str());
    // A non-empty assessment text is what tells the warning that the output was measured.
    warnOfNonFiniteOutput(quiet, outputPath, figures.nonFiniteSamples, floatOutput,
                          !figures.assessment.empty());
}

}  // namespace host
