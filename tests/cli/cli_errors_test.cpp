// `murmelix process` on bad input: one line, the right exit status, nothing written, nothing
// touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "include/murmelix_params.h"
#include "tests/common/cli_harness.h"

using namespace clitest;

namespace {

// The folder every case runs in: a valid in.wav, an existing out.wav that a
// failed run must leave alone, and whatever the case adds.
struct Workspace {
    // Declared per test, so no two cases share files and a leftover from one cannot satisfy or
    // upset another.
    TempFolder folder;
    std::string path(const std::string& name) const { return folder / name; }
};

// One row of the table. The test body reads each field in the same way for each row, so a new kind
// of bad input needs a new row and no new code. The fields are filled by position, so their order
// here must match the order in the rows.
struct BadInputCase {
    const char* name;
    // Runs after in.wav and out.wav exist and before the folder is recorded, so whatever it adds
    // counts as part of the state that the run must preserve. It is nullptr where those two files
    // are enough.
    std::function<void(const Workspace&)> setUp;
    // "{}" in an argument stands for the workspace folder (see substituteFolder).
    std::vector<std::string> arguments;
    // In this table 2 goes with arguments and preset lines that are refused for what they say, and
    // 1 with files, folders and modules that fail when they are used. A preset that cannot be
    // opened gives 1, for instance, while a preset with an unknown parameter in it gives 2.
    int exitStatus;
    std::vector<std::string> messageParts;  // all in the one error line
    // Handed to the run through RunOptions. It stands last and has a default, so a row can leave
    // it out; write_fails is the row that sets it.
    long long fileSizeLimitBytes = 0;
};

// The first index no parameter has, and the range the host names as valid.
const std::string kFirstInvalidIndex = std::to_string(murmelix::kParamCount);
// The last valid index is one below the count: a count of 10 would give "index 0..9" here and "10"
// as the first invalid index. Both strings follow kParamCount, so adding a parameter needs no
// change in the table.
const std::string kValidIndices = "index 0.." + std::to_string(murmelix::kParamCount - 1);

// Writes 16-bit stereo, which takes 2 channels times 2 bytes, or 4 bytes a frame. The
// truncated_wav case counts on that size when it works out where to cut.
void writeStereoWav(const std::string& path, long long frames) {
    writeAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   murmelix_test::makeToneAndNoiseBursts(frames, 2, 44100));
}

