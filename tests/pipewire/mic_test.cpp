// `murmelix mic` on a private PipeWire: the source appears, what is recorded from it is
// scrambled past understanding while the microphone it listens to is not, `off` removes it,
// and the refusals say why.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/cli_harness.h"
#include "tests/pipewire/pipewire_session.h"

namespace {

using clitest::runCli;
using pwtest::PipeWireSession;

constexpr char kTestSource[] = "test-mic";
constexpr char kMicNode[] = "murmelix_mic";
constexpr float kOnsetLevel = 0.02f;

bool isFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Where `file` first rises above kOnsetLevel, in seconds.
double onsetSeconds(const clitest::AudioFile& file) {
    const int channels = file.info.channels;
    for (size_t at = 0; at < file.samples.size(); ++at)
        if (std::fabs(file.samples[at]) > kOnsetLevel)
            return static_cast<double>(at / channels) / file.info.samplerate;
    return 0.0;
}

// `file` from `seconds` on, as 32-bit float WAV.
void writeTrimmed(const clitest::AudioFile& file, double seconds, const std::string& path) {
    const size_t skip = static_cast<size_t>(seconds * file.info.samplerate) * file.info.channels;
    const std::vector<float> rest(file.samples.begin() + std::min(skip, file.samples.size()),
                                  file.samples.end());
    clitest::writeAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, file.info.samplerate,
                            file.info.channels, rest);
}

// `murmelix assess` of `processed` against the speech example: its reading's last words
// ("followable", "unintelligible", ...), with the whole line for failure messages.
std::string readingOf(const std::string& processed, std::string* line) {
    const clitest::CliResult result = runCli({"assess", MURMELIX_SPEECH_PATH, processed});
    *line = result.err + result.out;
    const size_t colon = line->rfind(": ");
    if (result.exitStatus != 0 || colon == std::string::npos) return "";
    // The reading ends the line, or comes before "; N s compared (...)" where
    // the recording's length differs from the reference's.
    std::string reading = line->substr(colon + 2);
    reading = reading.substr(0, reading.find_first_of(";\n"));
    return reading;
}

class MicTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session.skipReason().empty()) GTEST_SKIP() << session.skipReason();
        session.addVirtualSource(kTestSource, "Test mic");
    }

    std::string configFile() const { return session.configHome() + "/murmelix/mic.conf"; }

    // pw-play of the speech example, linked into the test source here (the session manager
    // does not link it, so it starts only then); -1 when it could not be linked.
    pid_t playSpeechIntoTestSource() {
        const pid_t feed =
            session.start({"pw-play", "-P", "{ node.name = speech-feed node.autoconnect = false }",
                           MURMELIX_SPEECH_PATH});
        const bool appeared = clitest::waitUntil([&] {
            std::string ports;
            return session.run({"pw-link", "-o"}, &ports) == 0 &&
                   ports.find("speech-feed:output_MONO") != std::string::npos;
        });
        for (const char* input : {"input_FL", "input_FR"})
            if (!appeared || session.run({"pw-link", "speech-feed:output_MONO",
                                          std::string(kTestSource) + ":" + input}) != 0)
                return -1;
        return feed;
    }

    // The speech example played into the test source while both the source itself and the
    // scrambled microphone are recorded, from the same moment on; each recording trimmed to
    // start where the speech reached the test source.
    void recordSpeech(const std::string& rawPath, const std::string& scrambledPath) {
        const std::string rawFull = session.path("raw-full.wav");
        const std::string scrambledFull = session.path("scrambled-full.wav");
        const pid_t raw = session.start({"pw-record", "--target", kTestSource, rawFull});
        const pid_t scrambled = session.start({"pw-record", "--target", kMicNode, scrambledFull});
        const pid_t feed = playSpeechIntoTestSource();
        ASSERT_GT(feed, 0);
        ASSERT_EQ(session.waitFor(feed, 30.0), std::optional<int>(0)) << "pw-play did not finish";
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        session.stop(raw, SIGINT);
        session.stop(scrambled, SIGINT);

        const clitest::AudioFile rawFile = clitest::readAudioFile(rawFull);
        const clitest::AudioFile scrambledFile = clitest::readAudioFile(scrambledFull);
        const double lag =
            onsetSeconds(rawFile) - onsetSeconds(clitest::readAudioFile(MURMELIX_SPEECH_PATH));
        ASSERT_GT(lag, 0.0) << "the test source never carried the speech";
        writeTrimmed(rawFile, lag, rawPath);
        writeTrimmed(scrambledFile, lag, scrambledPath);
    }

    PipeWireSession session;
};

