// Bad-file sweep: `murmelix process` on every broken file answers cleanly and leaves nothing
// behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/loaded_module.h"
#include "tests/reliability/bad_files.h"

// Each generated file goes to the CLI in a process of its own, and the answer is judged from
// outside by exit status, stderr text and the files on disk. SetUp rebuilds the work folder and
// its cases; the test then walks them in order, calls runCli and branches on the exit code. Exit 0
// leads to checkResult, which compares the CLI's output with the same audio run through the module
// loaded in this process. Most failures are recorded and the sweep goes on, but a hang ends it.
extern char** environ;

namespace fs = std::filesystem;
using murmelix_test::BadFile;
using murmelix_test::Expect;

namespace {

// A sanitizer report must not pass for the CLI's own exit status 1.
constexpr int kSanitizerExit = 99;
// Limit for one CLI run, not for the whole sweep.
constexpr int kHangSeconds = 120;
constexpr int kBlockFrames = 512;

// A variable that is set but empty counts as unset, so both cases give the fallback.
std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Takes the bytes unchanged, so it serves for audio files as well as logs. A file that cannot be
// opened gives an empty string.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// exitCode stays -1 unless the process exits by itself, so a failed start or a death by signal
// never looks like status 0 or 1.
struct RunResult {
    bool signalled = false;
    bool hung = false;
    int exitCode = -1;
    std::string err;
};

// Runs the CLI with stdout and stderr in files; a hang is killed, not waited out.
RunResult runCli(const std::vector<std::string>& args, const fs::path& logStem) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // The lengths 13 and 14 include the equals sign. Both variables are dropped here because
        // they are added again below, and the child should see one entry for each name.
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 &&
            std::strncmp(*e, "UBSAN_OPTIONS=", 14) != 0) {
            env.push_back(*e);
        }
    }
    const std::string exitOpt = "exitcode=" + std::to_string(kSanitizerExit);
    // The exit code goes last because a later sanitizer option overrides an earlier one: a
    // caller's exitcode=1 becomes exitcode=1:exitcode=99. With nothing set the value merely starts
    // with a colon, which is a separator.
    env.push_back("ASAN_OPTIONS=" + envOr("ASAN_OPTIONS", "") + ":" + exitOpt);
    env.push_back("UBSAN_OPTIONS=" + envOr("UBSAN_OPTIONS", "") + ":" + exitOpt +
                  ":print_stacktrace=1");

    // These arrays borrow the strings' buffers, so args and env must stay unchanged until
    // posix_spawn returns. Both need a closing null pointer.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Files rather than pipes: nothing reads while the child runs, so a full pipe would block it
    // and look like a hang.
    const std::string outLog = logStem.string() + ".stdout";
    const std::string errLog = logStem.string() + ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    RunResult r;
    // No PATH search takes place, so args[0] must be a usable path. An error comes back as the
    // return value, not in errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        r.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return r;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
    // With WNOHANG, waitpid gives 0 while the child is still running; when it gives the pid, the
    // child is reaped and status is filled in.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon. It reaps the child and
            // fills status, which makes a killed hang count as signalled too.
            waitpid(pid, &status, 0);
            r.hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.signalled = WIFSIGNALED(status);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.err = readText(errLog);
    return r;
}

// Directory order is unspecified, so the names are sorted to compare with a fixed list. Hidden
// files are included.
std::vector<std::string> listDir(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// opened tells an unreadable file from one with no samples.
struct Audio {
    int channels = 0;
    int rate = 0;
    int subtype = 0;
    std::vector<float> samples;  // interleaved
    bool opened = false;
};

// Reads as libsndfile does when asked for every frame it can deliver.
Audio readAudio(const fs::path& p) {
    Audio a;
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info = {};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    if (!f) return a;
    a.opened = true;
    a.channels = info.channels;
    a.rate = info.samplerate;
    a.subtype = info.format & SF_FORMAT_SUBMASK;
    std::vector<float> chunk(4096 * static_cast<size_t>(std::max(1, info.channels)));
    for (;;) {
        // The count is in frames, so n * channels floats are appended. Reading until nothing
        // comes, without using the header's frame count, keeps just what a truncated file really
        // delivers.
        const sf_count_t n = sf_readf_float(f, chunk.data(), 4096);
        if (n <= 0) break;
        a.samples.insert(a.samples.end(), chunk.begin(), chunk.begin() + n * info.channels);
    }
    sf_close(f);
    return a;
}

// What the module makes of `in` at the default parameters, as stereo.
std::vector<float> renderReference(murmelix_test::LoadedModule& m, const Audio& in) {
    // One module object serves every case, so the defaults and the rate are set again for each
    // file.
    m.setDefaultParams();
    m.init(static_cast<double>(in.rate));
    const size_t frames = in.samples.size() / static_cast<size_t>(in.channels);
    std::vector<float> out(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        out[2 * i] = in.samples[i * in.channels];
        // Mono feeds both sides, and channels past the second are ignored: with 6 channels, frame
        // 3 takes samples 18 and 19.
        out[2 * i + 1] = in.samples[i * in.channels + (in.channels > 1 ? 1 : 0)];
    }
    m.processInBlocks(out, kBlockFrames);
    return out;
}

// Any NaN matches any other NaN, which plain equality would reject. Zero and minus zero count as
// equal.
bool sameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b;
}