// The rows that the BadInput tests run, addressed by their position. Each name becomes part of a
// test name, so it has to be unique and may hold only letters, digits and underscores, as
// GoogleTest demands.
const std::vector<BadInputCase>& badInputCases() {
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid for the tests and for the code that names them. The strings that depend on kParamCount
    // are defined above in this same file and are therefore ready by then.
    static const std::vector<BadInputCase> cases = {
        {"missing_input",
         nullptr,
         {"process", "{}/missing.wav", "{}/out.wav"},
         1,
         {"missing.wav: cannot read:", "No such file or directory"}},
        {"truncated_wav",
         [](const Workspace& w) {
             // 20000 frames make 80000 bytes of samples, and the header records that size.
             writeStereoWav(w.path("cut.wav"), 20000);
             // Keeps the 44 header bytes and 4 * 10000 bytes of samples, 40044 in total. The
             // header still promises 20000 frames while only 10000 are there, which is what makes
             // the file truncated and not merely short.
             ASSERT_EQ(truncate(w.path("cut.wav").c_str(), 44 + 4 * 10000), 0);
         },
         {"process", "{}/cut.wav", "{}/out.wav"},
         1,
         {"cut.wav: the file is truncated"}},
        {"corrupt_wav",
         [](const Workspace& w) {
             // The first 12 bytes of a WAV file are the RIFF tag, a size and the WAVE tag. Keeping
             // them lets the file still be recognised as WAV, so the error comes from what follows
             // and not from an unknown file type.
             std::string bytes = fileBytes(w.path("in.wav")).substr(0, 12);
             // Fixed junk where the chunks should be, the same on each run: the first bytes are 0,
             // 239 and 222, since 7919 & 0xFF is 239 and 2 * 7919 & 0xFF is 222. The largest
             // product, 3999 * 7919, is about 31.7 million and fits an int.
             for (int i = 0; i < 4000; ++i) bytes += static_cast<char>((i * 7919) & 0xFF);
             writeTextFile(w.path("corrupt.wav"), bytes);
         },
         {"process", "{}/corrupt.wav", "{}/out.wav"},
         1,
         {"corrupt.wav: cannot read: Error in WAV file"}},
        {"zero_length_file",
         [](const Workspace& w) { writeTextFile(w.path("empty.wav"), ""); },
         {"process", "{}/empty.wav", "{}/out.wav"},
         1,
         {"empty.wav: cannot read: the file is empty"}},
        {"three_channels",
         [](const Workspace& w) {
             // A well-formed file in which only the channel count is unusual, so the message must
             // be about the channels and not about reading.
             writeAudioFile(w.path("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3,
                            murmelix_test::makeToneAndNoiseBursts(1000, 3, 44100));
         },
         {"process", "{}/three.wav", "{}/out.wav"},
         1,
         {"three.wav: has 3 channels", "mono or stereo"}},
        {"unknown_parameter",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "-p", "grainSize=100"},
         2,
         {"unknown parameter \"grainSize\"", "grainSizeMs, grainRateHz", "mix", kValidIndices}},
        {"index_out_of_range",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "-p", kFirstInvalidIndex + "=1"},
         2,
         {"unknown parameter \"" + kFirstInvalidIndex + "\""}},
        {"non_numeric_value",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "-p", "mix=loud"},
         2,
         {"mix: \"loud\" is not a finite number"}},
        {"infinite_value",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "-p", "density=inf"},
         2,
         {"density: \"inf\" is not a finite number"}},
        {"overflowing_value",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "-p", "mix=1e999"},
         2,
         {"mix: \"1e999\" is not a finite number"}},
        {"nan_value",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "-p", "grainRateHz=nan"},
         2,
         {"grainRateHz: \"nan\" is not a finite number"}},
        {"assignment_without_equals",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "-p", "mix"},
         2,
         {"expected NAME=VALUE"}},
        {"bad_preset_line",
         [](const Workspace& w) {
             // The faulty setting stands on the third line, after a comment and a setting that is
             // accepted. The expected "bad.preset:3" therefore also checks that comment lines are
             // counted.
             writeTextFile(w.path("bad.preset"), "# fine\nmix=0.5\nloudness=3\n");
         },
         {"process", "{}/in.wav", "{}/out.wav", "--preset", "{}/bad.preset"},
         2,
         {"bad.preset:3: unknown parameter \"loudness\""}},
        {"missing_preset",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--preset", "{}/none.preset"},
         1,
         {"none.preset: cannot open preset file"}},
        {"empty_preset_name",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--preset="},
         2,
         {"--preset needs a file name"}},
        {"empty_module_name",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--module", ""},
         2,
         {"--module needs a file name"}},
        {"output_folder_missing",
         nullptr,
         {"process", "{}/in.wav", "{}/no/such/folder/out.wav"},
         1,
         {"out.wav: cannot create a file in", "No such file or directory"}},
        // Not writable even for root, so the case holds wherever the tests run.
        {"output_folder_unwritable",
         nullptr,
         {"process", "{}/in.wav", "/proc/murmelix-test-out.wav"},
         1,
         {"/proc/murmelix-test-out.wav: cannot create a file in /proc"}},
        {"output_is_input",
         nullptr,
         {"process", "{}/in.wav", "{}/in.wav"},
         2,
         {"in.wav: is the same file as the input", "refusing"}},
        {"output_is_input_by_another_path",
         nullptr,
         {"process", "{}/in.wav", "{}/./../{name}/in.wav"},
         2,
         {"is the same file as the input"}},
        {"output_is_a_link_to_input",
         [](const Workspace& w) { ASSERT_EQ(symlink("in.wav", w.path("link.wav").c_str()), 0); },
         {"process", "{}/in.wav", "{}/link.wav"},
         2,
         {"link.wav: is the same file as the input"}},
        {"output_is_a_hard_link_to_input",
         [](const Workspace& w) {
             // A hard link is a second name for the same file, with no target path to follow.
             // Resolving both paths would still give two different names, so this case needs the
             // files themselves to be compared.
             ASSERT_EQ(link(w.path("in.wav").c_str(), w.path("hard.wav").c_str()), 0);
         },
         {"process", "{}/in.wav", "{}/hard.wav"},
         2,
         {"hard.wav: is the same file as the input"}},
        {"output_is_a_folder",
         [](const Workspace& w) { ASSERT_EQ(mkdir(w.path("dir.wav").c_str(), 0755), 0); },
         {"process", "{}/in.wav", "{}/dir.wav"},
         2,
         {"dir.wav: is a folder"}},
        {"unknown_output_format",
         nullptr,
         {"process", "{}/in.wav", "{}/out.xyz"},
         2,
         {"out.xyz: unknown output format \".xyz\""}},
        {"float_into_flac",
         nullptr,
         {"process", "{}/in.wav", "{}/out.flac", "--float"},
         2,
         {"out.flac:", "cannot hold float samples"}},
        {"write_fails",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav"},
         1,
         {"out.wav: cannot write:", "too large"},
         16384},
        {"missing_module",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--module", "{}/Nothing.so"},
         1,
         {"Nothing.so: cannot load module:", "No such file or directory"}},
        {"module_lacks_a_function",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--module", kStubMissingSymbolPath},
         1,
         {"not a Murmelix module: function qulm_mod_set_param is missing"}},
        {"module_with_other_parameters",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--module", kStubWrongNamesPath},
         1,
         {"module's parameter 3 is \"Scramble Depth\", this host expects \"Scramble Depth ms\""}},
        {"info_with_missing_module",
         nullptr,
         {"info", "--module", "{}/Nothing.so"},
         1,
         {"Nothing.so: cannot load module:"}},
        {"block_zero",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--block", "0"},
         2,
         {"--block: \"0\" is not a whole number from 1 to"}},
        {"block_not_a_number",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--block=7x"},
         2,
         {"--block: \"7x\""}},
        {"negative_tail",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--tail", "-1"},
         2,
         {"--tail: \"-1\" is not a number of seconds"}},
        {"seed_negative",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--seed", "-1"},
         2,
         {"--seed: \"-1\" is not a whole number from 0 to 4294967295"}},
        {"seed_too_large",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--seed=4294967296"},
         2,
         {"--seed: \"4294967296\" is not a whole number from 0 to 4294967295"}},
        {"seed_not_a_number",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--seed", "7x"},
         2,
         {"--seed: \"7x\""}},
        {"seed_for_live",
         nullptr,
         {"live", "--seed", "7"},
         2,
         {"unknown option \"--seed\" for live"}},
        {"unknown_option",
         nullptr,
         {"process", "{}/in.wav", "{}/out.wav", "--loud"},
         2,
         {"unknown option \"--loud\""}},
        {"output_missing", nullptr, {"process", "{}/in.wav"}, 2, {"process needs IN and OUT"}},
        {"no_command", nullptr, {}, 2, {"no command given"}},
        {"unknown_command", nullptr, {"scramble"}, 2, {"unknown command \"scramble\""}},
        // `live` answers what the user typed before it looks for a server.
        {"live_with_a_file_name", nullptr, {"live", "{}/out.wav"}, 2, {"live takes no file names"}},
        {"live_connecting_and_not",
         nullptr,
         {"live", "--no-connect", "--connect-in", "system:capture_1"},
         2,
         {"--no-connect and --connect-in/--connect-out contradict each other"}},
        {"live_record_format",
         nullptr,
         {"live", "--record", "{}/out.xyz"},
         2,
         {"out.xyz: unknown output format"}},
        {"live_both_recordings_one_file",
         nullptr,
         {"live", "--record", "{}/out.wav", "--record-input", "{}/out.wav"},
         2,
         {"--record and --record-input name the same file"}},
        {"live_zero_duration",
         nullptr,
         {"live", "--duration", "0"},
         2,
         {"--duration: \"0\" is not a number of seconds above 0"}},
        {"live_connect_without_port",
         nullptr,
         {"live", "--connect-out", "--no-connect"},
         2,
         {"--connect-out needs a port name"}},
        {"live_unknown_parameter",
         nullptr,
         {"live", "-p", "loudness=1"},
         2,
         {"unknown parameter \"loudness\""}},
    };
    return cases;
}