TEST_F(MicTest, OnMakesAScrambledSourceOfTheDefaultMicrophoneAndOffRemovesIt) {
    const clitest::CliResult on = runCli({"mic", "on"});
    ASSERT_EQ(on.exitStatus, 0) << on.err << on.out;
    EXPECT_NE(on.out.find("listening to Test mic (test-mic)"), std::string::npos) << on.out;
    EXPECT_NE(on.out.find("--target murmelix_mic FILE"), std::string::npos) << on.out;
    EXPECT_TRUE(session.hasNode(kMicNode));
    // What runs, as a PipeWire configuration, in the session's configuration folder only.
    EXPECT_TRUE(isFile(configFile()));
    EXPECT_EQ(clitest::folderEntries(session.configHome()), std::vector<std::string>{"murmelix"});

    const clitest::CliResult status = runCli({"mic", "status"});
    EXPECT_EQ(status.exitStatus, 0);
    for (const char* part : {"on: \"Murmelix microphone\"", "listening to: Test mic (test-mic)",
                             "preset: privacy", "density=6", "mix=1"})
        EXPECT_NE(status.out.find(part), std::string::npos) << part << " in " << status.out;

    const std::string raw = session.path("raw.wav");
    const std::string scrambled = session.path("scrambled.wav");
    recordSpeech(raw, scrambled);
    std::string line;
    EXPECT_EQ(readingOf(raw, &line), "followable") << "the test source itself: " << line;
    std::printf("test source: %s", line.c_str());
    EXPECT_EQ(readingOf(scrambled, &line), "unintelligible") << "the microphone: " << line;
    std::printf("scrambled microphone: %s", line.c_str());

    const clitest::CliResult off = runCli({"mic", "off"});
    EXPECT_EQ(off.exitStatus, 0) << off.err;
    EXPECT_FALSE(session.hasNode(kMicNode));
    EXPECT_FALSE(isFile(configFile()));
    const clitest::CliResult after = runCli({"mic", "status"});
    EXPECT_EQ(after.out, "murmelix mic: off\n");
    const clitest::CliResult again = runCli({"mic", "off"});
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_NE(again.out.find("was not on"), std::string::npos) << again.out;

    // Now that it is gone, the trap the guides warn of: a recording of the missing target gets
    // the unscrambled source, unless it is told not to fall back.
    const pid_t trap = session.start({"pw-record", "--target", kMicNode, session.path("t.wav")});
    const pid_t safe = session.start({"pw-record", "-P", "{ node.dont-reconnect = true }",
                                      "--target", kMicNode, session.path("s.wav")});
    EXPECT_TRUE(clitest::waitUntil([&] {
        std::string links;
        return session.run({"pw-link", "-l"}, &links) == 0 &&
               links.find("test-mic:capture_FL\n  |-> pw-record") != std::string::npos;
    })) << "a recording of a missing target no longer falls back to the default source";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string links;
    session.run({"pw-link", "-l"}, &links);
    size_t recorders = 0;
    for (size_t at = links.find("|-> pw-record"); at != std::string::npos;
         at = links.find("|-> pw-record", at + 1))
        ++recorders;
    EXPECT_EQ(recorders, 2u) << "only the plain recording, both channels:\n" << links;
    session.stop(trap, SIGINT);
    session.stop(safe, SIGINT);
}

