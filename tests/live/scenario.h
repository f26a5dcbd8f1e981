// The usual live run of a test: its own server, the feeder on murmelix's inputs, and both
// recordings in a folder of the test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/common/cli_harness.h"
#include "tests/common/jack_server.h"
#include "tests/live/feeder_client.h"
#include "tests/live/live_run.h"

namespace livetest {

struct Scenario {
    // Starts the server and the feeder; run() starts murmelix.
    explicit Scenario(int periodFrames);

    // `murmelix live --server S --name N --connect-in FEEDER --record OUT --record-input IN`
    // followed by `extra`.
    std::vector<std::string> arguments(const std::vector<std::string>& extra = {}) const;
    // Starts murmelix with arguments(extra) and waits for it to run; a failure stops the test.
    LiveRun& run(const std::vector<std::string>& extra = {});

    std::string outputPath() const { return folder / "out.wav"; }
    std::string inputPath() const { return folder / "in.wav"; }

    murmelix_test::JackServer server;
    FeederClient feeder;
    clitest::TempFolder folder;
    const std::string clientName;
    std::unique_ptr<LiveRun> live;
};

}  // namespace livetest