// "{}" stands for the workspace folder, "{name}" for its last path component.
std::string substituteFolder(const std::string& argument, const std::string& folder) {
    // Works on a copy, so the row in the shared table keeps its placeholders for the next use.
    std::string result = argument;
    // For the folder /tmp/abc this turns "{}/./../{name}/in.wav" into "{}/./../abc/in.wav", and
    // the next loop makes it "/tmp/abc/./../abc/in.wav". The folder must come without a trailing
    // slash, or the last component would be empty.
    for (size_t at; (at = result.find("{name}")) != std::string::npos;)
        result.replace(at, 6, folder.substr(folder.rfind('/') + 1));
    // Each search starts again from the front and ends when no placeholder is left, so the
    // folder's path must not hold one itself. "{name}" does not contain "{}", so the two loops
    // cannot disturb each other.
    for (size_t at; (at = result.find("{}")) != std::string::npos;) result.replace(at, 2, folder);
    return result;
}

// The parameter is an index into badInputCases(), so the test looks its row up by reference and
// does not carry a copy of it.
class BadInput : public ::testing::TestWithParam<size_t> {};

}  // namespace

// Records the folder, runs the program once and compares. The recording has to sit between setUp
// and the run: earlier, the case's own files would look like something the program wrote; later,
// its changes would go unseen.
TEST_P(BadInput, OneLineExitStatusAndNothingWritten) {
    const BadInputCase& c = badInputCases()[GetParam()];
    Workspace workspace;
    // 30000 frames are 120000 bytes of samples, far more than the 16384 bytes that write_fails
    // allows, so an output of similar length runs into that limit partway.
    writeStereoWav(workspace.path("in.wav"), 30000);
    writeTextFile(workspace.path("out.wav"), "an earlier result");
    // An empty std::function throws when it is called, so rows with nullptr must be skipped here.
    if (c.setUp) c.setUp(workspace);
    // A failed ASSERT inside setUp leaves only that lambda. Without this check the test would go
    // on with a half-prepared folder and report misleading failures.
    if (::testing::Test::HasFatalFailure()) return;

    // Names and contents are kept in two lists with the same order, so contentsBefore[i] belongs
    // to before[i].
    const std::vector<std::string> before = folderEntries(workspace.folder.path());
    std::vector<std::string> contentsBefore;
    for (const std::string& name : before)
        contentsBefore.push_back(fileBytes(workspace.path(name)));

    std::vector<std::string> arguments;
    // The folder is known only now, so the placeholders are filled in here and not in the table.
    // An argument without one, such as the /proc path, passes through unchanged.
    for (const std::string& argument : c.arguments)
        arguments.push_back(substituteFolder(argument, workspace.folder.path()));
    RunOptions options;
    // The limit travels with the run's options, so the files prepared above are written without
    // it.
    options.fileSizeLimitBytes = c.fileSizeLimitBytes;
    const CliResult result = runCli(arguments, options);

    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
    // The complaint belongs on standard error alone; a script that reads standard output must get
    // nothing from a failed run.
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> lines = linesOf(result.err);
    // This has to be an ASSERT, because lines[0] is read below and does not exist if the program
    // said nothing.
    ASSERT_EQ(lines.size(), 1u) << result.err;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(lines[0].rfind("murmelix: ", 0), 0u) << lines[0];
    // The parts are looked for one by one, in no particular order, so the wording between them may
    // change without breaking the case. They get the same substitution as the arguments, which
    // lets a row expect a workspace path.
    for (const std::string& part : c.messageParts)
        EXPECT_NE(lines[0].find(substituteFolder(part, workspace.folder.path())), std::string::npos)
            << "missing \"" << part << "\" in: " << lines[0];

    // An equal list of names means that no output, partial file or temporary file was added and
    // that nothing was removed.
    EXPECT_EQ(folderEntries(workspace.folder.path()), before);
    // Equal names do not show that a file was left alone, so the bytes are compared too.
    // EXPECT_TRUE on the comparison keeps a failure from printing whole audio files; the file's
    // name is enough.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(fileBytes(workspace.path(before[i])) == contentsBefore[i])
            << before[i] << " was changed";
    // This path lies outside the workspace, so the comparison of folder entries cannot notice it.
    EXPECT_EQ(access("/proc/murmelix-test-out.wav", F_OK), -1);
}

// The range excludes its upper end, so it covers the indices 0 to size() - 1, and a row added to
// the table becomes a test by itself.
INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::Range<size_t>(0, badInputCases().size()),
                         [](const auto& info) {
                             return std::string(badInputCases()[info.param].name);
                         });
