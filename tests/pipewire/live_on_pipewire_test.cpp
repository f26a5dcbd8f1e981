// `murmelix live` on PipeWire's JACK support (pw-jack): it asks for 256-frame periods, a
// PIPEWIRE_LATENCY of the user's wins, and the running line says where it runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/common/cli_harness.h"
#include "tests/pipewire/pipewire_session.h"

namespace {

struct PeriodCase {
    const char* latency;  // PIPEWIRE_LATENCY for the run, or null
    const char* period;
};

const PeriodCase kPeriodCases[] = {{nullptr, "256 frames a period"},
                                   {"512/48000", "512 frames a period"}};

TEST(LiveOnPipeWire, AsksForShortPeriodsUnlessTheUserSetsOne) {
    pwtest::PipeWireSession session;
    if (!session.skipReason().empty()) GTEST_SKIP() << session.skipReason();
    if (!clitest::onPath("pw-jack"))
        GTEST_SKIP() << "pw-jack (package pipewire-jack) is not installed";
    for (const PeriodCase& c : kPeriodCases) {
        SCOPED_TRACE(c.latency ? c.latency : "no PIPEWIRE_LATENCY");
        if (c.latency) setenv("PIPEWIRE_LATENCY", c.latency, 1);
        const clitest::CliResult result = clitest::runProgram(
            {"pw-jack", MURMELIX_CLI_PATH, "live", "--no-connect", "--duration", "0.5"});
        unsetenv("PIPEWIRE_LATENCY");
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find(std::string("at 48000 Hz, ") + c.period + " on PipeWire "),
                  std::string::npos)
            << result.out;
    }
}

}  // namespace
