// `murmelix process IN... -o DIR`: many files at once, one private module per worker.
#include "host/batch/batch_processor.h"

#include <sched.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/batch/batch_plan.h"
#include "host/shared/file_run.h"
#include "host/shared/host_error.h"
#include "host/shared/interruption.h"
#include "host/shared/module_settings.h"
#include "host/shared/report.h"
#include "host/shared/safe_output.h"
#include "host/shared/setting_warnings.h"
#include "instance/errors.h"
#include "instance/instance.h"

namespace host {

namespace {

namespace instance = murmelix::instance;

enum class Outcome { kNotStarted, kSkipped, kDone, kFailed, kInterrupted };

// What became of one file. Written only by the worker that took the file,
// read by the main thread after joining it.
struct FileOutcome {
    Outcome outcome = Outcome::kNotStarted;
    FileRunResult result;
    std::string error;
    std::vector<std::string> notes;
};

// Progress shared between the workers and the main thread, which draws it.
struct SharedProgress {
    std::atomic<long long> audioMicroseconds{0};
    std::atomic<int> filesFinished{0};
    std::mutex mutex;
    std::condition_variable workerEnded;
    int workersRunning = 0;  // guarded by mutex
};

// A batch file's listener: notes are kept for the report at the end, where
// they cannot break the bar; the settings' warnings were given once for the
// whole batch.
class BatchListener : public FileRunListener {
public:
    BatchListener(FileOutcome& outcome, SharedProgress& progress)
        : outcome_(outcome), progress_(progress) {}
    void note(const std::string& message) override { outcome_.notes.push_back(message); }
    void warning(const std::string&) override {}
    void started(long long, int sampleRateHz) override { sampleRateHz_ = sampleRateHz; }
    // The shared count is of whole microseconds of this file so far, so
    // rounding never accumulates over blocks.
    void progressed(long long framesWritten) override {
        const long long microseconds = framesWritten * 1000000 / sampleRateHz_;
        progress_.audioMicroseconds += microseconds - reportedMicroseconds_;
        reportedMicroseconds_ = microseconds;
    }
    void stopped() override {}

private:
    FileOutcome& outcome_;
    SharedProgress& progress_;
    long long sampleRateHz_ = 1;
    long long reportedMicroseconds_ = 0;
};

int usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    return std::max(1, CPU_COUNT(&cores));
}

// Seconds of audio the batch will write, for the bar; 0 when a file does not say.
double plannedSeconds(const std::vector<BatchFile>& files, double tailSeconds) {
    double total = 0.0;
    for (const BatchFile& file : files) {
        if (file.skipped) continue;
        if (file.seconds < 0.0) return 0.0;
        total += file.seconds + tailSeconds;
    }
    return total;
}

// The files to process, longest first: the last file to start then is a
// short one, and the workers end close together. The outcomes are reported
// in the order given all the same.
std::vector<size_t> longestFirst(const std::vector<BatchFile>& files) {
    std::vector<size_t> order;
    for (size_t index = 0; index < files.size(); ++index)
        if (!files[index].skipped) order.push_back(index);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return files[a].seconds > files[b].seconds; });
    return order;
}

