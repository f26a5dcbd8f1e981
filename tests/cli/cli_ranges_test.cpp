// `murmelix process` with ranges: OUT is IN outside them bit for bit and the
// whole-file scramble inside them away from the fades, in every sample format
// that holds IN exactly; bad ranges stop the run before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/cli_harness.h"

using namespace clitest;

namespace {

// Checks `process` with ranges by splicing: OUT is compared frame by frame with IN and with a run
// that scrambles the whole file, and partAt decides which of the two a frame must equal.
// checkSplice does this for range syntax on the speech example, for sample formats on exact
// synthetic input, and for batches. A pipe is compared with the same run on a file. Bad ranges
// must give one error line and no OUT, and --assess must measure just the scrambled parts.
const std::string kSpeech = std::string(kPresetFolder) + "/../speech.wav";
// At 44.1 kHz this is 8.286 s, which the summaries below show as 8.29 s. The expected figures for
// open, inverted and overlong ranges rest on it.
constexpr long long kSpeechFrames = 365416;
constexpr long long kEnd = -1;           // a range that runs to the end of the file
constexpr int kDefaultFadeFrames = 441;  // 10 ms at 44.1 kHz

// Half-open and in frames: start belongs to the range, end does not. A length is therefore end -
// start, and ranges that touch share no frame.
struct Range {
    long long start;
    long long end;  // kEnd: to the end
};

bool exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// IN's samples as the module gets them: stereo, mono doubled.
std::vector<float> asStereo(const AudioFile& file) {
    // Other channel counts than two are treated as mono: each sample is put in twice, left and
    // right.
    if (file.info.channels == 2) return file.samples;
    std::vector<float> stereo;
    for (const float sample : file.samples) stereo.insert(stereo.end(), {sample, sample});
    return stereo;
}

// What a frame of OUT is held against: IN, something between IN and the scramble, or the scramble.
enum class Part { kOutside, kFade, kInside };

// Where frame n lies: fades are fadeFrames long inside each edge that has IN
// beyond it, and share a range too short for two.
Part partAt(const std::vector<Range>& ranges, int fadeFrames, long long frames, long long n) {
    // The first range that holds n decides, so the ranges must be merged already; with overlapping
    // ones a frame deep in the second could be taken for the first one's fade.
    for (const Range& r : ranges) {
        const long long end = r.end == kEnd ? frames : r.end;
        if (n < r.start || n >= end) continue;
        const bool fadesIn = r.start > 0;
        // Tests for kEnd and not for the computed end: a range that runs to the end of the file
        // has no IN after it and so keeps the scramble through its last frame.
        const bool fadesOut = r.end != kEnd;
        // With two fades each gets at most half the range. 3-3.2 s is 8820 frames, so a fade of
        // 11025 is cut to 4410 and the whole range is fade. A range of one frame has room 1 / 2 =
        // 0 and is all inside.
        const long long room = fadesIn && fadesOut ? (end - r.start) / 2 : end - r.start;
        const long long fade = std::min<long long>(fadeFrames, room);
        // Both edges count from 0. For 44100 to 88200 with 441 fade frames, the fades are 44100 to
        // 44540 and 87759 to 88199, 441 frames each.
        if ((fadesIn && n - r.start < fade) || (fadesOut && end - 1 - n < fade)) return Part::kFade;
        return Part::kInside;
    }
    return Part::kOutside;
}

// Every frame of OUT against IN outside the ranges and the whole-file
// scramble inside them; a fade frame must lie between the two.
void checkSplice(const std::string& name, const std::vector<float>& input,
                 const std::vector<float>& whole, const std::vector<float>& out,
                 const std::vector<Range>& ranges, int fadeFrames) {
    // The length checks come first because the loop indexes all three buffers by IN's size. A
    // failed assertion leaves this function alone; the caller goes on to its next case.
    ASSERT_EQ(out.size(), input.size()) << name << ": the length changed";
    ASSERT_EQ(whole.size(), input.size()) << name;
    const long long frames = static_cast<long long>(input.size() / 2);
    long long inside = 0;
    for (long long n = 0; n < frames; ++n) {
        const Part part = partAt(ranges, fadeFrames, frames, n);
        // Counts fade frames too: it asks whether the ranges touch any frame at all.
        inside += part != Part::kOutside;
        // The samples are interleaved, so frame n sits at 2n and 2n + 1. Outside and inside must
        // match to the bit; a fade sample may stray 1e-6 beyond its two sources, as rounding in a
        // float mix can put it just past them.
        for (int c = 0; c < 2; ++c) {
            const size_t i = static_cast<size_t>(2 * n + c);
            if (part == Part::kOutside)
                ASSERT_TRUE(murmelix_test::sameFloatBits(out[i], input[i]))
                    << name << ": frame " << n << " outside the ranges is not IN";
            else if (part == Part::kInside)
                ASSERT_TRUE(murmelix_test::sameFloatBits(out[i], whole[i]))
                    << name << ": frame " << n << " inside the ranges is not the scramble";
            else
                ASSERT_TRUE(out[i] >= std::min(input[i], whole[i]) - 1e-6f &&
                            out[i] <= std::max(input[i], whole[i]) + 1e-6f)
                    << name << ": fade frame " << n << " is not a mix of IN and the scramble";
        }
    }
    // A case whose ranges scramble something must show it.
    if (inside > 0) {
        // If the scramble were equal to IN, the checks above would pass whatever the ranges did.
        // Cases without a scrambled frame, such as an empty range file, are exempt.
        EXPECT_NE(murmelix_test::firstDifferentFrame(out, input), -1) << name;
    }
}

// One command line and what must come of it: the frames scrambled, the figures in the summary and
// the messages.
struct RangeCase {
    const char* name;
    std::vector<std::string> options;  // "{}" stands for the case's folder
    const char* fileName;              // a range file written for the case, or nullptr
    const char* fileText;
    // The ranges after padding, inverting, sorting and merging. "2-2,4-5" with --pad 0.25 becomes
    // 1.75-2.25 and 3.75-5.25 s, or frames 77175 to 99225 and 165375 to 231525. Inverting
    // "2-3,5-6" leaves 0-2, 3-5 and 6 to the end.
    std::vector<Range> expected;  // frames at 44.1 kHz
    // In frames at 44.1 kHz: --fade 250 is 0.25 * 44100 = 11025.
    int fadeFrames;
    // Seconds are counted after merging, so "1-3,2-4" gives 3.00 s and not 4. The inverted case
    // gives 2 + 2 + 2.286 = 6.29 s.
    std::vector<std::string> summaryParts;  // in the summary line on standard output
    // With nullptr, standard error must be empty, so an unexpected warning fails the case.
    const char* warning;                    // a warning on standard error, or nullptr
};

// The speech example's three phrases as subtitle cues.
const std::string kSpeechSubtitles = std::string(kPresetFolder) + "/../speech.srt";

// Times go to the nearest frame: 1.00001 s is 44100.44 and 1.00002 s is 44100.88, giving the
// single frame from 44100 to 44101. In the label track the line that starts with a backslash adds
// no range, and the point at 3 s becomes 2.9-3.1 s through --pad 0.1; without padding a point
// scrambles nothing. 7.5-20 is cut at the file's end, leaving 34666 frames or 0.79 s.
std::vector<RangeCase> rangeCases() {
    return {
        {"none",
         {"--ranges-file", "{}/empty.txt"},
         "empty.txt",
         "",
         {},
         kDefaultFadeFrames,
         {"0 ranges, 0.00 s scrambled"},
         "holds no ranges"},
        {"one",
         {"--ranges", "1-2"},
         nullptr,
         nullptr,
         {{44100, 88200}},
         kDefaultFadeFrames,
         {"1 range, 1.00 s scrambled"},
         nullptr},
        {"several",
         {"--ranges", "6.25-7,1-1.5,3-4"},
         nullptr,
         nullptr,
         {{44100, 66150}, {132300, 176400}, {275625, 308700}},
         kDefaultFadeFrames,
         {"3 ranges, 2.25 s scrambled"},
         nullptr},
        {"overlapping",
         {"--ranges", "1-3,2-4"},
         nullptr,
         nullptr,
         {{44100, 176400}},
         kDefaultFadeFrames,
         {"1 range, 3.00 s scrambled"},
         nullptr},
        {"touching",
         {"--ranges", "1-2,2-3"},
         nullptr,
         nullptr,
         {{44100, 132300}},
         kDefaultFadeFrames,
         {"1 range, 2.00 s"},
         nullptr},
        {"at_0",
         {"--ranges", "0-1.5"},
         nullptr,
         nullptr,
         {{0, 66150}},
         kDefaultFadeFrames,
         {"1 range, 1.50 s"},
         nullptr},
        {"past_the_end",
         {"--ranges", "7.5-20,9-10"},
         nullptr,
         nullptr,
         {{330750, kEnd}},
         kDefaultFadeFrames,
         {"1 range, 0.79 s"},
         "9-10 s lies past the end"},
        {"whole_file",
         {"--ranges", "0-"},
         nullptr,
         nullptr,
         {{0, kEnd}},
         kDefaultFadeFrames,
         {"1 range, 8.29 s"},
         nullptr},
        {"inverted",
         {"--ranges", "2-3,5-6", "--invert"},
         nullptr,
         nullptr,
         {{0, 88200}, {132300, 220500}, {264600, kEnd}},
         kDefaultFadeFrames,
         {"3 ranges, 6.29 s"},
         nullptr},
        {"padded",
         {"--ranges", "2-2,4-5", "--pad", "0.25"},
         nullptr,
         nullptr,
         {{77175, 99225}, {165375, 231525}},
         kDefaultFadeFrames,
         {"2 ranges, 2.00 s"},
         nullptr},
        {"one_frame",
         {"--ranges", "1.00001-1.00002"},
         nullptr,
         nullptr,
         {{44100, 44101}},
         kDefaultFadeFrames,
         {"1 range, 0.00 s"},
         nullptr},
        {"no_fade",
         {"--ranges", "1-2", "--fade", "0"},
         nullptr,
         nullptr,
         {{44100, 88200}},
         0,
         {"1 range"},
         nullptr},
        {"long_fade",
         {"--ranges", "1-2,3-3.2", "--fade", "250"},
         nullptr,
         nullptr,
         {{44100, 88200}, {132300, 141120}},
         11025,
         {"2 ranges"},
         nullptr},
        {"subtitle_cue_matched",
         {"--ranges-file", kSpeechSubtitles, "--ranges-match", "Stella"},
         nullptr,
         nullptr,
         {{149940, 209475}},
         kDefaultFadeFrames,
         {"1 range, 1.35 s"},
         nullptr},
        {"label_track",
         {"--ranges-file", "{}/labels.txt", "--pad", "0.1"},
         "labels.txt",
         "1.000000\t1.500000\tname\n\\\t200.0\t4000.0\n3.000000\t3.000000\tpoint\n",
         {{39690, 70560}, {127890, 136710}},
         kDefaultFadeFrames,
         {"2 ranges"},
         nullptr},
        {"point_label_unpadded",
         {"--ranges-file", "{}/points.txt"},
         "points.txt",
         "1.000000\t1.500000\tname\n3.000000\t3.000000\tpoint\n",
         {{44100, 66150}},
         kDefaultFadeFrames,
         {"1 range, 0.50 s"},
         "1 range with the same start and end (point labels) scrambles nothing; --pad"},
        {"list_and_file",
         {"--ranges", "5-5.5", "--ranges-file", "{}/rows.csv"},
         "rows.csv",
         "start,end\n0.5,1\n",
         {{22050, 44100}, {220500, 242550}},
         kDefaultFadeFrames,
         {"2 ranges"},
         nullptr},
    };
}

// Replaces the first "{}" in a word and leaves words without one as they are. The folder is known
// only at run time, which is why the tables cannot hold the paths.
std::vector<std::string> substituted(std::vector<std::string> words, const std::string& folder) {
    for (std::string& word : words) {
        const size_t at = word.find("{}");
        if (at != std::string::npos) word.replace(at, 2, folder);
    }
    return words;
}

TEST(Ranges, OutsideTheRangesOutIsInBitForBitInsideTheWholeFileScramble) {
    const TempFolder folder;
    const std::string whole = folder / "whole.wav";
    // One whole-file run serves as the reference for all cases. A frame inside a range must equal
    // the frame at the same place in this file, so the scramble at 3 s may not depend on where a
    // range begins.
    ASSERT_EQ(runCli({"process", kSpeech, whole, "--float", "-q"}).exitStatus, 0);
    const std::vector<float> input = asStereo(readAudioFile(kSpeech));
    const std::vector<float> scrambled = readAudioFile(whole).samples;
    // Fails early if the example has another length, since the expected frames and seconds are
    // worked out from this one.
    ASSERT_EQ(input.size(), static_cast<size_t>(2 * kSpeechFrames));
    for (const RangeCase& c : rangeCases()) {
        // Written before the run for the cases that bring a range file; the subtitle case uses a
        // shipped file instead.
        if (c.fileName != nullptr) writeTextFile(folder / c.fileName, c.fileText);
        const std::string out = folder / (std::string(c.name) + ".wav");
        std::vector<std::string> arguments = {"process", kSpeech, out, "--float"};
        for (const std::string& option : substituted(c.options, folder.path()))
            arguments.push_back(option);
        const CliResult result = runCli(arguments);
        // Stops the whole test at the first case that fails to run, as there would be no OUT to
        // read.
        ASSERT_EQ(result.exitStatus, 0) << c.name << ": " << result.err;
        for (const std::string& part : c.summaryParts)
            EXPECT_NE(result.out.find(part), std::string::npos) << c.name << ": " << result.out;
        if (c.warning != nullptr)
            EXPECT_NE(result.err.find(c.warning), std::string::npos)
                << c.name << ": " << result.err;
        else
            EXPECT_EQ(result.err, "") << c.name;
        checkSplice(c.name, input, scrambled, readAudioFile(out).samples, c.expected, c.fadeFrames);
    }
}

// IN written from whole numbers, so each format gets exactly its own codes,
// full scale both ways included.
void writeExactInput(const std::string& path, int format, int channels, long long frames) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<int> samples(static_cast<size_t>(frames * channels));
    // A fixed seed gives the same input on each run. The arithmetic is unsigned, so it wraps
    // modulo 2^32 by definition, where a signed overflow would be undefined.
    uint32_t state = 12345;
    for (size_t i = 0; i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Speech-like loudness with the extremes at regular places.
        const int32_t value = static_cast<int32_t>(state) / 4;
        // Sample 0 gets INT32_MIN, as 0 is a multiple of 997, and sample 991 the first INT32_MAX.
        // Both steps are odd, so in stereo the extremes alternate between left and right.
        // libsndfile stores the high bits of an int in a narrower integer format: a 16-bit file
        // gets -32768 and 32767.
        samples[i] = i % 997 == 0 ? INT32_MIN : i % 991 == 0 ? INT32_MAX : value;
    }
    ASSERT_EQ(sf_writef_int(file, samples.data(), frames), frames);
    // Closing writes the final header, so its result is checked before the program reads the file.
    ASSERT_EQ(sf_close(file), 0);
}

