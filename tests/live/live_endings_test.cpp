// Every way a `murmelix live` run ends: by command, end of input, duration, signal, the server
// going away, or no server at all. The recordings are complete, of one length, in place, with no
// temporary file left, and still bit-exact.
#include <gtest/gtest.h>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/bits.h"
#include "tests/common/jack_server.h"
#include "tests/common/param_sets.h"
#include "tests/live/offline_render.h"
#include "tests/live/recording_checks.h"
#include "tests/live/scenario.h"

using namespace livetest;

namespace {

// Selects what the test does in its switch to bring the run to an end. The two duration kinds also
// add --duration and have the recorded length checked to the frame.
enum class Ending {
    kQuit,
    kEndOfInput,
    kDuration,                // stdin stays open
    kDurationPastEndOfInput,  // stdin ends at once; the duration still holds
    kSignal,
};

struct EndingCase {
    const char* name;
    Ending ending;
    // Zero in the cases that are not timed, where it is never passed on.
    double durationSeconds;  // for --duration
    int signalNumber;        // for kSignal
};

const EndingCase kEndingCases[] = {
    {"Quit", Ending::kQuit, 0, 0},
    {"EndOfInput", Ending::kEndOfInput, 0, 0},
    {"Duration", Ending::kDuration, 1.25, 0},
    // 0.75002 s is 36000.96 frames: the run is 36001 long.
    {"DurationRoundedToFrames", Ending::kDuration, 0.75002, 0},
    {"DurationPastEndOfInput", Ending::kDurationPastEndOfInput, 1.0, 0},
    {"SIGINT", Ending::kSignal, 0, SIGINT},
    {"SIGTERM", Ending::kSignal, 0, SIGTERM},
};

class LiveEnding : public ::testing::TestWithParam<EndingCase> {};

// The recordings are bit-exact and the folder holds them and nothing else.
void checkRecordings(const Scenario& scenario, Recordings& recordings) {
    // Comparing the whole listing, not just looking for the two files, is what shows that no
    // temporary file remains.
    EXPECT_EQ(clitest::folderEntries(scenario.folder.path()),
              (std::vector<std::string>{"in.wav", "out.wav"}));
    // A failed ASSERT only leaves this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(readRecordings(scenario.outputPath(), scenario.inputPath(),
                               murmelix_test::kServerRateHz, recordings));
    // Without this, two empty recordings would have no differing frame and pass the comparison
    // below.
    ASSERT_GT(recordings.frames(), 0);
    // Renders the recorded input again offline and compares it with the recorded output. Default
    // parameters are right only because these tests send no setting changes; -1 means that no
    // frame differs.
    const std::vector<float> offline = renderOffline(
        recordings.input.samples, murmelix_test::kServerRateHz, murmelix_test::defaultParams());
    EXPECT_EQ(murmelix_test::firstDifferentFrame(offline, recordings.output.samples), -1)
        << "of " << recordings.frames() << " frames";
}

}  // namespace

