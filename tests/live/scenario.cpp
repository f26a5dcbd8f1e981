// The usual live run of a test: its own server, the feeder on murmelix's inputs, and both
// recordings in a folder of the test.
#include "tests/live/scenario.h"

namespace livetest {

Scenario::Scenario(int periodFrames)
    : server(periodFrames),
      feeder(server.name()),
      clientName(murmelix_test::uniqueName("murmelix")) {}

std::vector<std::string> Scenario::arguments(const std::vector<std::string>& extra) const {
    std::vector<std::string> words = {"--server",         server.name(),  "--name",
                                      clientName,         "--connect-in", feeder.leftPort(),
                                      feeder.rightPort(), "--record",     outputPath(),
                                      "--record-input",   inputPath()};
    words.insert(words.end(), extra.begin(), extra.end());
    return words;
}

LiveRun& Scenario::run(const std::vector<std::string>& extra) {
    live = std::make_unique<LiveRun>(arguments(extra));
    const ::testing::AssertionResult running = live->waitUntilRunning();
    if (!running) throw std::runtime_error(running.message());
    return *live;
}

}  // namespace livetest