// A second `on` replaces the first, here with the bundle named through LV2_PATH as for a
// build folder; the chain ends with the server, so nothing outlives the session.
TEST_F(MicTest, OnAgainReplacesItAndItEndsWithTheServer) {
    ASSERT_EQ(runCli({"mic", "on", "--source", kTestSource}).exitStatus, 0);
    setenv("LV2_PATH", MURMELIX_LV2_PATH, 1);
    const clitest::CliResult again =
        runCli({"mic", "on", "--preset", "unintelligible", "-p", "grainSizeMs=120"});
    unsetenv("LV2_PATH");
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    std::string dump;
    ASSERT_EQ(session.run({"pw-dump", "--no-colors"}, &dump), 0);
    size_t count = 0;
    for (size_t at = dump.find("\"node.name\": \"murmelix_mic\""); at != std::string::npos;
         at = dump.find("\"node.name\": \"murmelix_mic\"", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
    const clitest::CliResult status = runCli({"mic", "status"});
    for (const char* part : {"preset: unintelligible", "grainSizeMs=120", "pitchScramble=5"})
        EXPECT_NE(status.out.find(part), std::string::npos) << part << " in " << status.out;

    const size_t at = status.out.find("process ");
    ASSERT_NE(at, std::string::npos) << status.out;
    const int chain = std::atoi(status.out.c_str() + at + 8);
    ASSERT_GT(chain, 0);
    session.stopServer();
    EXPECT_TRUE(clitest::waitUntil([&] { return kill(chain, 0) != 0; }))
        << "the chain's process outlived the server";
}

// A recording that waits for the microphone rather than fall back to the default source.
pid_t startSafeRecording(PipeWireSession& session, const std::string& file) {
    return session.start(
        {"pw-record", "-P", "{ node.dont-reconnect = true }", "--target", kMicNode, file});
}

bool micFeedsARecording(PipeWireSession& session) {
    return clitest::waitUntil([&] {
        std::string links;
        return session.run({"pw-link", "-l"}, &links) == 0 &&
               links.find("murmelix_mic:capture_FL\n  |-> pw-record") != std::string::npos;
    });
}

// Were it to go while a program records from it, PipeWire would move that program to the
// unscrambled microphone, as it does a recording whose target is missing.
TEST_F(MicTest, WhileAProgramRecordsItGoesOnlyWithForce) {
    ASSERT_EQ(runCli({"mic", "on"}).exitStatus, 0);
    const std::string log = session.runtimeFolder() + "/murmelix-mic.log";
    const size_t logBefore = clitest::fileBytes(log).size();
    const pid_t recording = startSafeRecording(session, session.path("r.wav"));
    ASSERT_TRUE(micFeedsARecording(session));

    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"mic", "off"}, {"mic", "on", "-p", "mix=0"}}) {
        SCOPED_TRACE(arguments[1]);
        const clitest::CliResult refused = runCli(arguments);
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find("pw-record records from \"Murmelix microphone\""),
                  std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
        EXPECT_EQ(clitest::linesOf(refused.err).size(), 1u) << refused.err;
    }
    const clitest::CliResult status = runCli({"mic", "status"});
    EXPECT_NE(status.out.find("settings: grainSizeMs=90"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("mix=1"), std::string::npos) << status.out;
    // pw-cli reports every object that comes and goes; none of that is kept.
    EXPECT_EQ(clitest::fileBytes(log).size(), logBefore)
        << "pw-cli's log grew while programs came and went";

    const clitest::CliResult forced = runCli({"mic", "off", "--force"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_NE(forced.err.find("warning: PipeWire moves pw-record to the unscrambled microphone"),
              std::string::npos)
        << forced.err;
    EXPECT_FALSE(session.hasNode(kMicNode));
    session.stop(recording, SIGINT);
}

// The plugin fails only once it runs inside PipeWire, here because its module was broken after
// `on`: the source gives silence, and `status` says why.
TEST_F(MicTest, StatusSaysWhenThePluginCouldNotStartInsidePipeWire) {
    const std::string folder = session.path("bundles");
    mkdir(folder.c_str(), 0700);
    ASSERT_EQ(session.run({"cp", "-r", std::string(MURMELIX_LV2_PATH) + "/murmelix.lv2", folder}),
              0);
    setenv("LV2_PATH", folder.c_str(), 1);
    const clitest::CliResult on = runCli({"mic", "on"});
    unsetenv("LV2_PATH");
    ASSERT_EQ(on.exitStatus, 0) << on.err;
    std::ofstream(folder + "/murmelix.lv2/Murmelix.so", std::ios::trunc).flush();

    const std::string recorded = session.path("silent.wav");
    const pid_t recording = startSafeRecording(session, recorded);
    const pid_t feed = playSpeechIntoTestSource();
    ASSERT_GT(feed, 0);
    std::string status;
    EXPECT_TRUE(clitest::waitUntil([&] {
        status = runCli({"mic", "status"}).out;
        return status.find("not working") != std::string::npos;
    })) << status;
    EXPECT_NE(status.find("the plugin could not start when a program recorded ("),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("Murmelix.so"), std::string::npos) << status;
    session.stop(feed, SIGINT);
    session.stop(recording, SIGINT);
    const clitest::AudioFile silent = clitest::readAudioFile(recorded);
    EXPECT_TRUE(std::all_of(silent.samples.begin(), silent.samples.end(), [](float sample) {
        return sample == 0.0f;
    })) << "the microphone passed sound although its plugin could not start";
    EXPECT_EQ(runCli({"mic", "off"}).exitStatus, 0);
}

struct Refusal {
    const char* name;
    std::vector<std::string> arguments;
    const char* variable;  // set for the run, or null
    const char* value;     // nullptr with a variable: the session's empty runtime folder
    const char* said;
};

const Refusal kRefusals[] = {
    {"a source that does not exist",
     {"mic", "on", "--source", "nosuch"},
     nullptr,
     nullptr,
     "no source named \"nosuch\"; there are test-mic"},
    {"an LV2_PATH without the plugin",
     {"mic", "on"},
     "LV2_PATH",
     "/nonexistent",
     "no folder on LV2_PATH"},
    // A bundle whose plugin cannot be instantiated: PipeWire would make the source anyway.
    {"a bundle without its module", {"mic", "on"}, "LV2_PATH", "@broken", "has no Murmelix.so"},
    {"a bundle whose module does not load",
     {"mic", "on"},
     "LV2_PATH",
     "@unloadable",
     "Murmelix.so cannot be loaded"},
    {"a bundle whose plugin does not load",
     {"mic", "on"},
     "LV2_PATH",
     "@no-plugin",
     "murmelix_lv2.so cannot be loaded"},
    {"no PipeWire", {"mic", "on"}, "XDG_RUNTIME_DIR", nullptr, "cannot reach PipeWire"},
    {"no PipeWire, for status",
     {"mic", "status"},
     "XDG_RUNTIME_DIR",
     nullptr,
     "cannot reach PipeWire"},
};

TEST_F(MicTest, RefusalsSayWhyAndLeaveNothing) {
    const std::string empty = session.path("empty-runtime");
    mkdir(empty.c_str(), 0700);
    const std::string broken = session.path("broken");
    mkdir(broken.c_str(), 0700);
    ASSERT_EQ(session.run({"cp", "-r", std::string(MURMELIX_LV2_PATH) + "/murmelix.lv2", broken}),
              0);
    std::remove((broken + "/murmelix.lv2/Murmelix.so").c_str());
    const std::string unloadable = session.path("unloadable");
    mkdir(unloadable.c_str(), 0700);
    ASSERT_EQ(
        session.run({"cp", "-r", std::string(MURMELIX_LV2_PATH) + "/murmelix.lv2", unloadable}), 0);
    std::ofstream(unloadable + "/murmelix.lv2/Murmelix.so", std::ios::trunc).flush();
    const std::string noPlugin = session.path("no-plugin");
    mkdir(noPlugin.c_str(), 0700);
    ASSERT_EQ(session.run({"cp", "-r", std::string(MURMELIX_LV2_PATH) + "/murmelix.lv2", noPlugin}),
              0);
    std::ofstream(noPlugin + "/murmelix.lv2/murmelix_lv2.so", std::ios::trunc).flush();
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        const char* old = refusal.variable ? std::getenv(refusal.variable) : nullptr;
        const std::optional<std::string> saved =
            old ? std::optional<std::string>(old) : std::nullopt;
        if (refusal.variable)
            setenv(refusal.variable,
                   !refusal.value                                ? empty.c_str()
                   : std::string(refusal.value) == "@broken"     ? broken.c_str()
                   : std::string(refusal.value) == "@unloadable" ? unloadable.c_str()
                   : std::string(refusal.value) == "@no-plugin"  ? noPlugin.c_str()
                                                                 : refusal.value,
                   1);
        const clitest::CliResult result = runCli(refusal.arguments);
        if (refusal.variable && saved)
            setenv(refusal.variable, saved->c_str(), 1);
        else if (refusal.variable)
            unsetenv(refusal.variable);
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find(refusal.said), std::string::npos) << result.err;
        EXPECT_EQ(clitest::linesOf(result.err).size(), 1u) << result.err;
        EXPECT_FALSE(session.hasNode(kMicNode));
        EXPECT_FALSE(isFile(configFile()));
    }
}

TEST(MicUsage, WrongWordsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"mic"},
        {"mic", "start"},
        {"mic", "on", "off"},
        {"mic", "off", "--preset", "privacy"},
        {"mic", "status", "--source", "x"},
        {"mic", "status", "--force"},
        {"process", "a.wav", "b.wav", "--source", "x"}};
    for (const auto& arguments : cases) {
        const clitest::CliResult result = runCli(arguments);
        EXPECT_EQ(result.exitStatus, 2) << arguments[1] << ": " << result.err;
        EXPECT_EQ(clitest::linesOf(result.err).size(), 1u) << result.err;
    }
}

}  // namespace