class BadFileSweep : public ::testing::Test {
protected:
    void SetUp() override {
        cli = envOr("MURMELIX_CLI", MURMELIX_CLI_PATH);
        work = fs::absolute("bad-files-work");
        // Leftovers of an earlier run would show up as stray files in the output folders.
        fs::remove_all(work);
        fs::create_directories(work / "in");
        fs::create_directories(work / "logs");
        cases = murmelix_test::writeBadFiles((work / "in").string());
    }
    // Checks an exit-0 answer: a stereo file at the input's rate and length
    // holding what the module makes of the input.
    void checkResult(const BadFile& c, const fs::path& in, const fs::path& out,
                     const RunResult& r) {
        const Audio input = readAudio(in);
        ASSERT_TRUE(input.opened) << "exit 0 for a file libsndfile cannot open";
        const Audio output = readAudio(out);
        ASSERT_TRUE(output.opened) << "output unreadable";
        EXPECT_EQ(output.channels, 2);
        EXPECT_EQ(output.rate, input.rate);
        const std::vector<float> ref = renderReference(module, input);
        // This must be fatal, since the loop below indexes the output by the reference's length.
        // It leaves only checkResult, so the next case still runs.
        ASSERT_EQ(output.samples.size(), ref.size()) << "output length differs from the input's";

        // Counts samples, not frames: a frame with NaN on both sides adds 2. The CLI's warning
        // must give this same number.
        size_t nonFinite = 0;
        size_t wrong = 0;
        const bool floatOutput =
            output.subtype == SF_FORMAT_FLOAT || output.subtype == SF_FORMAT_DOUBLE;
        for (size_t i = 0; i < ref.size(); ++i) {
            if (!std::isfinite(ref[i])) ++nonFinite;
            // Float formats can hold NaN and infinity, so every sample is compared exactly.
            // Integer formats cannot, so non-finite samples are counted but not compared there.
            if (floatOutput) {
                if (!sameFloat(output.samples[i], ref[i])) ++wrong;
            } else if (std::isfinite(ref[i])) {
                // Integer formats: clipped, then within the format's rounding.
                const float clipped = std::min(1.0f, std::max(-1.0f, ref[i]));
                // A 16-bit step is about 3.1e-5, so full scale stored as 32767/32768 still matches
                // 1.0. The negated test also counts a NaN difference as wrong.
                if (!(std::fabs(output.samples[i] - clipped) <= 1e-4f)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u) << "samples differ from the module driven directly";
        if (c.expect == Expect::kNonFinite) {
            EXPECT_GT(nonFinite, 0u) << "case meant to give non-finite output";
        }
        // Applies to every accepted file whose reference is non-finite, whatever the case
        // expected.
        if (nonFinite > 0) {
            std::string lower = r.err;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            EXPECT_NE(lower.find("non-finite"), std::string::npos)
                << "no non-finite warning: " << r.err;
            EXPECT_NE(r.err.find(std::to_string(nonFinite)), std::string::npos)
                << "warning lacks the count " << nonFinite << ": " << r.err;
        }
    }

    std::string cli;
    murmelix_test::LoadedModule module{envOr("MURMELIX_MODULE", MURMELIX_MODULE_PATH)};
    fs::path work;
    std::vector<BadFile> cases;
};

TEST_F(BadFileSweep, EveryBrokenFileGetsACleanAnswer) {
    // With no cases the loop would pass without checking anything.
    ASSERT_GT(cases.size(), 0u);
    std::ostringstream summary;
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name + " (" + c.what + "), expected " + murmelix_test::expectName(c.expect));
        const fs::path in = work / "in" / c.name;
        // A folder for each case ties a stray file to the run that left it.
        const fs::path outDir = work / ("out-" + c.name);
        fs::create_directories(outDir);
        const fs::path out = outDir / "out.wav";
        const std::string before = readText(in);

        const RunResult r =
            runCli({cli, "process", in.string(), out.string()}, work / "logs" / c.name);
        std::string firstLine = r.err.substr(0, r.err.find('\n'));
        summary << "  " << c.name << ": exit " << r.exitCode << (r.signalled ? " (signal)" : "")
                << (r.hung ? " (hung)" : "") << ": " << firstLine << "\n";

        // Stopping here avoids waiting out the full limit again for each later file.
        ASSERT_FALSE(r.hung) << "killed after " << kHangSeconds << " s";
        EXPECT_FALSE(r.signalled) << "crashed: " << r.err;
        EXPECT_NE(r.exitCode, kSanitizerExit) << "sanitizer report: " << r.err;
        // The text is searched as well as the status, because a sanitizer that reports and carries
        // on leaves the exit status as it was.
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        EXPECT_EQ(readText(in), before) << "input file changed";

        if (r.exitCode == 0) {
            EXPECT_NE(c.expect, Expect::kError) << "accepted a file that must be refused";
            EXPECT_EQ(listDir(outDir), std::vector<std::string>{"out.wav"})
                << "stray files beside the output";
            checkResult(c, in, out, r);
        } else {
            // A crash or a failed start also lands here, with exitCode still -1. kErrorOrResult is
            // the one expectation that passes both branches.
            EXPECT_EQ(r.exitCode, 1) << "exit status for a bad file";
            EXPECT_NE(c.expect, Expect::kResult) << "refused a good file: " << r.err;
            EXPECT_NE(c.expect, Expect::kNonFinite) << "refused non-finite data: " << r.err;
            EXPECT_TRUE(listDir(outDir).empty()) << "output or temporary file left behind";
            EXPECT_FALSE(r.err.empty()) << "no error message";
            // Counting newlines also requires the line to be ended: a message without one counts
            // 0.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1)
                << "error is not one line: " << r.err;
            EXPECT_NE(r.err.find(c.name), std::string::npos)
                << "error does not name the file: " << r.err;
        }
    }
    std::printf("bad-file sweep (%zu files):\n%s", cases.size(), summary.str().c_str());
}

}  // namespace
