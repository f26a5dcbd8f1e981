// `murmelix live` on a real terminal: a shell in a tmux pane of 40, 60 and 120 columns runs it
// on a real server, and what the pane shows is read back after each key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/cli_harness.h"
#include "tests/common/jack_server.h"

namespace {

// A detached tmux session of its own (its own server socket) running a plain shell.
class TmuxPane {
public:
    TmuxPane(const std::string& socket, int columns) : socket_(socket) {
        // The shell goes when this process does, and the tmux server with its last session.
        const std::string shell =
            "env -i PATH=" + std::string(std::getenv("PATH")) + " HOME=" + folder_.path() +
            " TERM=screen PS1='$ ' sh -c '(while kill -0 " + std::to_string(getpid()) +
            " 2>/dev/null; do sleep 1; done; kill -KILL $$) & exec bash --norc --noprofile'";
        started_ = tmux({"new-session", "-d", "-s", "t", "-c", folder_.path(), "-x",
                         std::to_string(columns), "-y", "30", shell}) == 0;
    }
    ~TmuxPane() { tmux({"kill-server"}); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool started() const { return started_; }
    std::string file(const std::string& name) const { return folder_ / name; }

    // Text typed as it is, or keys by tmux's names ("Enter", "C-z").
    void type(const std::string& text) { tmux({"send-keys", "-t", "t", "-l", text}); }
    void keys(const std::string& key) { tmux({"send-keys", "-t", "t", key}); }

    // The pane's rows, as the terminal shows them.
    std::vector<std::string> rows() {
        const clitest::CliResult result =
            clitest::runProgram({"tmux", "-S", socket_, "capture-pane", "-p", "-t", "t"});
        return clitest::linesOf(result.out);
    }
    std::string screen() {
        std::string text;
        for (const std::string& row : rows()) text += "|" + row + "\n";
        return text;
    }
    bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }
    bool waitToShow(const std::string& text) {
        return clitest::waitUntil([&] { return shows(text); });
    }
    // The last row that holds anything.
    std::string lastRow() {
        const std::vector<std::string> all = rows();
        for (auto row = all.rbegin(); row != all.rend(); ++row)
            if (row->find_first_not_of(' ') != std::string::npos) return *row;
        return "";
    }
    size_t rowsHolding(const std::string& text) {
        size_t count = 0;
        for (const std::string& row : rows()) count += row.find(text) != std::string::npos;
        return count;
    }

private:
    int tmux(const std::vector<std::string>& words) {
        std::vector<std::string> command = {"tmux", "-S", socket_};
        command.insert(command.end(), words.begin(), words.end());
        return clitest::runProgram(command).exitStatus;
    }

    clitest::TempFolder folder_;
    std::string socket_;
    bool started_ = false;
};

// What only the status line shows.
constexpr char kStatusMark[] = " dB  out ";

bool hasTmux() { return clitest::onPath("tmux"); }

// Four status redraws and more.
void letItRedraw() { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); }

// A shell prompt in `pane`, then `murmelix live` on `server` showing its status line.
void startLive(TmuxPane& pane, const murmelix_test::JackServer& server) {
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.waitToShow("|$"));
    pane.type(std::string(clitest::kCliPath) + " live --no-connect --server " + server.name());
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitToShow(kStatusMark)) << pane.screen();
}

class LiveTerminal : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!hasTmux())
            GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
    }
    // The terminal's modes in the shell, as `stty -a` lists them.
    std::string shellTerminalModes(TmuxPane& pane, const std::string& name) {
        // A marker of its own per call: an earlier call's may still be on the screen.
        pane.type("stty -a >" + pane.file(name) + "; echo stty-done-" + name);
        pane.keys("Enter");
        EXPECT_TRUE(pane.waitToShow("|stty-done-" + name)) << pane.screen();
        return clitest::fileBytes(pane.file(name));
    }
};

}  // namespace

