// Checks on recordings and captures: where the fed signal is in them, and where one is in another.
#include "tests/live/recording_checks.h"

#include <string>

#include "tests/common/bits.h"
#include "tests/live/feeder_client.h"

namespace livetest {

namespace {

using murmelix_test::sameFloatBits;

// One frame is two samples, left then right; an odd last sample would be dropped by the division.
long framesOf(const std::vector<float>& interleaved) {
    return static_cast<long>(interleaved.size() / 2);
}

// The comparison is of bits, so a sample of -0 counts as sound although it equals 0.0f.
bool silentFrame(const std::vector<float>& interleaved, long frame) {
    return sameFloatBits(interleaved[2 * frame], 0.0f) &&
           sameFloatBits(interleaved[2 * frame + 1], 0.0f);
}

// The first frame that is not silence (both sides +0), or the length.
long firstSoundingFrame(const std::vector<float>& interleaved) {
    long frame = 0;
    while (frame < framesOf(interleaved) && silentFrame(interleaved, frame)) ++frame;
    return frame;
}

// The first frame whose sample on `side` is not +0, or the length.
long firstSoundingSample(const std::vector<float>& interleaved, int side) {
    long frame = 0;
    while (frame < framesOf(interleaved) && sameFloatBits(interleaved[2 * frame + side], 0.0f))
        ++frame;
    return frame;
}

// Which frame of the loop a recorded stretch from `frame` holds, searched near `expected`, for
// a failure message.
std::string nearestFeedFrame(const std::vector<float>& fed, const std::vector<float>& recorded,
                             int side, long frame, long expected) {
    // Searches outward from `expected`, the earlier frame first at each distance, so the first hit
    // is the closest. Distance 0 is left out because the caller has just found a mismatch there.
    // Up to 8 frames are compared, fewer when the recording ends sooner.
    const long frames = framesOf(recorded);
    for (long distance = 1; distance < kFeedFrames / 2; ++distance) {
        for (long candidate : {expected - distance, expected + distance}) {
            // `%` keeps the sign of a negative candidate, so the loop length is added before the
            // second `%`: candidate -3 becomes kFeedFrames - 3.
            const long start = (candidate % kFeedFrames + kFeedFrames) % kFeedFrames;
            bool same = true;
            for (long k = 0; same && k < 8 && frame + k < frames; ++k)
                same =
                    sameFloatBits(recorded[2 * (frame + k) + side], fed[(start + k) % kFeedFrames]);
            if (same)
                return "its frame " + std::to_string(start) + " (" +
                       std::to_string(candidate - expected) + " frames off)";
        }
    }
    return "no frame of it";
}

}  // namespace

::testing::AssertionResult holdsFeedFromSomeFrame(const std::vector<float>& recorded,
                                                  long& firstFedFrame) {
    const long frames = framesOf(recorded);
    // The two sides are connected one after the other, so each starts on its own; the right
    // side's marks say which frame of the loop each frame of the recording should hold.
    const long rightStart = firstSoundingSample(recorded, 1);
    // Also taken for an empty recording, where both values are 0, so the read of the mark below
    // stays in range.
    if (rightStart == frames)
        return ::testing::AssertionFailure()
               << "the right side is silent in all " << frames << " frames";
    // This one sample fixes the alignment for both sides: recording frame rightStart holds loop
    // frame markedFrame, and every other expected frame is counted from there.
    const long markedFrame = feedFrameOf(recorded[2 * rightStart + 1]);
    if (markedFrame < 0)
        return ::testing::AssertionFailure()
               << "frame " << rightStart << ", the first with sound on the right, is no frame "
               << "of the fed signal (right " << recorded[2 * rightStart + 1] << ")";
    const long leftStart = firstSoundingSample(recorded, 0);
    // The later of the two starts, since before it one side is still silent.
    firstFedFrame = leftStart > rightStart ? leftStart : rightStart;
    const murmelix_test::PlanarStereo& feed = feedSignal();
    for (int side = 0; side < 2; ++side) {
        const std::vector<float>& fed = side == 0 ? feed.left : feed.right;
        const long start = side == 0 ? leftStart : rightStart;
        for (long frame = start; frame < frames; ++frame) {
            // The left side may start before the right, which makes the sum negative: with
            // markedFrame 2 and rightStart 100, frame 90 gives -8, which wraps to kFeedFrames - 8.
            // Using the right side's mark for the left as well is what proves the two sides are in
            // step.
            const long loopFrame =
                ((markedFrame + frame - rightStart) % kFeedFrames + kFeedFrames) % kFeedFrames;
            if (!sameFloatBits(recorded[2 * frame + side], fed[loopFrame]))
                return ::testing::AssertionFailure()
                       << "the fed signal starts at frame " << start << " on the "
                       << (side == 0 ? "left" : "right") << " (right from frame " << rightStart
                       << ") but frame " << frame << " of " << frames << " is not its frame "
                       << loopFrame << " but "
                       << nearestFeedFrame(fed, recorded, side, frame, loopFrame);
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult holdsTailOf(const std::vector<float>& captured,
                                       const std::vector<float>& source) {
    const long capturedFrames = framesOf(captured);
    const long sourceFrames = framesOf(source);
    // A frame counts as sounding as soon as either side does, so the match below starts with both
    // sides of that frame.
    const long first = firstSoundingFrame(captured);
    if (first == capturedFrames)
        return ::testing::AssertionFailure()
               << "all " << capturedFrames << " captured frames are silence";
    // Every frame of the source that matches the first sound captured is a candidate start;
    // the right one matches on to the end of the source.
    long longestMatch = 0;
    // Stopping at the first matching frame would not do, as the same frame can occur in the source
    // more than once. For source frames A B A C and a capture of silence, A, C, start 0 matches
    // one frame and fails at B, then start 2 matches A C up to the source's end.
    for (long start = 0; start < sourceFrames; ++start) {
        long length = 0;
        while (start + length < sourceFrames && first + length < capturedFrames &&
               sameFloatBits(source[2 * (start + length)], captured[2 * (first + length)]) &&
               sameFloatBits(source[2 * (start + length) + 1], captured[2 * (first + length) + 1]))
            ++length;
        // Only a match that reaches the source's last frame counts; a capture that stops earlier
        // fails however long it matched.
        if (start + length == sourceFrames) return ::testing::AssertionSuccess();
        // Kept for the failure message only: a long match hints at a gap or a changed frame, a
        // short one at unrelated sound.
        if (length > longestMatch) longestMatch = length;
    }
    return ::testing::AssertionFailure()
           << "the sound captured from frame " << first << " on is no tail of the " << sourceFrames
           << " source frames (longest match " << longestMatch << " frames)";
}

::testing::AssertionResult readRecordings(const std::string& outputPath,
                                          const std::string& inputPath, int rateHz,
                                          Recordings& recordings) {
    // The pairs hold references, so assigning to `file` fills the caller's `recordings` directly.
    // After a failure it may therefore be partly filled.
    for (const auto& [path, file] :
         {std::pair<const std::string&, clitest::AudioFile&>(outputPath, recordings.output),
          {inputPath, recordings.input}}) {
        // A file that cannot be read becomes a failed assertion with the reader's message, so the
        // caller handles one kind of failure.
        try {
            file = clitest::readAudioFile(path);
        } catch (const std::exception& error) {
            return ::testing::AssertionFailure() << error.what();
        }
        // The mask leaves only the sample encoding to compare, so the container type is not
        // checked.
        if (file.info.channels != 2 || file.info.samplerate != rateHz ||
            (file.info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT)
            return ::testing::AssertionFailure()
                   << path << ": " << file.info.channels << " channels at " << file.info.samplerate
                   << " Hz, format 0x" << std::hex << file.info.format
                   << "; wanted stereo 32-bit float at " << std::dec << rateHz << " Hz";
    }
    // Equal lengths let Recordings::frames() take its count from the output alone and stand for
    // both files.
    if (recordings.output.info.frames != recordings.input.info.frames)
        return ::testing::AssertionFailure()
               << "the output has " << recordings.output.info.frames << " frames, the input "
               << recordings.input.info.frames;
    return ::testing::AssertionSuccess();
}

}  // namespace livetest
