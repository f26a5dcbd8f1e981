// A JACK server that answers but refuses: a full one, one out of ports. `murmelix live` says
// which, in one line, with status 1, and leaves no recording behind.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <string>
#include <vector>

#include "tests/common/cli_harness.h"
#include "tests/common/jack_server.h"

namespace {

// Far above the 254 clients a jackd holds, so that filling never stops short.
constexpr int kMostClients = 400;

// Clients of the test process, opened until the server takes no more.
class ServerFiller {
public:
    explicit ServerFiller(const std::string& serverName) {
        murmelix_test::silenceJackMessages();
        while (static_cast<int>(clients_.size()) < kMostClients) {
            jack_status_t status{};
            jack_client_t* client =
                jack_client_open(murmelix_test::uniqueName("fill").c_str(),
                                 static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                 &status, serverName.c_str());
            if (client == nullptr) break;
            clients_.push_back(client);
        }
        murmelix_test::takeJackMessages();
    }
    ~ServerFiller() {
        for (jack_client_t* client : clients_) jack_client_close(client);
    }
    ServerFiller(const ServerFiller&) = delete;
    ServerFiller& operator=(const ServerFiller&) = delete;

    size_t count() const { return clients_.size(); }

private:
    std::vector<jack_client_t*> clients_;
};

void expectOneRefusalLine(const clitest::CliResult& result, const std::vector<std::string>& words,
                          const clitest::TempFolder& folder) {
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const std::vector<std::string> lines = clitest::linesOf(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    for (const std::string& word : words)
        EXPECT_NE(lines[0].find(word), std::string::npos)
            << "no \"" << word << "\" in " << lines[0];
    EXPECT_EQ(lines[0].find("cannot reach"), std::string::npos) << lines[0];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(clitest::folderEntries(folder.path()), std::vector<std::string>{});
}

}  // namespace

TEST(ServerRefusal, FullServerIsNamedFullNotUnreachable) {
    murmelix_test::JackServer server(256);
    const ServerFiller filler(server.name());
    ASSERT_GT(filler.count(), 0u);
    ASSERT_LT(filler.count(), static_cast<size_t>(kMostClients)) << "the server never filled up";

    clitest::TempFolder folder;
    const clitest::CliResult result = clitest::runCli(
        {"live", "--server", server.name(), "--record", folder / "out.wav", "--duration", "1"});
    expectOneRefusalLine(result, {server.name(), "refused a new client", "as many clients"},
                         folder);
}

TEST(ServerRefusal, ServerOutOfPortsNamesTheLimit) {
    // The dummy backend's four ports and room for one more: murmelix's second port is refused.
    murmelix_test::JackServer server(256, murmelix_test::uniqueName("server"), 5);
    clitest::TempFolder folder;
    const clitest::CliResult result = clitest::runCli(
        {"live", "--server", server.name(), "--record", folder / "out.wav", "--duration", "1"});
    expectOneRefusalLine(result, {"cannot register the JACK port", "--port-max"}, folder);
}
