// `murmelix process IN... -o DIR` end to end: its outputs against one-file runs, failures,
// resuming, name clashes, real signals mid-batch, and the GNU Parallel recipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/cli_harness.h"
#include "tests/common/sanitized.h"

using namespace clitest;

namespace {

// One input of a batch.
struct InputFile {
    const char* name;
    int format;
    int sampleRateHz;
    int channels;
    double seconds;
};

void writeInput(const TempFolder& folder, const InputFile& input) {
    const long long frames = static_cast<long long>(input.seconds * input.sampleRateHz);
    writeAudioFile(
        folder / input.name, input.format, input.sampleRateHz, input.channels,
        murmelix_test::makeToneAndNoiseBursts(frames, input.channels, input.sampleRateHz));
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

std::string stemOf(const std::string& name) { return name.substr(0, name.rfind('.')); }

std::vector<std::string> concatenated(std::vector<std::string> words,
                                      const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// What a lone `murmelix process IN OUT` writes for each input, into `folder`.
void writeOneFileOutputs(const TempFolder& inputs, const std::vector<InputFile>& files,
                         const std::string& extension, const std::vector<std::string>& options,
                         const std::string& folder) {
    for (const InputFile& file : files) {
        const std::string out =
            folder + "/" + (extension.empty() ? file.name : stemOf(file.name) + "." + extension);
        const CliResult lone =
            runCli(concatenated({"process", inputs / file.name, out, "-q"}, options));
        ASSERT_EQ(lone.exitStatus, 0) << file.name << ": " << lone.err;
    }
}

const InputFile kMixedInputs[] = {
    {"speech16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.5},
    {"mono24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, 1.0},
    {"stereo16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 2, 0.8},
    {"float-mono.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 1.2},
    {"short16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 0.6},
    {"pcm24.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 32000, 2, 0.7},
};

struct BitEqualCase {
    const char* name;
    std::vector<std::string> batchOptions;  // -j and --format
    const char* extension;                  // of the outputs; "" for each input's own
    std::vector<std::string> options;       // given to the batch and to every one-file run
};

const BitEqualCase kBitEqualCases[] = {
    // One worker runs every file on the same module copy: each must start afresh.
    {"OneWorkerOwnContainers", {"-j", "1"}, "", {}},
    {"ThreeWorkersOwnContainers",
     {"-j", "3"},
     "",
     {"-p", "density=6", "-p", "grainRateHz=40", "--tail", "0.3"}},
    {"MoreWorkersThanFiles", {"-j", "16"}, "", {"-p", "reverseChance=1", "--block", "100"}},
    {"DefaultWorkersToFlac", {"--format", "flac"}, "flac", {"-p", "mix=1"}},
    {"ToFloatWav", {"-j", "2", "--format", ".wav"}, "wav", {"--float", "-p", "pitchScramble=12"}},
    {"ToAiff", {"-j", "4", "--format", "aiff"}, "aiff", {"-p", "repeatChance=0.9"}},
    // Every file of a worker gets the seed's warm-up after its own reset.
    {"OneWorkerSeeded", {"-j", "1"}, "", {"--seed", "99"}},
    {"SeededToFlac", {"-j", "3", "--format", "flac"}, "flac", {"--seed", "4095", "-p", "mix=1"}},
};

void PrintTo(const BitEqualCase& c, std::ostream* os) { *os << c.name; }

class BatchOutputs : public ::testing::TestWithParam<BitEqualCase> {};

}  // namespace

// Every output of a batch is, byte for byte, what a one-file run with the same options writes.
TEST_P(BatchOutputs, EqualOneFileRunsByteForByte) {
    const BitEqualCase& c = GetParam();
    TempFolder inputs, batch, lone;
    std::vector<InputFile> files(std::begin(kMixedInputs), std::end(kMixedInputs));
    std::vector<std::string> batchArguments = {"process"};
    for (const InputFile& file : files) {
        writeInput(inputs, file);
        batchArguments.push_back(inputs / file.name);
    }
    batchArguments = concatenated(batchArguments, {"-o", batch.path()});
    batchArguments = concatenated(concatenated(batchArguments, c.batchOptions), c.options);

    const CliResult result = runCli(batchArguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    writeOneFileOutputs(inputs, files, c.extension, c.options, lone.path());

    EXPECT_EQ(folderEntries(batch.path()), folderEntries(lone.path()));
    for (const std::string& name : folderEntries(lone.path()))
        EXPECT_TRUE(fileBytes(batch / name) == fileBytes(lone / name)) << name << " differs";
    ASSERT_EQ(linesOf(result.out).size(), 1u) << result.out;
    EXPECT_TRUE(startsWith(result.out, "murmelix: " + batch.path() + ": " +
                                           std::to_string(files.size()) +
                                           " files done, 0 failed, 0 skipped; "))
        << result.out;
    EXPECT_NE(result.out.find(" s of audio, "), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchOutputs, ::testing::ValuesIn(kBitEqualCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A real WAV file cut off in its samples.
void writeTruncatedWav(const TempFolder& folder, const std::string& name) {
    writeInput(folder, {"whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0});
    const std::string bytes = fileBytes(folder / "whole.wav");
    writeTextFile(folder / name, bytes.substr(0, bytes.size() / 2));
    unlink((folder / "whole.wav").c_str());
}

}  // namespace

// Failing files do not stop the others: each has its one line, the good outputs are as a lone run
// writes them, no file is left for a failed one, and the status is 1.
TEST(Batch, FailingInputsAmongGoodOnes) {
    TempFolder inputs, batch, lone;
    const std::vector<InputFile> good = {
        {"first.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0},
        {"second.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, 0.8},
        {"third.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 22050, 2, 0.5},
    };
    for (const InputFile& file : good) writeInput(inputs, file);
    writeTextFile(inputs / "not-audio.wav", "these are words, not samples\n");
    writeTruncatedWav(inputs, "truncated.wav");
    writeInput(inputs, {"three-channels.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3, 0.2});
    writeTextFile(inputs / "empty.flac", "");

    const std::vector<std::string> failing = {inputs / "missing.wav", inputs / "not-audio.wav",
                                              inputs / "truncated.wav",
                                              inputs / "three-channels.wav", inputs / "empty.flac"};
    const std::vector<std::string> arguments = {
        "process",  failing[0],           inputs / "first.wav",
        failing[1], failing[2],           inputs / "second.flac",
        failing[3], inputs / "third.wav", failing[4],
        "-o",       batch.path(),         "-j",
        "3"};
    const CliResult result = runCli(arguments);
    EXPECT_EQ(result.exitStatus, 1) << result.err;

    // In the order given, each naming its file.
    const std::vector<std::string> errors = linesOf(result.err);
    ASSERT_EQ(errors.size(), failing.size()) << result.err;
    for (size_t i = 0; i < failing.size(); ++i)
        EXPECT_TRUE(startsWith(errors[i], "murmelix: " + failing[i] + ": ")) << errors[i];
    EXPECT_NE(errors[2].find("truncated"), std::string::npos) << errors[2];
    EXPECT_NE(errors[3].find("3 channels"), std::string::npos) << errors[3];
    ASSERT_EQ(linesOf(result.out).size(), 1u) << result.out;
    EXPECT_TRUE(startsWith(result.out, "murmelix: " + batch.path() +
                                           ": 3 files done, 5 failed, 0 skipped; 2.30 s of audio"))
        << result.out;

    writeOneFileOutputs(inputs, good, "", {}, lone.path());
    EXPECT_EQ(folderEntries(batch.path()),
              (std::vector<std::string>{"first.wav", "second.flac", "third.wav"}));
    for (const InputFile& file : good)
        EXPECT_TRUE(fileBytes(batch / file.name) == fileBytes(lone / file.name)) << file.name;
}

// --skip-existing leaves existing outputs alone and makes the missing ones, so a second run of the
// same command resumes the first; without it, a batch overwrites as a one-file run does.
TEST(Batch, SkipExistingResumesAndOtherwiseOverwrites) {
    TempFolder inputs, batch, lone;
    const std::vector<InputFile> files = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.6},
        {"b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.4},
        {"c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 0.5},
    };
    std::vector<std::string> arguments = {"process"};
    for (const InputFile& file : files) {
        writeInput(inputs, file);
        arguments.push_back(inputs / file.name);
    }
    arguments = concatenated(arguments, {"-o", batch.path(), "-j", "2"});
    writeOneFileOutputs(inputs, files, "", {}, lone.path());
    const std::string earlier = "an earlier result";
    writeTextFile(batch / "b.wav", earlier);

    const std::string summary = "murmelix: " + batch.path() + ": ";
    const CliResult first = runCli(concatenated(arguments, {"--skip-existing"}));
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_TRUE(startsWith(first.out, summary + "2 files done, 0 failed, 1 skipped; 1.10 s"))
        << first.out;
    EXPECT_EQ(fileBytes(batch / "b.wav"), earlier);
    EXPECT_TRUE(fileBytes(batch / "a.wav") == fileBytes(lone / "a.wav"));
    EXPECT_TRUE(fileBytes(batch / "c.flac") == fileBytes(lone / "c.flac"));

    const CliResult again = runCli(concatenated(arguments, {"--skip-existing"}));
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_TRUE(startsWith(again.out, summary + "0 files done, 0 failed, 3 skipped; 0.00 s"))
        << again.out;
    EXPECT_EQ(fileBytes(batch / "b.wav"), earlier);

    const CliResult overwriting = runCli(arguments);
    ASSERT_EQ(overwriting.exitStatus, 0) << overwriting.err;
    EXPECT_EQ(folderEntries(batch.path()), folderEntries(lone.path()));
    for (const InputFile& file : files)
        EXPECT_TRUE(fileBytes(batch / file.name) == fileBytes(lone / file.name)) << file.name;
}

namespace {

struct RefusedCase {
    const char* name;
    std::vector<std::string> inputs;  // under the inputs' folder
    std::vector<std::string> options;
    int exitStatus;
    const char* message;  // a part of the one error line
    int inputRateHz = 44100;
};

// A name of `bytes` bytes ending in .wav, as long as a name may be at 255.
std::string nameOfBytes(size_t bytes) { return std::string(bytes - 4, 'n') + ".wav"; }

const RefusedCase kRefusedCases[] = {
    {"SameBaseName", {"a/talk.wav", "b/talk.wav"}, {}, 2, "would be the output of"},
    {"SameNameAfterFormat",
     {"talk.wav", "talk.flac"},
     {"--format", "wav"},
     2,
     "would be the output of"},
    {"SameFileTwice", {"talk.wav", "talk.wav"}, {}, 2, "would be the output of"},
    {"UnknownFormat", {"talk.wav"}, {"--format", "xyz"}, 2, "unknown output format"},
    {"InputWithoutExtension", {"talk"}, {}, 2, "no file extension"},
    {"AssessInABatch", {"talk.wav"}, {"--assess"}, 2, "--assess takes one file"},
    {"NoWorkers", {"talk.wav"}, {"-j", "0"}, 2, "--jobs"},
    {"StandardInput", {"-"}, {}, 2, "standard input"},
    // What the one-file form refuses with status 2, refused for the whole batch up front.
    {"FormatOfNoOutputXi", {"talk.wav"}, {"--format", "xi"}, 2, "cannot write XI"},
    {"FormatOfNoOutputHtk", {"talk.wav"}, {"--format", "htk"}, 2, "cannot write HTK"},
    {"FormatOfNoOutputSds", {"talk.wav"}, {"--format", "sds"}, 2, "cannot write SDS"},
    {"FormatOfNoOutputWve", {"talk.wav"}, {"--format", "wve"}, 2, "cannot write WVE"},
    {"FormatOfNoOutputIff", {"talk.wav"}, {"--format", "iff"}, 2, "cannot write IFF"},
    {"RawCannotBeReadBack", {"talk.wav"}, {"--format", "raw"}, 2, "raw files carry no header"},
    {"Sd2CannotBeReadBack", {"talk.wav"}, {"--format", "sd2"}, 2, "resource fork"},
    {"FloatWhereTheFormatHasNone",
     {"talk.wav"},
     {"--format", "flac", "--float"},
     2,
     "cannot hold float samples"},
    {"VorbisAt768kHz",
     {"talk.wav"},
     {"--format", "ogg"},
     2,
     "cannot write Vorbis in OGG (OGG Container format) at the input's rate of 768000 Hz",
     768000},
    {"NameTooLongAfterFormat",
     {nameOfBytes(255)},
     {"--format", "flac"},
     2,
     "the output name is 256 bytes, more than the 255"},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedBatch : public ::testing::TestWithParam<RefusedCase> {};

}  // namespace

// Refused before anything starts: one error line, and no output folder made.
TEST_P(RefusedBatch, WritesNothing) {
    const RefusedCase& c = GetParam();
    TempFolder inputs, parent;
    mkdir((inputs / "a").c_str(), 0777);
    mkdir((inputs / "b").c_str(), 0777);
    std::vector<std::string> arguments = {"process"};
    for (const std::string& name : c.inputs) {
        if (name == "-") {
            arguments.push_back(name);
            continue;
        }
        writeAudioFile(inputs / name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.inputRateHz, 2,
                       murmelix_test::makeToneAndNoiseBursts(4410, 2, c.inputRateHz));
        arguments.push_back(inputs / name);
    }
    arguments = concatenated(concatenated(arguments, {"-o", parent / "out"}), c.options);
    const CliResult result = runCli(arguments);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
    ASSERT_EQ(linesOf(result.err).size(), 1u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(folderEntries(parent.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedBatch, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

long long sizeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// The temporary files in `folder` that hold at least `bytes`.
int temporaryFilesHolding(const std::string& folder, long long bytes) {
    int count = 0;
    for (const std::string& name : folderEntries(folder))
        if (name.find(".murmelix-") != std::string::npos && sizeOf(folder + "/" + name) >= bytes)
            ++count;
    return count;
}

void putLittleEndian(std::string& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An hour of 16-bit stereo silence as a sparse WAV: a canonical header, then a hole, so it takes
// no room on disk and a run of it lasts far longer than a test waits.
void writeHourOfSilence(const std::string& path) {
    const uint32_t dataBytes = 44100u * 3600u * 4u;
    std::string header = "RIFF";
    putLittleEndian(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    putLittleEndian(header, 16, 4);
    putLittleEndian(header, 1, 2);  // PCM
    putLittleEndian(header, 2, 2);
    putLittleEndian(header, 44100, 4);
    putLittleEndian(header, 44100 * 4, 4);
    putLittleEndian(header, 4, 2);
    putLittleEndian(header, 16, 2);
    header += "data";
    putLittleEndian(header, dataBytes, 4);
    writeTextFile(path, header);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(header.size()) + dataBytes), 0);
}

class InterruptedBatch : public ::testing::TestWithParam<int> {};

}  // namespace

// A real signal while two workers are in the middle of long files: every worker stops, no
// temporary file stays, the outputs finished before it are complete and as a lone run writes them,
// and the program ends by that signal.
TEST_P(InterruptedBatch, KeepsFinishedOutputsAndLeavesNoTemporaryFile) {
    const int signalNumber = GetParam();
    TempFolder inputs, batch, lone, capture;
    const std::vector<InputFile> quick = {
        {"quick1.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5},
        {"quick2.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 0.5},
    };
    for (const InputFile& file : quick) writeInput(inputs, file);
    writeHourOfSilence(inputs / "long1.wav");
    writeHourOfSilence(inputs / "long2.wav");
    // Three workers take the longest files first: one long file each for two
    // of them, both quick ones on the third.
    const std::vector<std::string> options = {"--block", "1"};
    const std::vector<std::string> arguments =
        concatenated({"process", inputs / "quick1.wav", inputs / "quick2.flac",
                      inputs / "long1.wav", inputs / "long2.wav", "-o", batch.path(), "-j", "3"},
                     options);

    const pid_t pid = startCli(arguments, capture.path());
    const bool midway = waitUntil([&] {
        return sizeOf(batch / "quick1.wav") > 0 && sizeOf(batch / "quick2.flac") > 0 &&
               temporaryFilesHolding(batch.path(), 100000) == 2;
    });
    kill(pid, midway ? signalNumber : SIGKILL);
    const CliResult result = finishCli(pid, capture.path());
    ASSERT_TRUE(midway) << "the batch never got to both long files: " << result.err;

    EXPECT_EQ(result.signalNumber, signalNumber) << "exit status " << result.exitStatus;
    EXPECT_EQ(linesOf(result.err),
              std::vector<std::string>{"murmelix: interrupted; 2 files written, 0 skipped, 2 not "
                                       "written (--skip-existing resumes)"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(folderEntries(batch.path()), (std::vector<std::string>{"quick1.wav", "quick2.flac"}));
    writeOneFileOutputs(inputs, quick, "", options, lone.path());
    for (const InputFile& file : quick)
        EXPECT_TRUE(fileBytes(batch / file.name) == fileBytes(lone / file.name)) << file.name;
    EXPECT_EQ(folderEntries(capture.path()), (std::vector<std::string>{"stderr", "stdout"}))
        << "a core file";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedBatch, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// docs/process.md's recipe for many machines, with GNU Parallel's local machine (":") as the
// only one: the transfer options are for remote machines and are ignored here, the rest runs as
// written.
TEST(Batch, GnuParallelRecipeGivesOneFileOutputs) {
    TempFolder inputs, scrambled, lone;
    const std::vector<InputFile> files = {
        {"one.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.7},
        {"two.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1, 0.5},
        {"three.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 0.6},
        {"four.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2, 0.4},
    };
    std::vector<std::string> command = {MURMELIX_PARALLEL_PATH,
                                        "--will-cite",
                                        "--sshlogin",
                                        ":",
                                        "--trc",
                                        scrambled.path() + "/{/.}.flac",
                                        "--jobs",
                                        "3",
                                        kCliPath,
                                        "process",
                                        "{}",
                                        "-o",
                                        scrambled.path(),
                                        "--format",
                                        "flac",
                                        "-j",
                                        "1",
                                        "-q",
                                        "-p",
                                        "density=6",
                                        ":::"};
    for (const InputFile& file : files) {
        writeInput(inputs, file);
        command.push_back(inputs / file.name);
    }
    const CliResult result = runProgram(command);
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    writeOneFileOutputs(inputs, files, "flac", {"-p", "density=6"}, lone.path());
    EXPECT_EQ(folderEntries(scrambled.path()), folderEntries(lone.path()));
    for (const std::string& name : folderEntries(lone.path()))
        EXPECT_TRUE(fileBytes(scrambled / name) == fileBytes(lone / name)) << name;
}

namespace {

// The command line under `timeout`: TERM after 10 s, KILL 5 s later. Status
// 124 says a run had to be ended, 137 that even TERM could not end it.
std::vector<std::string> underTimeout(std::vector<std::string> command) {
    return concatenated({"timeout", "-k", "5", "10"}, command);
}

std::string speechExample() { return std::string(kPresetFolder) + "/../speech.wav"; }

void writeTalk(const std::string& path) {
    writeAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   murmelix_test::makeToneAndNoiseBursts(2000, 2, 44100));
}

}  // namespace

// A named pipe with no writer, a process substitution and standard input
// through a pipe: a batch would read each twice (its header, then all of
// it), and the second open of a FIFO waits for a writer for ever, where
// Ctrl-C cannot reach it. They are refused before anything starts, in time.
TEST(Batch, PipesAreRefusedBeforeAnythingStarts) {
    TempFolder inputs, parent;
    ASSERT_EQ(mkfifo((inputs / "fifo.wav").c_str(), 0600), 0);
    struct PipeCase {
        const char* name;
        std::vector<std::string> command;
        const char* message;
    };
    const PipeCase cases[] = {
        {"named pipe",
         underTimeout({kCliPath, "process", inputs / "fifo.wav", "-o", parent / "out"}),
         "fifo.wav: is a named pipe (FIFO); a batch reads each input twice"},
        {"process substitution",
         underTimeout({"bash", "-c",
                       std::string("exec \"$0\" process <(cat \"$1\") -o \"$2\" --format wav"),
                       kCliPath, speechExample(), parent / "out"}),
         "is a pipe (standard input or a process substitution)"},
        {"standard input",
         underTimeout({"bash", "-c",
                       std::string("cat \"$1\" | \"$0\" process /dev/stdin -o \"$2\" --format wav"),
                       kCliPath, speechExample(), parent / "out"}),
         "/dev/stdin: is a pipe (standard input or a process substitution)"},
    };
    for (const PipeCase& c : cases) {
        const CliResult result = runProgram(c.command);
        EXPECT_EQ(result.exitStatus, 2)
            << c.name << " (124: ended by TERM, 137: by KILL): " << result.err;
        EXPECT_EQ(linesOf(result.err).size(), 1u) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(folderEntries(parent.path()), std::vector<std::string>{}) << c.name;
    }
}

TEST(Batch, ADanglingLinkAsTheOutputFolderIsRefused) {
    TempFolder inputs, parent;
    writeTalk(inputs / "talk.wav");
    ASSERT_EQ(symlink((parent / "gone").c_str(), (parent / "out").c_str()), 0);
    const CliResult result = runCli({"process", inputs / "talk.wav", "-o", parent / "out"});
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_NE(
        result.err.find("out: is a symbolic link to " + parent / "gone" + ", which does not exist"),
        std::string::npos)
        << result.err;
    EXPECT_EQ(folderEntries(parent.path()), std::vector<std::string>{"out"});
}

namespace {

// A FAT file system in an image, mounted through FUSE: a folder whose names
// ignore case, as on a USB stick. Unmounted at the end.
class FatFolder {
public:
    explicit FatFolder(const TempFolder& folder)
        : image_(folder / "fat.img"), mount_(folder / "fat") {
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "no usable /dev/fuse";
            return;
        }
        for (const char* tool : {"fusefat", "mkfs.vfat", "fusermount"})
            if (!onPath(tool)) why_ = std::string("no ") + tool + " (scripts/install-deps.sh)";
        if (!why_.empty()) return;
        const int fd = open(image_.c_str(), O_CREAT | O_WRONLY, 0600);
        if (fd < 0 || ftruncate(fd, 16 << 20) != 0) why_ = "cannot make the image";
        if (fd >= 0) close(fd);
        mkdir(mount_.c_str(), 0700);
        if (why_.empty() && runProgram({"mkfs.vfat", image_}).exitStatus != 0)
            why_ = "mkfs.vfat failed";
        if (why_.empty() && runProgram({"fusefat", "-o", "rw+", image_, mount_}).exitStatus != 0)
            why_ = "fusefat cannot mount here";
        if (!why_.empty()) return;
        mounted_ = true;
        // Made under one name, found under the other: the folder ignores case.
        writeTextFile(mount_ + "/Probe", "");
        struct stat other;
        if (stat((mount_ + "/probe").c_str(), &other) != 0) why_ = "the FAT folder keeps case";
        unlink((mount_ + "/Probe").c_str());
    }
    ~FatFolder() {
        if (mounted_) runProgram({"fusermount", "-u", mount_});
    }
    const std::string& whyNot() const { return why_; }
    const std::string& path() const { return mount_; }

private:
    std::string image_;
    std::string mount_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace

// Talk.wav and talk.wav are one file in such a folder: refused, nothing
// written, where the batch once wrote one and said "2 files done".
TEST(Batch, NamesThatOnlyCaseTellsApartClashInACaseInsensitiveFolder) {
    TempFolder inputs, scratch;
    FatFolder fat(scratch);
    if (!fat.whyNot().empty()) GTEST_SKIP() << "a case-insensitive folder: " << fat.whyNot();
    mkdir((inputs / "a").c_str(), 0777);
    mkdir((inputs / "b").c_str(), 0777);
    writeTalk(inputs / "a/Talk.wav");
    writeTalk(inputs / "b/talk.wav");
    const std::string out = fat.path() + "/out";
    const CliResult clash =
        runCli({"process", inputs / "a/Talk.wav", inputs / "b/talk.wav", "-o", out});
    EXPECT_EQ(clash.exitStatus, 2) << clash.err;
    EXPECT_NE(clash.err.find("would be the output of " + inputs / "a/Talk.wav" + " and " +
                             inputs / "b/talk.wav" + " in a folder whose names ignore case"),
              std::string::npos)
        << clash.err;
    EXPECT_EQ(folderEntries(out), std::vector<std::string>{});
    // On its own, either goes in.
    const CliResult alone = runCli({"process", inputs / "b/talk.wav", "-o", out, "-q"});
    EXPECT_EQ(alone.exitStatus, 0) << alone.err;
    EXPECT_EQ(folderEntries(out), std::vector<std::string>{"talk.wav"});
}

namespace {

constexpr uid_t kUnprivileged = 65534;

// Threads that the unprivileged user runs already, which a limit on its
// processes counts.
int tasksOf(uid_t uid) {
    const CliResult listed =
        runProgram({"bash", "-c",
                    "ls -d /proc/[0-9]*/task/[0-9]* 2>/dev/null | while read t; "
                    "do awk '/^Uid:/ { print $2 }' \"$t/status\" 2>/dev/null; done"});
    int count = 0;
    for (const std::string& line : linesOf(listed.out)) count += line == std::to_string(uid);
    return count;
}

}  // namespace

// Under a limit on the threads of an unprivileged user (ulimit -u, a
// container's pids limit), a batch runs on the workers that could start and
// says so, or, with none, ends with one error line: never an abort.
TEST(Batch, AThreadLimitLeavesFewerWorkersOrOneError) {
#if MURMELIX_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtimes start threads of their own";
#endif
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as an unprivileged user";
    if (!onPath("setpriv") || !onPath("prlimit")) GTEST_SKIP() << "no setpriv or prlimit";
    TempFolder folder;
    chmod(folder.path().c_str(), 0777);
    std::vector<std::string> files;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        writeTalk(folder / name);
        chmod((folder / name).c_str(), 0644);
        files.push_back(folder / name);
    }
    const std::vector<std::string> asUser = {"setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups"};
    if (runProgram(concatenated(asUser, {"test", "-r", kModulePath})).exitStatus != 0)
        GTEST_SKIP() << "the build is not readable by an unprivileged user";
    const int running = tasksOf(kUnprivileged);
    struct LimitCase {
        int threads;  // the batch's own, besides what the user runs already
        int exitStatus;
        const char* message;
        const char* out;  // the subfolder
    };
    const LimitCase cases[] = {
        {1, 1, "murmelix: cannot start a worker thread: Resource temporarily unavailable", "none"},
        {3, 0, "murmelix: note: running 2 workers of 3: no further thread could start", "two"},
    };
    for (const LimitCase& c : cases) {
        const CliResult result = runProgram(concatenated(
            asUser, concatenated({"prlimit", "--nproc=" + std::to_string(running + c.threads),
                                  kCliPath, "process"},
                                 concatenated(files, {"-o", folder / c.out, "-j", "3"}))));
        EXPECT_EQ(result.signalNumber, 0) << c.threads << ": " << result.err;
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.threads << ": " << result.err;
        EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        if (c.exitStatus == 0) {
            EXPECT_EQ(folderEntries(folder / c.out),
                      (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
        }
    }
}

// Under a file-size limit below the module's size no worker can have a
// private copy in a memory file; the first loads the file itself, and the
// batch runs on it alone, saying both, where it used to die by SIGXFSZ.
TEST(Batch, AFileSizeLimitBelowTheModuleLeavesOneWorker) {
    TempFolder inputs, parent;
    writeTalk(inputs / "a.wav");
    writeTalk(inputs / "b.wav");
    struct stat module;
    ASSERT_EQ(stat(kModulePath, &module), 0);
    RunOptions limited;
    limited.fileSizeLimitBytes = module.st_size - 1;
    const CliResult result = runCli(
        {"process", inputs / "a.wav", inputs / "b.wav", "-o", parent / "out", "-j", "2"}, limited);
    EXPECT_EQ(result.signalNumber, 0) << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("leaves no room for a private copy"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("loaded the file itself"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("running 1 worker of 2"), std::string::npos) << result.err;
    EXPECT_EQ(folderEntries(parent / "out"), (std::vector<std::string>{"a.wav", "b.wav"}));
}
