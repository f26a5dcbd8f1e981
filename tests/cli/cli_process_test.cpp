// `murmelix process` end to end: its files against the module driven directly.
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "include/murmelix_params.h"
#include "tests/common/cli_harness.h"

using namespace clitest;

namespace {

using namespace murmelix;  // the parameters' index constants

// Runs `process` on generated audio and compares the files it writes with a reference: the module
// driven in this process, another run with other options, or the same run in another sample
// format. For the end-to-end cases the options and preset text go to the program, while the values
// they should amount to go to DirectModule, so a parsing mistake shows up as a difference in
// samples. The remaining tests cover block sizes, clipping, messages and the shipped presets.
struct EndToEndCase {
    const char* name;
    int sampleRateHz;
    int format;
    const char* extension;
    int channels;
    std::vector<std::string> options;  // "@preset" stands for the case's preset file
    const char* presetText;            // nullptr: none
    std::map<int, float> expectedParams;
    double tailSeconds;
};

// expectedParams states what the options must resolve to. "PITCH SCRAMBLE=12" has to reach
// kPitchScramble despite its capitals and space, and "4=0.9" has to reach kReverseChance by index.
// In the preset case the file sets mix=1, but -p mix=0.3 wins, so 0.3 is expected.
const EndToEndCase kEndToEndCases[] = {
    {"wav16_44100_defaults",
     44100,
     SF_FORMAT_WAV | SF_FORMAT_PCM_16,
     "wav",
     2,
     {},
     nullptr,
     {},
     0.0},
    {"wav24_48000_names_in_every_form",
     48000,
     SF_FORMAT_WAV | SF_FORMAT_PCM_24,
     "wav",
     2,
     {"-p", "grainSizeMs=200", "-p", "PITCH SCRAMBLE=12", "-p", "4=0.9", "--param=mix = 0.5"},
     nullptr,
     {{kGrainSizeMs, 200.0f}, {kPitchScramble, 12.0f}, {kReverseChance, 0.9f}, {kMix, 0.5f}},
     0.0},
    {"float_96000_preset_overridden_by_p",
     96000,
     SF_FORMAT_WAV | SF_FORMAT_FLOAT,
     "wav",
     2,
     {"--preset", "@preset", "-p", "mix=0.3"},
     "# a comment line\n\n  grainRateHz = 30  # trailing comment\nDensity=5\nmix=1\n9=0.95\n",
     {{kGrainRateHz, 30.0f}, {kDensity, 5.0f}, {kMix, 0.3f}},
     0.0},
    {"flac16_22050_mono_with_tail",
     22050,
     SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
     "flac",
     1,
     {"--tail", "0.5"},
     nullptr,
     {},
     0.5},
    {"flac24_44100_out_of_range_values",
     44100,
     SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
     "flac",
     2,
     {"-p", "grainSizeMs=1000", "-p", "density=2.5", "-p", "scrambleDepthMs=0.1"},
     nullptr,
     {{kGrainSizeMs, 1000.0f}, {kDensity, 2.5f}, {kScrambleDepthMs, 0.1f}},
     0.0},
    {"wav16_22050_mono",
     22050,
     SF_FORMAT_WAV | SF_FORMAT_PCM_16,
     "wav",
     1,
     {"-p", "panScramble=0.2"},
     nullptr,
     {{kPanScramble, 0.2f}},
     0.0},
    {"float_48000_reversed_repeats",
     48000,
     SF_FORMAT_WAV | SF_FORMAT_FLOAT,
     "wav",
     2,
     {"-p", "reverseChance=1", "-p", "repeatChance=0.9", "-p", "rateJitter=1", "--tail", "0.25"},
     nullptr,
     {{kReverseChance, 1.0f}, {kRepeatChance, 0.9f}, {kRateJitter, 1.0f}},
     0.25},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EndToEndCase& c, std::ostream* os) { *os << c.name; }

class EndToEnd : public ::testing::TestWithParam<EndToEndCase> {};

// The options go after the fixed arguments in their given order, with "@preset" replaced by a path
// known only once the test has its folder.
std::vector<std::string> withOptions(std::vector<std::string> arguments,
                                     const std::vector<std::string>& options,
                                     const std::string& presetPath) {
    for (const std::string& option : options)
        arguments.push_back(option == "@preset" ? presetPath : option);
    return arguments;
}

}  // namespace