std::string formatCount(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Every worker's private copy of the module, loaded before the first file is
// touched, so that a module that does not load is one error and nothing is
// written. Where a further copy cannot be made (a file-size limit, no memory
// file), the batch runs on the copies it has, with a note why.
std::vector<std::unique_ptr<instance::Instance>> loadWorkerModules(const Arguments& arguments,
                                                                   int workerCount) {
    const std::string modulePath = modulePathOf(arguments);
    std::vector<std::unique_ptr<instance::Instance>> modules;
    for (int worker = 0; worker < workerCount; ++worker) {
        try {
            modules.push_back(
                std::make_unique<instance::Instance>(modulePath, instance::ModuleCopy::kPrivate));
        } catch (const instance::ModuleError& error) {
            if (modules.empty()) throw;
            printNote(arguments.quiet, "running " + formatCount(worker, "worker", "workers") +
                                           " of " + std::to_string(workerCount) + ": " +
                                           error.what());
            break;
        }
        if (!modules.back()->loadNote().empty())
            printNote(arguments.quiet, modules.back()->loadNote());
    }
    return modules;
}

// What the workers share: the files in the order they are taken, and where
// each one's outcome goes.
struct BatchWork {
    const Arguments& arguments;
    const instance::ParamValues& values;
    const std::optional<RangeSelection>& ranges;
    const std::vector<BatchFile>& files;
    std::vector<size_t> order;
    std::vector<FileOutcome>& outcomes;
    SharedProgress progress;
    std::atomic<size_t> nextFile{0};
};

// One worker: takes the next file until there is none or a signal was noted.
void runWorker(BatchWork& work, const instance::Instance& module) {
    for (;;) {
        if (interruptSignal() != 0) break;
        const size_t next = work.nextFile++;
        if (next >= work.order.size()) break;
        const size_t index = work.order[next];
        const BatchFile& file = work.files[index];
        FileOutcome& outcome = work.outcomes[index];
        BatchListener listener(outcome, work.progress);
        try {
            // Every file starts from the module's initial state, as a
            // freshly loaded module gives it to a one-file run.
            module.setDefaultParams();
            outcome.result = runFile(file.inputPath, file.outputPath, work.arguments, work.values,
                                     work.ranges, module, listener, WrittenNote::kUnlisted);
            outcome.outcome = Outcome::kDone;
        } catch (const std::exception& error) {
            outcome.outcome = interruptSignal() != 0 ? Outcome::kInterrupted : Outcome::kFailed;
            outcome.error = error.what();
        }
        ++work.progress.filesFinished;
    }
    module.shutdown();
    const std::lock_guard<std::mutex> ending(work.progress.mutex);
    --work.progress.workersRunning;
    work.progress.workerEnded.notify_all();
}

// Runs one worker on each module and draws the bar until the last has ended.
// Where a thread cannot start (a limit on processes or threads, on address
// space), the batch goes on with those that did, with a note; with none, it
// is one error.
void runWorkers(BatchWork& work, const std::vector<std::unique_ptr<instance::Instance>>& modules,
                BatchProgressBar& bar, bool quiet) {
    SharedProgress& progress = work.progress;
    std::vector<std::thread> workers;
    std::string refusal;
    {
        // Only this thread takes the ending signals; the workers see the note.
        const EndingSignalsBlocked blocked;
        const std::lock_guard<std::mutex> starting(progress.mutex);
        for (const auto& module : modules) {
            try {
                workers.emplace_back(runWorker, std::ref(work), std::cref(*module));
            } catch (const std::system_error& error) {
                refusal = error.what();
                break;
            }
            ++progress.workersRunning;
        }
    }
    if (workers.empty()) throw failure("cannot start a worker thread: " + refusal);
    if (!refusal.empty())
        printNote(quiet,
                  "running " +
                      formatCount(static_cast<long long>(workers.size()), "worker", "workers") +
                      " of " + std::to_string(modules.size()) +
                      ": no further thread could start: " + refusal);
    {
        std::unique_lock<std::mutex> waiting(progress.mutex);
        while (progress.workersRunning > 0) {
            progress.workerEnded.wait_for(waiting, std::chrono::milliseconds(100));
            updateBatchProgressBar(bar, progress.filesFinished.load(),
                                   static_cast<double>(progress.audioMicroseconds.load()) / 1e6);
        }
    }
    for (std::thread& worker : workers) worker.join();
    clearBatchProgressBar(bar);
}

struct BatchTally {
    long long done = 0, failed = 0, skipped = 0, notDone = 0;
    double audioSeconds = 0.0;
    long long rangesScrambled = 0;
    double secondsScrambled = 0.0;
};

// Each file's notes, warnings and error, in the order the files were given.
BatchTally reportOutcomes(bool quiet, const std::vector<BatchFile>& files,
                          const std::vector<FileOutcome>& outcomes) {
    BatchTally tally;
    for (size_t index = 0; index < files.size(); ++index) {
        const FileOutcome& outcome = outcomes[index];
        for (const std::string& note : outcome.notes) printNote(quiet, note);
        switch (outcome.outcome) {
        case Outcome::kDone: {
            ++tally.done;
            const RunFigures& figures = outcome.result.figures;
            tally.audioSeconds += static_cast<double>(figures.framesWritten) / figures.sampleRateHz;
            tally.rangesScrambled += figures.rangesScrambled;
            tally.secondsScrambled += figures.secondsScrambled;
            // A batch is never assessed.
            warnOfNonFiniteOutput(quiet, files[index].outputPath, figures.nonFiniteSamples,
                                  outcome.result.floatOutput, false);
            break;
        }
        case Outcome::kFailed:
            ++tally.failed;
            std::fprintf(stderr, "murmelix: %s\n", asPrintableLine(outcome.error).c_str());
            break;
        case Outcome::kSkipped: ++tally.skipped; break;
        case Outcome::kNotStarted:
        case Outcome::kInterrupted: ++tally.notDone; break;
        }
    }
    return tally;
}

// The last line: what an interruption left, or the summary.
void printBatchEnd(const Arguments& arguments, bool withRanges, const BatchTally& tally,
                   double wallSeconds) {
    if (interruptSignal() != 0) {
        std::fprintf(stderr, "murmelix: interrupted; %s written, %s skipped, %s not written%s\n",
                     formatCount(tally.done, "file", "files").c_str(),
                     std::to_string(tally.skipped).c_str(), std::to_string(tally.notDone).c_str(),
                     tally.notDone > 0 ? " (--skip-existing resumes)" : "");
        return;
    }
    if (arguments.quiet) return;
    const std::string speed = formatSpeed(tally.audioSeconds, wallSeconds);
    const std::string scrambled =
        withRanges ? "; " + describeScrambled(tally.rangesScrambled, tally.secondsScrambled) : "";
    // No flush here: main() flushes standard output last and reports a failure.
    std::printf("murmelix: %s: %s done, %lld failed, %lld skipped; %.2f s of audio, %s%s\n",
                asPrintableLine(arguments.outputFolder).c_str(),
                formatCount(tally.done, "file", "files").c_str(), tally.failed, tally.skipped,
                tally.audioSeconds, speed.c_str(), scrambled.c_str());
}

}  // namespace