TEST_P(LiveEnding, EndsAsAskedWithCompleteRecordings) {
    const EndingCase& test = GetParam();
    Scenario scenario(256);
    const bool timed =
        test.ending == Ending::kDuration || test.ending == Ending::kDurationPastEndOfInput;
    std::vector<std::string> extra;
    // std::to_string writes six decimals, so 0.75002 arrives as "0.750020" and loses nothing.
    if (timed) extra = {"--duration", std::to_string(test.durationSeconds)};
    LiveRun& live = scenario.run(extra);
    switch (test.ending) {
    case Ending::kQuit:
        // Lets the run record for a while before it is told to end, so that there is something to
        // compare.
        scenario.feeder.playFor(0.8);
        live.send("quit");
        break;
    case Ending::kEndOfInput:
        scenario.feeder.playFor(0.8);
        live.closeInput();
        break;
    // Nothing to do here: the test's end of the pipe stays open until the run has ended, so only
    // the duration can have ended it.
    case Ending::kDuration: break;
    // The length check below shows that the run still went on for its full second.
    case Ending::kDurationPastEndOfInput: live.closeInput(); break;
    case Ending::kSignal:
        scenario.feeder.playFor(0.8);
        kill(live.pid(), test.signalNumber);
        break;
    }
    const clitest::CliResult result = live.finish();
    if (test.ending == Ending::kSignal) {
        // The run has to die of the signal itself once its files are written, rather than turn it
        // into an exit status.
        EXPECT_EQ(result.signalNumber, test.signalNumber) << "exit status " << result.exitStatus;
        // This must be the whole of standard error, with the output recording named before the
        // input one.
        EXPECT_EQ(clitest::linesOf(result.err),
                  std::vector<std::string>{"murmelix: interrupted; " + scenario.outputPath() +
                                           " and " + scenario.inputPath() + " written"});
    } else {
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
    Recordings recordings;
    ASSERT_NO_FATAL_FAILURE(checkRecordings(scenario, recordings));
    if (timed) {
        // Rounded to the nearest frame: 1.25 s at 48000 Hz is 60000 frames, while cutting off
        // 36000.96 would give 36000, one short.
        EXPECT_EQ(recordings.frames(),
                  std::lround(test.durationSeconds * murmelix_test::kServerRateHz));
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, LiveEnding, ::testing::ValuesIn(kEndingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With one recording, the interrupted line names that one file.
TEST(LiveEndingBySignal, NamesTheOneRecording) {
    murmelix_test::JackServer server(128);
    FeederClient feeder(server.name());
    clitest::TempFolder folder;
    LiveRun live({"--server", server.name(), "--name", murmelix_test::uniqueName("murmelix"),
                  "--connect-in", feeder.leftPort(), "--record", folder / "out.caf"});
    // The signal is sent only after the running line, so it meets a run that is under way and not
    // one still starting.
    ASSERT_TRUE(live.waitUntilRunning());
    feeder.playFor(0.5);
    kill(live.pid(), SIGINT);
    const clitest::CliResult result = live.finish();
    EXPECT_EQ(result.signalNumber, SIGINT) << "exit status " << result.exitStatus;
    EXPECT_EQ(
        clitest::linesOf(result.err),
        std::vector<std::string>{"murmelix: interrupted; " + (folder / "out.caf") + " written"});
    EXPECT_EQ(clitest::folderEntries(folder.path()), std::vector<std::string>{"out.caf"});
    const clitest::AudioFile recording = clitest::readAudioFile(folder / "out.caf");
    // The mask keeps the sample encoding and drops the container type. With no input recording
    // there is nothing to render again, so only the encoding and a length above zero are checked.
    EXPECT_EQ(recording.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    EXPECT_GT(recording.info.frames, 0);
}

namespace {

// The parameter is the signal sent to the server, not to the run.
class ServerGoesAway : public ::testing::TestWithParam<int> {};

}  // namespace

// The server ends under the run (SIGTERM: an orderly shutdown; SIGKILL: gone at once).
TEST_P(ServerGoesAway, RunEndsWithStatusOneAndRecordingsUpToThatPoint) {
    Scenario scenario(256);
    LiveRun& live = scenario.run();
    scenario.feeder.playFor(0.8);
    scenario.server.kill(GetParam());
    const clitest::CliResult result = live.finish();
    // The status is 1 for both signals, however abruptly the server went. This differs from a
    // signal to the run itself, which shows as a signal number.
    EXPECT_EQ(result.exitStatus, 1) << "signal " << result.signalNumber << "\n" << result.err;
    EXPECT_NE(result.err.find("JACK server"), std::string::npos) << result.err;
    Recordings recordings;
    ASSERT_NO_FATAL_FAILURE(checkRecordings(scenario, recordings));
    // At least what was played before the server went.
    EXPECT_GE(recordings.frames(), murmelix_test::kServerRateHz * 8 / 10);
}

INSTANTIATE_TEST_SUITE_P(Signals, ServerGoesAway, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& info) {
                             // Everything but SIGTERM is called SIGKILL here, so a further signal
                             // needs a name of its own: test names must not repeat.
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGKILL");
                         });

namespace {

struct NoServerCase {
    const char* name;
    // Both routes name the same kind of unused server and must lead to the same message.
    bool throughEnvironment;  // $JACK_DEFAULT_SERVER instead of --server
};

class NoServer : public ::testing::TestWithParam<NoServerCase> {};

}  // namespace

TEST_P(NoServer, OneLineNamingTheServerWhatToInstallAndStatusOne) {
    const std::string name = murmelix_test::unusedServerName();
    clitest::TempFolder folder;
    // A recording is asked for so that the empty folder below means something: a run that never
    // reached a server must not leave a file.
    std::vector<std::string> arguments = {"live", "--record", folder / "out.wav"};
    if (GetParam().throughEnvironment) {
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    } else {
        arguments.insert(arguments.end(), {"--server", name});
    }
    const clitest::CliResult result = clitest::runCli(arguments);
    // Also runs when the option was used, where there is nothing to clear. It comes before the
    // checks, so a failing one can't leave the variable set for later tests.
    unsetenv("JACK_DEFAULT_SERVER");

    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const std::vector<std::string> lines = clitest::linesOf(result.err);
    // Fatal, because the checks below read lines[0].
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find("JACK server"), std::string::npos) << lines[0];
    // What to install and where to read on.
    for (const char* word : {"jackd2", "pipewire-jack", "man murmelix"})
        EXPECT_NE(lines[0].find(word), std::string::npos) << lines[0];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(clitest::folderEntries(folder.path()), std::vector<std::string>{});
    // It started none either.
    EXPECT_FALSE(murmelix_test::serverReachable(name));
}

INSTANTIATE_TEST_SUITE_P(Named, NoServer,
                         ::testing::Values(NoServerCase{"ByOption", false},
                                           NoServerCase{"ByEnvironment", true}),
                         [](const auto& info) { return std::string(info.param.name); });