TEST_P(LiveTerminal, MessagesLongLinesStopContinueAndCtrlCLeaveATidyScreen) {
    const int columns = GetParam();
    murmelix_test::JackServer server(256);
    clitest::TempFolder folder;
    TmuxPane pane(folder / "tmux", columns);
    ASSERT_NO_FATAL_FAILURE(startLive(pane, server));

    // A bad line: the line as typed, then the message on a row of its own, then the status.
    pane.type("bogus");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitToShow("|murmelix: input line 1:")) << pane.screen();
    EXPECT_TRUE(pane.shows("|> bogus\n|murmelix: input line 1:")) << pane.screen();
    letItRedraw();
    EXPECT_NE(pane.lastRow().find(kStatusMark), std::string::npos) << pane.screen();

    // A line longer than the pane, typed and left: one row, its end in view, no copies.
    std::string longLine;
    for (int i = 0; i < 15; ++i) longLine += "grainSize" + std::to_string(i);
    pane.type(longLine);
    letItRedraw();
    const std::string shown = pane.lastRow();
    EXPECT_EQ(shown.substr(0, 1), "<") << pane.screen();
    EXPECT_LT(shown.size(), static_cast<size_t>(columns)) << pane.screen();
    EXPECT_NE(shown.find("grainSize14"), std::string::npos) << pane.screen();
    EXPECT_EQ(pane.rowsHolding("grainSize1"), 1u) << pane.screen();
    pane.keys("C-u");

    // Ctrl-Z gives the shell the terminal as it was; fg gives the run its own modes back.
    pane.keys("C-z");
    ASSERT_TRUE(pane.waitToShow("Stopped")) << pane.screen();
    const std::string stopped = shellTerminalModes(pane, "stopped.txt");
    EXPECT_NE(stopped.find(" echo "), std::string::npos) << stopped;
    EXPECT_NE(stopped.find(" icanon "), std::string::npos) << stopped;
    pane.type("fg");
    pane.keys("Enter");
    letItRedraw();
    pane.type("show");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitToShow("grainSizeMs")) << pane.screen();
    pane.type("xyz");
    letItRedraw();
    EXPECT_EQ(pane.rowsHolding("xyz"), 1u) << pane.screen();
    EXPECT_EQ(pane.lastRow().substr(pane.lastRow().size() - 6), " > xyz") << pane.screen();
    pane.keys("C-u");

    // Ctrl-C with a line half typed: the summary starts a row of its own, nothing typed stays.
    pane.type("half");
    letItRedraw();
    pane.keys("C-c");
    ASSERT_TRUE(pane.waitToShow("|murmelix live: ")) << pane.screen();
    ASSERT_TRUE(pane.waitToShow("of audio")) << pane.screen();
    EXPECT_EQ(pane.rowsHolding("half"), 0u) << pane.screen();
    EXPECT_EQ(pane.rowsHolding(kStatusMark), 0u) << "a status line left behind:\n" << pane.screen();
    const std::string after = shellTerminalModes(pane, "after.txt");
    EXPECT_NE(after.find(" echo "), std::string::npos) << after;
    EXPECT_NE(after.find(" icanon "), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(Columns, LiveTerminal, ::testing::Values(40, 60, 120),
                         [](const auto& info) { return std::to_string(info.param); });

// `quit`: the summary follows the line as typed, with no prompt before it.
TEST(LiveTerminalQuit, SummaryStartsItsOwnRow) {
    if (!hasTmux()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
    murmelix_test::JackServer server(256);
    clitest::TempFolder folder;
    TmuxPane pane(folder / "tmux", 60);
    ASSERT_NO_FATAL_FAILURE(startLive(pane, server));
    pane.type("help");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitToShow("the status line shows")) << pane.screen();
    pane.type("quit");
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitToShow("of audio")) << pane.screen();
    EXPECT_TRUE(pane.shows("|> quit\n|murmelix live: ")) << pane.screen();
    EXPECT_EQ(pane.rowsHolding(kStatusMark), 0u) << "a status line left behind:\n" << pane.screen();
}
