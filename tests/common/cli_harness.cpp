// Test harness for the command-line host: runs it, makes and reads audio files, drives the module
// directly.
#include "tests/common/cli_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "include/murmelix.h"

namespace clitest {

// Runs programs as child processes for the tests, and drives the module in the test's own process.
// A run forks, points the child's standard streams at files or a pipe, execs, then waits and
// gathers the exit status or signal and the captured text into a CliResult. runCli and runProgram
// do all of this in one call; startCli and finishCli split it so that a test can act while the
// child runs, and both need the same capture folder. DirectModule renders a buffer without the
// host.
const char* const kCliPath = MURMELIX_CLI_PATH;
const char* const kModulePath = MURMELIX_MODULE_PATH;
const char* const kStubMissingSymbolPath = MURMELIX_STUB_MISSING_SYMBOL_PATH;
const char* const kStubWrongNamesPath = MURMELIX_STUB_WRONG_NAMES_PATH;
const char* const kPresetFolder = MURMELIX_PRESET_FOLDER;

namespace {

// A file that cannot be opened gives an empty string, not an error. That is what a result's out
// holds when stdout was sent elsewhere and the capture folder has no stdout file.
std::string readWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Starts `command` (its first word a program, looked up in PATH without a slash).
pid_t spawnProgram(const std::vector<std::string>& command, const std::string& captureFolder,
                   const RunOptions& options, int inputPipe = -1) {
    const std::string outPath = captureFolder + "/stdout";
    const std::string errPath = captureFolder + "/stderr";
    // execvp wants mutable char pointers, so argv points into this copy, which must stay unchanged
    // until the exec. It is built before the fork because the child may not allocate.
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        int in = inputPipe >= 0 ? inputPipe : open(options.stdinPath.c_str(), O_RDONLY);
        // stdoutFd wins over stdoutPath, which wins over the capture file.
        int out =
            options.stdoutFd >= 0
                ? options.stdoutFd
                : open(options.stdoutPath.empty() ? outPath.c_str() : options.stdoutPath.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Setup failures exit with 127, like a failed exec below, so the parent sees them as an
        // exit status and not as an exception.
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Ignored signals stay ignored across exec, so a setting of the test runner would
        // otherwise reach the child. The calls for SIGKILL and SIGSTOP fail without effect.
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
            signal(signalNumber, SIG_DFL);
        // The blocked-signal mask survives exec too.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (options.fileSizeLimitBytes > 0) {
            struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimitBytes),
                                   static_cast<rlim_t>(options.fileSizeLimitBytes)};
            // Writing past the limit raises SIGXFSZ, which ends the child by default; the limit
            // also covers its captured output files.
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.cpuLimitSeconds > 0) {
            // This limits processor time, not elapsed time, so a child that only sleeps is not
            // stopped by it.
            const struct rlimit cpu = {static_cast<rlim_t>(options.cpuLimitSeconds),
                                       static_cast<rlim_t>(options.cpuLimitSeconds)};
            setrlimit(RLIMIT_CPU, &cpu);
        }
        // A core file, should one be written all the same, lands where the test sees it.
        if (chdir(captureFolder.c_str()) != 0) _exit(127);
        // The stream files were opened relative to the test's working folder, but a relative
        // program path or argument is resolved in the capture folder.
        execvp(argv[0], argv.data());
        // Reached only when exec fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    return pid;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::string& captureFolder,
            const RunOptions& options, int inputPipe = -1) {
    std::vector<std::string> command = {kCliPath};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return spawnProgram(command, captureFolder, options, inputPipe);
}

// Blocks until the child ends and reaps it, so it can be called only once per pid. The files are
// read after that, when the child has finished writing.
CliResult collect(pid_t pid, const std::string& outPath, const std::string& errPath) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    CliResult result;
    // A child either exits or is killed by a signal, so one of the two fields keeps its initial
    // value.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signalNumber = WTERMSIG(status);
    result.out = readWholeFile(outPath);
    result.err = readWholeFile(errPath);
    return result;
}

}  // namespace

