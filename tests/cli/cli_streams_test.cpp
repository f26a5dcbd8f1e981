// Standard input and output as a shell pipes them: input read to its real end,
// IN "-" protected like a path, standard output failures reported.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/cli_harness.h"

using namespace clitest;

namespace {

constexpr int kRateHz = 44100;

// A float WAV whose RIFF and data sizes are 0xFFFFFFFF, as a writer that
// streams without knowing the length leaves them.
void writeStreamedWav(const std::string& path, const std::vector<float>& samples) {
    writeAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRateHz, 2, samples);
    std::string bytes = fileBytes(path);
    const uint32_t placeholder = 0xFFFFFFFFu;
    std::memcpy(&bytes[4], &placeholder, 4);
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (bytes.compare(at, 4, "data") == 0) {
            std::memcpy(&bytes[at + 4], &placeholder, 4);
            break;
        }
        at += 8 + size + (size & 1);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct PipedCase {
    const char* name;
    // {} stands for the folder; in.wav is there, and streamed.wav.
    std::vector<std::string> producer;
};

class PipedInput : public ::testing::TestWithParam<PipedCase> {};

// Read to its end and processed as the same audio from a file would be,
// whatever length the header gives.
TEST_P(PipedInput, IsReadToItsRealEnd) {
    TempFolder folder;
    // 16-bit samples, which sox passes on unchanged; the streamed file holds
    // the same values as floats.
    writeAudioFile(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRateHz, 2,
                   murmelix_test::makeToneAndNoiseBursts(30000, 2, kRateHz));
    writeStreamedWav(folder / "streamed.wav", readAudioFile(folder / "in.wav").samples);
    RunOptions options;
    for (const std::string& word : GetParam().producer)
        options.stdinProducer.push_back(word == "{}/in.wav"         ? folder / "in.wav"
                                        : word == "{}/streamed.wav" ? folder / "streamed.wav"
                                                                    : word);
    const CliResult result =
        runCli({"process", "-", folder / "out.wav", "--float", "--quiet"}, options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    DirectModule module;
    const std::vector<float> expected = module.render(readAudioFile(folder / "in.wav"), {}, 0);
    EXPECT_EQ(
        murmelix_test::firstDifferentSample(readAudioFile(folder / "out.wav").samples, expected),
        -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PipedInput,
    ::testing::Values(PipedCase{"sox_wav", {"sox", "{}/in.wav", "-t", "wav", "-"}},
                      PipedCase{"sox_aiff", {"sox", "{}/in.wav", "-t", "aiff", "-"}},
                      PipedCase{"streamed_wav_placeholder_sizes", {"cat", "{}/streamed.wav"}}),
    [](const ::testing::TestParamInfo<PipedCase>& info) { return info.param.name; });

TEST(StandardInput, NamingTheOutputFileIsRefusedAsForAPath) {
    TempFolder folder;
    writeAudioFile(folder / "x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRateHz, 2,
                   murmelix_test::makeToneAndNoiseBursts(4410, 2, kRateHz));
    const std::string before = fileBytes(folder / "x.wav");
    RunOptions options;
    options.stdinPath = folder / "x.wav";
    const CliResult result = runCli({"process", "-", folder / "x.wav"}, options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("is the same file as the input -"), std::string::npos) << result.err;
    EXPECT_EQ(fileBytes(folder / "x.wav"), before);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"x.wav"});
}

// A full disk behind standard output: the run itself may have succeeded,
// but what it had to say did not arrive, and the status says so.
TEST(StandardOutput, AFullOneIsAFailure) {
    TempFolder folder;
    writeAudioFile(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRateHz, 2,
                   murmelix_test::makeToneAndNoiseBursts(4410, 2, kRateHz));
    RunOptions options;
    options.stdoutPath = "/dev/full";
    const std::vector<std::vector<std::string>> commands = {
        {"info"}, {"process", folder / "in.wav", folder / "out.wav"}, {"--help"}};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        const CliResult result = runCli(command, options);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.err.find("murmelix: cannot write to standard output: No space left on "
                                  "device"),
                  std::string::npos)
            << result.err;
    }
    // The file itself was complete before the summary failed.
    EXPECT_EQ(readAudioFile(folder / "out.wav").info.frames, 4410);
}

// Names a user typed come back in messages with their control characters
// shown, not sent to the terminal.
TEST(Messages, ShowControlCharactersInsteadOfSendingThem) {
    TempFolder folder;
    const CliResult result = runCli(
        {"process", folder / "in\x1b[2J.wav", folder / "out.wav", "-p", "grain\x1b]0;x\aSize=3"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("grain\\x1B]0;x\\x07Size"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.err.find('\a'), std::string::npos);
}

}  // namespace
