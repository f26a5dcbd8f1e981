// The ground the live tests stand on, without murmelix: real jackd servers with the dummy
// backend, several at once and after a killed one, and the test's own clients on them.
#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/jack_server.h"
#include "tests/live/capture_client.h"
#include "tests/live/feeder_client.h"
#include "tests/live/recording_checks.h"
#include "tests/live/test_client.h"

using namespace livetest;

namespace {

const std::vector<std::string> kDummyPorts = {"system:capture_1", "system:capture_2",
                                              "system:playback_1", "system:playback_2"};

void waitForFrames(const CaptureClient& capture, long frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (capture.framesRecorded() < frames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class ServerWithPeriod : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ServerWithPeriod, ServesTheDummyPortsAtItsRateAndPeriod) {
    murmelix_test::JackServer server(GetParam());
    TestClient client(server.name(), "looker");
    for (const std::string& port : kDummyPorts) EXPECT_TRUE(client.hasPort(port)) << port;
    EXPECT_EQ(client.sampleRate(), murmelix_test::kServerRateHz);
    EXPECT_EQ(client.bufferSize(), GetParam());
}

TEST_P(ServerWithPeriod, FeederSignalReachesAnotherClientWhole) {
    murmelix_test::JackServer server(GetParam());
    FeederClient feeder(server.name());
    CaptureClient capture(server.name(), murmelix_test::kServerRateHz);
    capture.client().connect(feeder.leftPort(), capture.leftPort());
    capture.client().connect(feeder.rightPort(), capture.rightPort());
    feeder.client().connect(feeder.leftPort(), "system:playback_1");
    const std::vector<std::string> expected = {capture.leftPort(), "system:playback_1"};
    EXPECT_EQ(capture.client().waitForConnections(feeder.leftPort(), expected), expected);
    waitForFrames(capture, murmelix_test::kServerRateHz / 2);
    const std::vector<float> captured = capture.stop();
    long firstFed = -1;
    EXPECT_TRUE(holdsFeedFromSomeFrame(captured, firstFed));
}

INSTANTIATE_TEST_SUITE_P(Periods, ServerWithPeriod, ::testing::Values(64, 256),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(Server, BufferSizeChangeReachesEveryClientAndTheFeedStaysWhole) {
    murmelix_test::JackServer server(64);
    FeederClient feeder(server.name());
    CaptureClient capture(server.name(), murmelix_test::kServerRateHz);
    capture.client().connect(feeder.leftPort(), capture.leftPort());
    capture.client().connect(feeder.rightPort(), capture.rightPort());
    waitForFrames(capture, murmelix_test::kServerRateHz / 4);
    feeder.client().setBufferSize(256);
    EXPECT_EQ(capture.client().bufferSize(), 256);
    waitForFrames(capture, murmelix_test::kServerRateHz / 2);
    const std::vector<float> captured = capture.stop();
    long firstFed = -1;
    EXPECT_TRUE(holdsFeedFromSomeFrame(captured, firstFed));
}

// libjack keeps the state of one server per process, so the test talks to one at a time.
TEST(Server, SeveralRunAtOnceEachWithItsOwnGraph) {
    murmelix_test::JackServer first(64), second(256);
    ASSERT_NE(first.name(), second.name());
    std::string leftPortOnFirst;
    {
        FeederClient feeder(first.name());
        EXPECT_EQ(feeder.client().bufferSize(), 64);
        leftPortOnFirst = feeder.leftPort();
    }
    {
        TestClient onSecond(second.name(), "looker");
        EXPECT_FALSE(onSecond.hasPort(leftPortOnFirst));
        EXPECT_EQ(onSecond.bufferSize(), 256);
    }
    first.kill(SIGTERM);
    EXPECT_FALSE(murmelix_test::serverReachable(first.name()));
    EXPECT_TRUE(murmelix_test::serverReachable(second.name()));
}

// The test's clients outlive the server in the tests that end it mid-run.
class ServerEndedUnderClients : public ::testing::TestWithParam<int> {};

TEST_P(ServerEndedUnderClients, ClientsNoticeAndCloseCleanly) {
    murmelix_test::JackServer server(256);
    FeederClient feeder(server.name());
    CaptureClient capture(server.name(), murmelix_test::kServerRateHz);
    capture.client().connect(feeder.leftPort(), capture.leftPort());
    capture.client().connect(feeder.rightPort(), capture.rightPort());
    waitForFrames(capture, murmelix_test::kServerRateHz / 4);
    // Until the server is asked to end; what comes while it shuts down is not checked.
    const long framesBeforeEnd = capture.framesRecorded();
    server.kill(GetParam());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(feeder.client().serverGone() && capture.client().serverGone()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(feeder.client().serverGone());
    EXPECT_TRUE(capture.client().serverGone());
    std::vector<float> captured = capture.stop();
    captured.resize(2 * framesBeforeEnd);
    long firstFed = -1;
    EXPECT_TRUE(holdsFeedFromSomeFrame(captured, firstFed));
}

INSTANTIATE_TEST_SUITE_P(Signals, ServerEndedUnderClients, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGKILL");
                         });

// A server killed outright leaves its socket, semaphores, shared memory and its entry in
// JACK's registry behind, which has room for eight servers on the machine: the fixture gives
// them back, or the ninth server here would not start (nor anybody else's).
TEST(Server, ServersKilledOutrightLeaveRoomForTheNext) {
    for (int round = 0; round < 9; ++round) {
        murmelix_test::JackServer killed(1024);
        killed.kill(SIGKILL);
        EXPECT_FALSE(murmelix_test::serverReachable(killed.name()));
    }
    murmelix_test::JackServer next(256);
    TestClient client(next.name(), "looker");
    EXPECT_EQ(client.bufferSize(), 256);
}

TEST(Server, NoneAnswersToAnUnusedName) {
    const std::string name = murmelix_test::unusedServerName();
    EXPECT_FALSE(murmelix_test::serverReachable(name));
    EXPECT_THROW(TestClient(name, "looker"), std::runtime_error);
}
