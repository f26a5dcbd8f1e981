// Where `murmelix live` connects its ports, as the server's graph shows them to another client,
// and that what leaves its outputs is what it recorded.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/common/bits.h"
#include "tests/common/jack_server.h"
#include "tests/live/capture_client.h"
#include "tests/live/feeder_client.h"
#include "tests/live/live_run.h"
#include "tests/live/recording_checks.h"

using namespace livetest;

namespace {

using Ports = std::vector<std::string>;

// Port names in a case: FL and FR are the feeder's outputs, CL and CR the capture client's
// inputs, system ports as they are.
struct ConnectionCase {
    const char* name;
    // These words go on the command line after the server and name. FL, FR, CL and CR are replaced
    // by the full port names, and other words pass through as they are.
    Ports options;
    bool defaultName;  // no --name: the client is "murmelix"
    // What each of the four ports must be connected to once the run is up. An empty list means
    // that the port must have no connection at all.
    Ports inLeft, inRight, outLeft, outRight;
};

// One port named for a side is expected on both channels: with "--connect-in FR", in_left and
// in_right both lead to FR. Naming only inputs leaves the outputs on the system ports.
const ConnectionCase kConnectionCases[] = {
    {"Defaults",
     {},
     true,
     {"system:capture_1"},
     {"system:capture_2"},
     {"system:playback_1"},
     {"system:playback_2"}},
    {"TwoPortsEachSide",
     {"--connect-in", "FL", "FR", "--connect-out", "CL", "CR"},
     false,
     {"FL"},
     {"FR"},
     {"CL"},
     {"CR"}},
    {"OnePortFeedsBothSides",
     {"--connect-in", "FR", "--connect-out", "CL"},
     false,
     {"FR"},
     {"FR"},
     {"CL"},
     {"CL"}},
    {"InputsOnlyKeepDefaultOutputs",
     {"--connect-in", "FL", "FR"},
     false,
     {"FL"},
     {"FR"},
     {"system:playback_1"},
     {"system:playback_2"}},
    {"NoConnect", {"--no-connect"}, false, {}, {}, {}, {}},
};

class LiveConnections : public ::testing::TestWithParam<ConnectionCase> {};

}  // namespace

TEST_P(LiveConnections, AreTheOnesAskedFor) {
    const ConnectionCase& test = GetParam();
    // Declared before its clients, so that it is destroyed after them.
    murmelix_test::JackServer server(256);
    FeederClient feeder(server.name());
    CaptureClient capture(server.name(), murmelix_test::kServerRateHz);
    // The full names exist only once both clients are open, so the table above uses short keys and
    // this map translates them.
    const std::map<std::string, std::string> ports = {{"FL", feeder.leftPort()},
                                                      {"FR", feeder.rightPort()},
                                                      {"CL", capture.leftPort()},
                                                      {"CR", capture.rightPort()}};
    // Takes the names by value, so the case itself stays unchanged. Sorting gives the expected
    // list one fixed order, since vectors compare element by element.
    auto resolved = [&](Ports names) {
        for (std::string& name : names)
            if (ports.count(name)) name = ports.at(name);
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string clientName =
        test.defaultName ? "murmelix" : murmelix_test::uniqueName("murmelix");
    Ports arguments = {"--server", server.name()};
    if (!test.defaultName) arguments.insert(arguments.end(), {"--name", clientName});
    // The lookup is by whole word, so an option such as "--connect-in" finds no entry and is
    // passed on literally.
    for (std::string option : test.options)
        arguments.push_back(ports.count(option) ? ports.at(option) : option);

    LiveRun live(arguments);
    ASSERT_TRUE(live.waitUntilRunning());
    // The name comes from the running line that waitUntilRunning parsed, so it may be read only
    // after that call has succeeded.
    EXPECT_EQ(live.running().clientName, clientName);
    // The graph is queried through the capture client's own connection to the server, not through
    // anything the run says of itself.
    const TestClient& looker = capture.client();
    // The pairs hold references to the lists in the test case, which outlives the loop.
    for (const auto& [port, expected] :
         {std::pair<const char*, const Ports&>{"in_left", test.inLeft},
          {"in_right", test.inRight},
          {"out_left", test.outLeft},
          {"out_right", test.outRight}}) {
        const std::string full = clientName + ":" + port;
        EXPECT_TRUE(looker.hasPort(full)) << full;
        EXPECT_EQ(looker.waitForConnections(full, resolved(expected)), resolved(expected)) << full;
    }
    live.send("quit");
    const clitest::CliResult result = live.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Options, LiveConnections, ::testing::ValuesIn(kConnectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// $JACK_DEFAULT_SERVER picks the server when there is no --server.
TEST(LiveServerChoice, DefaultServerFromTheEnvironment) {
    // The period of 128 frames is checked against the running line below, and the looker is a
    // client of this server, so the port it sees must be here too.
    murmelix_test::JackServer server(128);
    TestClient looker(server.name(), "looker");
    // Must be set before the LiveRun is constructed, because the child takes its environment when
    // it starts. It is cleared straight afterwards so that later runs from this process don't
    // inherit it.
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    const std::string clientName = murmelix_test::uniqueName("murmelix");
    LiveRun live({"--name", clientName, "--no-connect"});
    unsetenv("JACK_DEFAULT_SERVER");
    ASSERT_TRUE(live.waitUntilRunning());
    EXPECT_EQ(live.running().periodFrames, 128);
    EXPECT_TRUE(looker.hasPort(clientName + ":out_left"));
    live.send("quit");
    EXPECT_EQ(live.finish().exitStatus, 0);
}

// What the connected port receives is the recorded output, from the moment it was connected on.
TEST(LiveOutputPorts, CarryTheRecordedOutput) {
    murmelix_test::JackServer server(256);
    FeederClient feeder(server.name());
    CaptureClient capture(server.name(), 4 * murmelix_test::kServerRateHz);
    clitest::TempFolder folder;
    LiveRun live({"--server", server.name(), "--name", murmelix_test::uniqueName("murmelix"),
                  "--connect-in", feeder.leftPort(), feeder.rightPort(), "--connect-out",
                  capture.leftPort(), capture.rightPort(), "--record", folder / "out.wav",
                  "--duration", "1.5"});
    ASSERT_TRUE(live.waitUntilRunning());
    // No "quit" is needed, as the duration ends the run. Capturing stops only after that, so that
    // the last frames are in the capture as well.
    const clitest::CliResult result = live.finish();
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<float> captured = capture.stop();
    const clitest::AudioFile output = clitest::readAudioFile(folder / "out.wav");
    EXPECT_TRUE(holdsTailOf(captured, output.samples));
}