struct FormatCase {
    const char* name;
    int format;
    const char* extension;
    int channels;
    // Adds --float to both runs of the case; otherwise OUT follows the input's format.
    bool floatOutput;
};

// The host writes integer files with libsndfile's clipping conversion, whose
// scale is the reading's: an unprocessed sample comes back as the same code.
TEST(Ranges, OutsideTheRangesOutHoldsInsCodesInEveryFormatThatHoldsThemExactly) {
    const TempFolder folder;
    const std::vector<FormatCase> cases = {
        {"wav16_stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 2, false},
        {"wav16_mono_to_float", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 1, true},
        {"wav24_mono", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "wav", 1, false},
        {"wav_u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "wav", 2, false},
        {"aiff_s8", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, "aiff", 1, false},
        {"flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac", 2, false},
        {"flac24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac", 1, false},
        {"wav_float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav", 2, false},
        {"wav_ulaw", SF_FORMAT_WAV | SF_FORMAT_ULAW, "wav", 1, false},
        {"wav_alaw", SF_FORMAT_WAV | SF_FORMAT_ALAW, "wav", 2, false},
    };
    // The frames of "0-0.1,0.5-0.7,1.2-" at 44.1 kHz, in a file of 60000 frames (1.36 s). The
    // first range has no fade in, the last none out, and the middle one has both.
    const std::vector<Range> ranges = {{0, 4410}, {22050, 30870}, {52920, kEnd}};
    for (const FormatCase& c : cases) {
        const std::string in = folder / (std::string(c.name) + "." + c.extension);
        writeExactInput(in, c.format, c.channels, 60000);
        // Shared by the whole-file run and the ranges run, so that both outputs go through the
        // same conversion and can be compared bit for bit.
        std::vector<std::string> common = {"-q"};
        if (c.floatOutput) common.push_back("--float");
        const std::string whole = folder / (std::string(c.name) + "_whole." + c.extension);
        const std::string out = folder / (std::string(c.name) + "_out." + c.extension);
        std::vector<std::string> wholeRun = {"process", in, whole};
        std::vector<std::string> rangesRun = {"process", in, out, "--ranges", "0-0.1,0.5-0.7,1.2-"};
        wholeRun.insert(wholeRun.end(), common.begin(), common.end());
        rangesRun.insert(rangesRun.end(), common.begin(), common.end());
        ASSERT_EQ(runCli(wholeRun).exitStatus, 0) << c.name;
        const CliResult result = runCli(rangesRun);
        ASSERT_EQ(result.exitStatus, 0) << c.name << ": " << result.err;
        const AudioFile written = readAudioFile(out);
        // Compared with the whole-file output and not with IN, whose format differs when --float
        // is given.
        EXPECT_EQ(written.info.format, readAudioFile(whole).info.format) << c.name;
        // The three files are read back as float. Equal codes read to equal floats, so a changed
        // code outside the ranges shows up as a bit difference.
        checkSplice(c.name, asStereo(readAudioFile(in)), readAudioFile(whole).samples,
                    written.samples, ranges, kDefaultFadeFrames);
    }
}

// A command line that must be refused, and the words that have to say why.
struct ErrorCase {
    const char* name;
    std::vector<std::string> options;
    const char* fileName;  // a file written for the case, or nullptr
    const char* fileText;
    std::string message;  // part of the one error line; "{}" stands for the folder
};

TEST(Ranges, BadRangesAreUsageErrorsAndNothingIsWritten) {
    const TempFolder folder;
    const std::vector<ErrorCase> cases = {
        {"start_after_end",
         {"--ranges", "5-3"},
         nullptr,
         nullptr,
         "--ranges: \"5-3\" starts at 5 s, after its end 3 s"},
        {"negative", {"--ranges", "-1-2"}, nullptr, nullptr, "is negative"},
        {"nan", {"--ranges", "nan-2"}, nullptr, nullptr, "\"nan\" is not a time"},
        {"not_a_range", {"--ranges", "12"}, nullptr, nullptr, "is not a range START-END"},
        {"empty_spec", {"--ranges", ""}, nullptr, nullptr, "--ranges: no ranges given"},
        {"bad_srt_line",
         {"--ranges-file", "{}/bad.srt"},
         "bad.srt",
         "1\n00:00:01,000 --> 00:00:02,000\nok\n\n2\n00:00:03,000 --> 00:00:0x,000\nbad\n",
         "{}/bad.srt:6: \"00:00:0x,000\" is not a time"},
        {"bad_label_line",
         {"--ranges-file", "{}/bad.txt"},
         "bad.txt",
         "1\t2\tx\n3\t1\ty\n",
         "{}/bad.txt:2: starts at 3 s, after its end 1 s"},
        {"bad_vtt",
         {"--ranges-file", "{}/bad.vtt"},
         "bad.vtt",
         "00:01.000 --> 00:02.000\n",
         "{}/bad.vtt:1: a WebVTT file begins with the line WEBVTT"},
        {"bad_csv_row",
         {"--ranges-file", "{}/bad.csv"},
         "bad.csv",
         "start,end\n1,2\n-3,4\n",
         "{}/bad.csv:3: \"-3\" is negative"},
        {"missing_file",
         {"--ranges-file", "{}/missing.srt"},
         nullptr,
         nullptr,
         "{}/missing.srt: cannot open: No such file or directory"},
        {"unknown_extension",
         {"--ranges-file", "{}/ranges.json"},
         "ranges.json",
         "[]",
         "{}/ranges.json: the extension names no range file format"},
        {"match_without_file",
         {"--ranges", "1-2", "--ranges-match", "x"},
         nullptr,
         nullptr,
         "--ranges-match needs --ranges-file"},
        {"bad_pattern",
         {"--ranges-file", "{}/ok.srt", "--ranges-match", "(unclosed"},
         "ok.srt",
         "1\n00:00:01,000 --> 00:00:02,000\nok\n",
         "--ranges-match: \"(unclosed\" is not a regular expression"},
        {"pad_alone", {"--pad", "0.5"}, nullptr, nullptr, "--pad needs --ranges or --ranges-file"},
        {"invert_alone",
         {"--invert"},
         nullptr,
         nullptr,
         "--invert needs --ranges or --ranges-file"},
        {"fade_alone", {"--fade", "5"}, nullptr, nullptr, "--fade needs --ranges or --ranges-file"},
        {"negative_pad",
         {"--ranges", "1-2", "--pad", "-1"},
         nullptr,
         nullptr,
         "--pad: \"-1\" is negative"},
        {"bad_fade",
         {"--ranges", "1-2", "--fade", "soft"},
         nullptr,
         nullptr,
         "--fade: \"soft\" is not a number of milliseconds from 0 to 1000"},
        {"long_fade",
         {"--ranges", "1-2", "--fade", "1001"},
         nullptr,
         nullptr,
         "--fade: \"1001\" is not a number of milliseconds from 0 to 1000"},
    };
    for (const ErrorCase& c : cases) {
        if (c.fileName != nullptr) writeTextFile(folder / c.fileName, c.fileText);
        // The cases share one OUT path, which must not exist after any of them. If one case did
        // write it, the later cases would report it too.
        const std::string out = folder / "out.wav";
        std::vector<std::string> arguments = {"process", kSpeech, out};
        for (const std::string& option : substituted(c.options, folder.path()))
            arguments.push_back(option);
        const CliResult result = runCli(arguments);
        // Status 2 for all of them, a missing range file included.
        EXPECT_EQ(result.exitStatus, 2) << c.name << ": " << result.err;
        const std::vector<std::string> lines = linesOf(result.err);
        // Must stop the test on a mismatch, because lines[0] is read next and an empty error
        // output would have no such element.
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << result.err;
        // The helper works on a list, so the message goes in as its one word and comes out again.
        const std::string message = substituted({c.message}, folder.path())[0];
        EXPECT_NE(lines[0].find(message), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_FALSE(exists(out)) << c.name << ": OUT was written";
        EXPECT_EQ(result.out, "") << c.name;
    }
}

}  // namespace

namespace {

// The score after "STOI " in a line, and its best value.
double bestStoiIn(const std::string& line) {
    const size_t at = line.find("best ");
    // stod stops at the first character that is not part of the number: "best 1.000 at 0 ms" gives
    // 1.0. A line without "best " gives -1, which fails a lower bound.
    return at == std::string::npos ? -1.0 : std::stod(line.substr(at + 5));
}

std::string scoreIn(const std::string& line) {
    const size_t at = line.find("STOI ");
    // Runs from "STOI " to the end of the text. Everything before it drops out, including the
    // speed, which varies between runs, and the range count, which a plain run lacks.
    return at == std::string::npos ? "" : line.substr(at);
}

// --assess over the ranges measures what was scrambled there, not the file:
// over the whole file it is the plain --assess figure; over one cue of the
// speech example the cue's words are gone, while the file as a whole, mostly
// untouched, stays followable.
TEST(Ranges, AssessMeasuresTheRangesAlone) {
    const TempFolder folder;
    const std::string preset = std::string(kPresetFolder) + "/unintelligible.preset";
    const CliResult plain =
        runCli({"process", kSpeech, folder / "plain.wav", "--preset", preset, "--assess"});
    const CliResult whole = runCli({"process", kSpeech, folder / "whole.wav", "--preset", preset,
                                    "--assess", "--ranges", "0-"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    ASSERT_EQ(whole.exitStatus, 0) << whole.err;
    // Two missing scores would both be "" and compare equal below.
    ASSERT_NE(scoreIn(plain.out), "") << plain.out;
    EXPECT_NE(whole.out.find("; 1 range, 8.29 s scrambled; over the ranges: STOI "),
              std::string::npos)
        << whole.out;
    // The range "0-" covers the whole file, so score, best value and verdict must match the plain
    // run as text.
    EXPECT_EQ(scoreIn(whole.out), scoreIn(plain.out));

    const std::string out = folder / "cue.wav";
    const CliResult cue = runCli({"process", kSpeech, out, "--preset", preset, "--assess",
                                  "--ranges-file", kSpeechSubtitles, "--ranges-match", "Stella"});
    ASSERT_EQ(cue.exitStatus, 0) << cue.err;
    EXPECT_NE(cue.out.find("; 1 range, 1.35 s scrambled; over the ranges: STOI "),
              std::string::npos)
        << cue.out;
    // Over the cue alone the best score must be low. The cue is 1.35 s of 8.29 s, about a sixth of
    // the file, so the same OUT measured whole must still reach 0.70 further down.
    EXPECT_LT(bestStoiIn(cue.out), 0.55) << cue.out;
    EXPECT_NE(cue.out.find(": unintelligible"), std::string::npos) << cue.out;
    // The `assess` command compares the two files over their full length and knows nothing of the
    // ranges.
    const CliResult file = runCli({"assess", kSpeech, out});
    ASSERT_EQ(file.exitStatus, 0) << file.err;
    EXPECT_GE(bestStoiIn(file.out), 0.70) << file.out;
}

// A batch scrambles the same ranges of every file, and its summary adds them up.
TEST(Ranges, BatchScramblesEachFilesRanges) {
    const TempFolder folder;
    const std::vector<float> input = asStereo(readAudioFile(kSpeech));
    // Neither this run nor the batch passes --float, so both write the same format and their
    // samples can be compared to the bit.
    ASSERT_EQ(runCli({"process", kSpeech, folder / "whole.wav", "-q"}).exitStatus, 0);
    const std::vector<float> scrambled = readAudioFile(folder / "whole.wav").samples;
    // The slash binds tighter than the plus, so this joins two paths; the space that separates
    // them for the shell is the one inside "in ".
    ASSERT_EQ(system(("mkdir " + folder / "in " + folder / "out").c_str()), 0);
    for (const char* name : {"a.wav", "b.wav"})
        ASSERT_EQ(system(("cp " + kSpeech + " " + folder / "in/" + name).c_str()), 0);
    const CliResult batch = runCli({"process", folder / "in/a.wav", folder / "in/b.wav", "-o",
                                    folder / "out", "--ranges", "1-2,7.5-", "-j", "2"});
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    // Each file has 1 s and 7.5 s to the end, 44100 + 34666 = 78766 frames. Twice that is 3.572 s,
    // shown as 3.57; adding the rounded 1.79 twice would give 3.58.
    EXPECT_NE(batch.out.find("; 4 ranges, 3.57 s scrambled"), std::string::npos) << batch.out;
    // Both outputs keep their input's name in the folder given with -o, and both are held against
    // the same reference, as the inputs are copies of one file.
    for (const char* name : {"a.wav", "b.wav"})
        checkSplice(name, input, scrambled, readAudioFile(folder / "out/" + name).samples,
                    {{44100, 88200}, {330750, kEnd}}, kDefaultFadeFrames);
}

}  // namespace

namespace {

// Through a pipe IN's length is not known ahead; ranges that end past it, or
// lie wholly past it, are found at the end and give the same OUT and warning.
TEST(Ranges, AStreamOfUnknownLengthIsSplicedAsTheFile) {
    const TempFolder folder;
    // One range within the file, one that runs past its end and one wholly beyond it. The second
    // is cut and the third dropped, which leaves 2 ranges and 1.00 + 0.79 s.
    const std::vector<std::string> ranges = {"--ranges", "1-2,7.5-20,9-10", "--float"};
    std::vector<std::string> fromFile = {"process", kSpeech, folder / "file.wav"};
    // "-" makes the program read standard input, and the warning below names the input that way as
    // well.
    std::vector<std::string> fromPipe = {"process", "-", folder / "pipe.wav"};
    fromFile.insert(fromFile.end(), ranges.begin(), ranges.end());
    fromPipe.insert(fromPipe.end(), ranges.begin(), ranges.end());
    RunOptions pipe;
    // sox cannot go back in a pipe to fill in the header's length once it is done. The test needs
    // sox on the machine that runs it.
    pipe.stdinProducer = {"sox", kSpeech, "-t", "wav", "-"};
    const CliResult file = runCli(fromFile);
    const CliResult piped = runCli(fromPipe, pipe);
    ASSERT_EQ(file.exitStatus, 0) << file.err;
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_NE(piped.err.find("the range 9-10 s lies past the end of - (8.29 s)"), std::string::npos)
        << piped.err;
    EXPECT_NE(piped.out.find("2 ranges, 1.79 s scrambled"), std::string::npos) << piped.out;
    // Compares samples and not file bytes, so the two files' headers are free to differ.
    EXPECT_TRUE(murmelix_test::sameBits(readAudioFile(folder / "pipe.wav").samples,
                                        readAudioFile(folder / "file.wav").samples));
}

}  // namespace