// Starts `command` with its standard output on a new pipe; returns the pipe's read end.
int startProducer(const std::vector<std::string>& command, pid_t& producer) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    producer = fork();
    if (producer < 0) throw std::runtime_error("fork failed");
    if (producer == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(ends[1], 1);
        if (quiet >= 0) dup2(quiet, 2);
        close(ends[0]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent's write end must go, or the reader would never see end of file after the producer
    // exits.
    close(ends[1]);
    return ends[0];
}

CliResult runCli(const std::vector<std::string>& arguments, const RunOptions& options) {
    TempFolder capture;
    pid_t producer = -1;
    const int inputPipe =
        options.stdinProducer.empty() ? -1 : startProducer(options.stdinProducer, producer);
    pid_t pid = spawn(arguments, capture.path(), options, inputPipe);
    // Leaves the host as the pipe's reader. If it quits early, the producer's writes then fail
    // instead of blocking on a full pipe, and the wait for it below can end.
    if (inputPipe >= 0) close(inputPipe);
    CliResult result = collect(pid, capture / "stdout", capture / "stderr");
    if (producer > 0) waitpid(producer, nullptr, 0);
    return result;
}

// Standard input comes from options.stdinPath; a stdinProducer is started only by runCli.
CliResult runProgram(const std::vector<std::string>& command, const RunOptions& options) {
    TempFolder capture;
    const pid_t pid = spawnProgram(command, capture.path(), options);
    return collect(pid, capture / "stdout", capture / "stderr");
}

// The caller owns the pid and must pass it to finishCli, keeping the folder until then.
pid_t startCli(const std::vector<std::string>& arguments, const std::string& captureFolder,
               const RunOptions& options) {
    return spawn(arguments, captureFolder, options);
}

CliResult finishCli(pid_t pid, const std::string& captureFolder) {
    return collect(pid, captureFolder + "/stdout", captureFolder + "/stderr");
}

// Polls every 5 ms for up to 60 seconds. The condition is tested before the deadline, so one that
// already holds returns at once.
bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // A last entry has no colon after it, so end is clamped to the size and start moves past it.
    // For "/a:/b", size 5, start goes 0, 3, 6 and the loop stops.
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A final newline adds no empty line: "a\nb\n" gives 2 lines, "a\n\nb" gives 3, and empty text
// gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

std::string fileBytes(const std::string& path) { return readWholeFile(path); }

void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// A folder that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) return names;
    while (struct dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    // readdir promises no order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

DirectModule::DirectModule() : module_(kModulePath) {}

int DirectModule::paramCount() const { return module_.getParamCount(); }

void DirectModule::paramInfo(int index, float& minValue, float& maxValue, float& defaultValue,
                             std::string& name) const {
    // Zeroed first, so a field the module leaves alone reads as zero.
    ParamInfo info{};
    module_.getParamInfo(index, &info);
    minValue = info.minValue;
    maxValue = info.maxValue;
    defaultValue = info.defaultValue;
    // The length is bounded by the array, so a name that fills it without a terminator is not read
    // past its end.
    name.assign(info.name, strnlen(info.name, sizeof info.name));
}

std::vector<float> DirectModule::render(const AudioFile& input, const std::map<int, float>& params,
                                        long long tailFrames) {
    const long long inputFrames = input.info.frames;
    // The tail stays silent: 100 input frames and 50 tail frames make 300 floats, the last 100 of
    // them zero.
    std::vector<float> stereo(static_cast<size_t>(2 * (inputFrames + tailFrames)), 0.0f);
    for (long long frame = 0; frame < inputFrames; ++frame) {
        const bool mono = input.info.channels == 1;
        // Frame 3 of a mono input copies sample 3 to both sides; a stereo one takes samples 6 and
        // 7. The input must have one or two channels.
        stereo[2 * frame] = input.samples[mono ? frame : 2 * frame];
        stereo[2 * frame + 1] = input.samples[mono ? frame : 2 * frame + 1];
    }
    // Defaults go first so that the values in the map have the last word; all are set before init.
    module_.setDefaultParams();
    for (const auto& [index, value] : params) module_.setParam(index, value);
    module_.init(static_cast<double>(input.info.samplerate));
    // Everything is rendered in place in a single call, so the total number of frames must fit in
    // an int.
    module_.process(stereo.data(), static_cast<int>(inputFrames + tailFrames), 2);
    return stereo;
}

}  // namespace clitest