int processBatch(const Arguments& arguments, const instance::ParamValues& values,
                 const std::optional<RangeSelection>& ranges) {
    const std::vector<BatchFile> files = planBatch(arguments);
    const int jobs = arguments.jobs > 0 ? arguments.jobs : usableCores();
    const size_t toDo = static_cast<size_t>(
        std::count_if(files.begin(), files.end(), [](const BatchFile& f) { return !f.skipped; }));
    const int workerCount = static_cast<int>(std::min<size_t>(jobs, std::max<size_t>(toDo, 1)));
    const auto modules = loadWorkerModules(arguments, workerCount);
    for (const std::string& warning : settingWarnings(values, *modules[0]))
        printWarning(arguments.quiet, warning);

    std::vector<FileOutcome> outcomes(files.size());
    for (size_t index = 0; index < files.size(); ++index)
        if (files[index].skipped) outcomes[index].outcome = Outcome::kSkipped;

    const auto started = std::chrono::steady_clock::now();
    BatchWork work{arguments, values, ranges, files, longestFirst(files), outcomes, {}, {}};
    BatchProgressBar bar =
        startBatchProgressBar(arguments.quiet, static_cast<int>(toDo),
                              arguments.quiet ? 0.0 : plannedSeconds(files, arguments.tailSeconds));
    runWorkers(work, modules, bar, arguments.quiet);
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const BatchTally tally = reportOutcomes(arguments.quiet, files, outcomes);
    printBatchEnd(arguments, ranges.has_value(), tally, wallSeconds);
    return tally.failed > 0 ? kExitFailure : kExitSuccess;
}

int runBatchCommand(const Arguments& arguments) {
    const instance::ParamValues values = resolveSettings(arguments);
    return processBatch(arguments, values,
                        selectRanges(arguments.ranges, [&](const std::string& warning) {
                            printWarning(arguments.quiet, warning);
                        }));
}

}  // namespace host
