// Test harness for the command-line host: runs it, makes and reads audio files, drives the module
// directly.
#pragma once

#include <sndfile.h>
#include <sys/types.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/common/audio_files.h"
#include "tests/common/bits.h"
#include "tests/common/loaded_module.h"
#include "tests/common/temp_folder.h"
#include "tests/common/test_signals.h"

namespace clitest {

using murmelix_test::TempFolder;

struct CliResult {
    int exitStatus = -1;   // -1 when ended by a signal
    int signalNumber = 0;  // the signal that ended it, or 0
    std::string out;
    std::string err;
};

struct RunOptions {
    long long fileSizeLimitBytes = 0;  // RLIMIT_FSIZE for the run; 0: none
    std::string stdinPath = "/dev/null";
    // When set, a real process whose standard output is the run's standard
    // input, through a pipe (e.g. {"sox", "in.wav", "-t", "wav", "-"}).
    std::vector<std::string> stdinProducer;
    std::string stdoutPath;    // where standard output goes instead of `out`
    int stdoutFd = -1;         // or this descriptor (e.g. a pipe's write end)
    long cpuLimitSeconds = 0;  // RLIMIT_CPU, soft and hard as `ulimit -t` sets them; 0: none
};

// Every run starts with every signal at its default and none blocked, whatever
// the test was started with (nohup, a CI runner), dumps no core, and works in
// the folder its output is captured in.

// Runs the built murmelix with these arguments and waits for it.
CliResult runCli(const std::vector<std::string>& arguments, const RunOptions& options = {});

// Runs another program (found in PATH) the same way, e.g. a tool that runs murmelix itself.
CliResult runProgram(const std::vector<std::string>& command, const RunOptions& options = {});

// Starts murmelix with output captured to files in `captureFolder`; finishCli() waits for it.
pid_t startCli(const std::vector<std::string>& arguments, const std::string& captureFolder,
               const RunOptions& options = {});
CliResult finishCli(pid_t pid, const std::string& captureFolder);

// Looks at `condition` every 5 ms until it holds, for a minute at most;
// whether it came to hold.
bool waitUntil(const std::function<bool()>& condition);

// Whether a program of that name is in PATH.
bool onPath(const std::string& program);

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

using murmelix_test::AudioFile;
using murmelix_test::readAudioFile;
using murmelix_test::writeAudioFile;

std::string fileBytes(const std::string& path);
void writeTextFile(const std::string& path, const std::string& text);

// Names in a folder (hidden ones too), sorted, without "." and "..".
std::vector<std::string> folderEntries(const std::string& path);

// Murmelix.so driven directly as a host would, for the expected outputs.
class DirectModule {
public:
    DirectModule();  // dlopens the built module
    int paramCount() const;
    void paramInfo(int index, float& minValue, float& maxValue, float& defaultValue,
                   std::string& name) const;

    // Stereo output of the input file's samples (mono doubled), followed by
    // `tailFrames` of silence, at the file's rate, with every parameter at its
    // default except those in `params`.
    std::vector<float> render(const AudioFile& input, const std::map<int, float>& params,
                              long long tailFrames);

private:
    murmelix_test::LoadedModule module_;
};

extern const char* const kCliPath;
extern const char* const kModulePath;
extern const char* const kStubMissingSymbolPath;
extern const char* const kStubWrongNamesPath;
extern const char* const kPresetFolder;

}  // namespace clitest