// The float output equals the module's own output bit for bit; the output in
// the input's format has that format, two channels, the rate and the length.
TEST_P(EndToEnd, OutputEqualsTheModuleDrivenDirectly) {
    const EndToEndCase& c = GetParam();
    TempFolder folder;
    const std::string input = folder / (std::string("in.") + c.extension);
    // One and a half seconds; the rates in the table are even, so the division is exact: 22050 * 3
    // / 2 = 33075 frames.
    const long long frames = c.sampleRateHz * 3 / 2;
    writeAudioFile(input, c.format, c.sampleRateHz, c.channels,
                   murmelix_test::makeToneAndNoiseBursts(frames, c.channels, c.sampleRateHz));
    const std::string preset = folder / "test.preset";
    if (c.presetText) writeTextFile(preset, c.presetText);

    const std::string floatOutput = folder / "out-float.wav";
    CliResult result =
        runCli(withOptions({"process", input, floatOutput, "--float"}, c.options, preset));
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    DirectModule module;
    // The reference starts from the samples read back, not from the generated ones, because
    // writing to 16 or 24 bits has rounded them. The program sees the rounded values too.
    const AudioFile inputAudio = readAudioFile(input);
    // The tail is rounded to whole frames: 0.5 s at 22050 Hz is 11025, so that case must come out
    // at 33075 + 11025 = 44100 frames.
    const long long tailFrames = std::llround(c.tailSeconds * c.sampleRateHz);
    const std::vector<float> expected = module.render(inputAudio, c.expectedParams, tailFrames);
    const AudioFile actual = readAudioFile(floatOutput);
    EXPECT_EQ(actual.info.channels, 2);
    EXPECT_EQ(actual.info.samplerate, c.sampleRateHz);
    EXPECT_EQ(actual.info.frames, frames + tailFrames);
    // A result of -1 means that no sample differs.
    EXPECT_EQ(murmelix_test::firstDifferentSample(actual.samples, expected), -1);

    const std::string nativeOutput = folder / (std::string("out-native.") + c.extension);
    // Without --float OUT takes the input's format. Its samples may be rounded, so they are not
    // held against the float reference; just the header fields are checked.
    result = runCli(withOptions({"process", input, nativeOutput, "--quiet"}, c.options, preset));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const AudioFile native = readAudioFile(nativeOutput);
    EXPECT_EQ(native.info.format, c.format);
    EXPECT_EQ(native.info.channels, 2);
    EXPECT_EQ(native.info.samplerate, c.sampleRateHz);
    EXPECT_EQ(native.info.frames, frames + tailFrames);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(kEndToEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Any block size gives the same file; 512 is the default.
TEST(Process, BlockSizesGiveIdenticalFiles) {
    TempFolder folder;
    const std::string input = folder / "in.wav";
    writeAudioFile(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   murmelix_test::makeToneAndNoiseBursts(50000, 2, 44100));
    // With the tail of 4410 frames OUT has 54410. Neither this nor the input's 50000 is a multiple
    // of 7, 512 or 4096, so those block sizes do not divide the audio evenly.
    const std::vector<std::string> common = {"-p",        "grainRateHz=40", "-p",
                                             "density=6", "--tail",         "0.1"};

    std::string reference;
    // The empty string must come first: it leaves --block out, and that run's file becomes the
    // reference for the others.
    for (const char* block : {"", "1", "7", "4096"}) {
        const std::string output = folder / (std::string("out") + block + ".wav");
        std::vector<std::string> arguments = {"process", input, output, "--float"};
        arguments.insert(arguments.end(), common.begin(), common.end());
        if (*block) arguments.insert(arguments.end(), {"--block", block});
        CliResult result = runCli(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::string bytes = fileBytes(output);
        // An empty reference marks the first pass. The later comparison is a plain truth test, so
        // a failure prints the block size and not the contents of two audio files.
        if (reference.empty())
            reference = bytes;
        else
            EXPECT_TRUE(bytes == reference)
                << "--block " << block << " differs from the default block size";
    }
}

// Overs are clipped to full scale, never wrapped, and non-finite samples
// are counted and written as 0 in integer files, as they are in float files.
TEST(Process, IntegerOutputIsClippedAndNonFiniteSamplesAreCounted) {
    TempFolder folder;
    const std::string input = folder / "in.wav";
    writeAudioFile(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                   murmelix_test::makeToneAndNoiseBursts(44100, 2, 44100));
    // A mix of 4 drives the output far past full scale; a pan scramble of 3
    // makes one side NaN while some grains sound.
    const std::vector<std::string> loud = {"-p", "mix=4", "-p", "panScramble=3"};

    // Both runs get the same loud options, so sample i of the float file tells what the integer
    // file had to represent at i.
    std::vector<std::string> floatArgs = {"process", input, folder / "float.wav", "--float"};
    floatArgs.insert(floatArgs.end(), loud.begin(), loud.end());
    CliResult floatRun = runCli(floatArgs);
    ASSERT_EQ(floatRun.exitStatus, 0) << floatRun.err;
    std::vector<std::string> intArgs = {"process", input, folder / "int.wav"};
    intArgs.insert(intArgs.end(), loud.begin(), loud.end());
    CliResult intRun = runCli(intArgs);
    ASSERT_EQ(intRun.exitStatus, 0) << intRun.err;

    const AudioFile floats = readAudioFile(folder / "float.wav");
    SF_INFO info{};
    SNDFILE* file = sf_open((folder / "int.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // Read as shorts to see the stored codes themselves, without a conversion back to float.
    std::vector<short> ints(static_cast<size_t>(info.frames * info.channels));
    ASSERT_EQ(sf_readf_short(file, ints.data(), info.frames), info.frames);
    sf_close(file);
    ASSERT_EQ(ints.size(), floats.samples.size());

    long long overs = 0, nonFinite = 0;
    for (size_t i = 0; i < ints.size(); ++i) {
        const float value = floats.samples[i];
        // The float file keeps its NaNs, and that is how the places where the integer file must
        // hold 0 are found.
        if (std::isnan(value)) {
            ++nonFinite;
            EXPECT_EQ(ints[i], 0) << "sample " << i;
        } else if (value > 1.0f) {
            ++overs;
            EXPECT_EQ(ints[i], 32767) << "sample " << i;
        } else if (value < -1.0f) {
            ++overs;
            // Both -32767 and -32768 count as negative full scale; a wrapped value would be
            // positive or much smaller in size.
            EXPECT_LE(ints[i], -32767) << "sample " << i;
        }
    }
    // Without overs or NaNs the loop above would have checked nothing and still passed.
    ASSERT_GT(overs, 0) << "the case no longer drives the output past full scale";
    ASSERT_GT(nonFinite, 0) << "the case no longer makes non-finite samples";
    // The number counted in the float file must appear in both runs' warnings; the integer run
    // also says that it replaced the samples.
    const std::string count = std::to_string(nonFinite) + " non-finite output samples";
    EXPECT_NE(floatRun.err.find(count), std::string::npos) << floatRun.err;
    EXPECT_NE(intRun.err.find(count + " (written as 0)"), std::string::npos) << intRun.err;
}

// One summary line on standard output; a warning for a value outside its
// range; --quiet leaves only errors, so nothing here.
TEST(Process, SummaryWarningsAndQuiet) {
    TempFolder folder;
    const std::string input = folder / "in.wav";
    writeAudioFile(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1,
                   murmelix_test::makeToneAndNoiseBursts(22050, 1, 22050));

    CliResult loud = runCli({"process", input, folder / "out.wav", "-p", "grainSizeMs=1000"});
    ASSERT_EQ(loud.exitStatus, 0) << loud.err;
    const std::vector<std::string> summary = linesOf(loud.out);
    ASSERT_EQ(summary.size(), 1u) << loud.out;
    EXPECT_NE(summary[0].find("1.00 s of audio"), std::string::npos) << summary[0];
    EXPECT_NE(summary[0].find("x real time"), std::string::npos) << summary[0];
    EXPECT_NE(summary[0].find(" dBFS"), std::string::npos) << summary[0];
    // The whole of standard error is compared, so one more warning would fail the test as well.
    // The value is "used as given", not clamped to 400.
    EXPECT_EQ(
        loud.err,
        "murmelix: warning: grainSizeMs = 1000 is outside its range 20..400; used as given\n");

    // The same value that has just caused a warning, so the silence comes from -q.
    CliResult quiet =
        runCli({"process", input, folder / "out.wav", "-p", "grainSizeMs=1000", "-q"});
    ASSERT_EQ(quiet.exitStatus, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
}

// The shipped presets load, and every value in them lies in its range.
TEST(Process, ShippedPresetsLoadWithoutWarnings) {
    TempFolder folder;
    const std::string input = folder / "in.wav";
    writeAudioFile(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                   murmelix_test::makeToneAndNoiseBursts(8000, 1, 44100));
    for (const char* preset : {"light-blur", "unintelligible", "reversed-chatter", "privacy"}) {
        const std::string path = std::string(kPresetFolder) + "/" + preset + ".preset";
        CliResult result = runCli({"process", input, folder / "out.wav", "--preset", path});
        EXPECT_EQ(result.exitStatus, 0) << preset << ": " << result.err;
        // A value outside its range prints a warning, as SummaryWarningsAndQuiet shows, so empty
        // standard error means that the values are within their ranges.
        EXPECT_EQ(result.err, "") << preset;
    }
}
