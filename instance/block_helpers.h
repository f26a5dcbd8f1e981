// Between a host's buffers and the module's interleaved stereo blocks.
#pragma once

#include <cstddef>

#include "instance/instance.h"

namespace murmelix::instance {

// Calls `body(offset, frames)` for consecutive chunks of at most
// `chunkFrames` frames covering `totalFrames`, the last taking what is left.
template <typename Offset, typename Body>
void forEachChunk(Offset totalFrames, int chunkFrames, Body body) {
    for (Offset offset = 0; offset < totalFrames;) {
        const Offset left = totalFrames - offset;
        const int frames =
            left < static_cast<Offset>(chunkFrames) ? static_cast<int>(left) : chunkFrames;
        body(offset, frames);
        offset += frames;
    }
}

// Audio thread, real-time safe.
inline void interleave(const float* left, const float* right, float* interleaved, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        interleaved[2 * frame] = left[frame];
        interleaved[2 * frame + 1] = right[frame];
    }
}

// Audio thread, real-time safe.
inline void deinterleave(const float* interleaved, float* left, float* right, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        left[frame] = interleaved[2 * frame];
        right[frame] = interleaved[2 * frame + 1];
    }
}

// Runs separate left and right buffers, as plugin formats and JACK hand
// them over, through the module in chunks of its own buffer. Each chunk is
// read completely before any of it is written, so outputs may be the input
// buffers. Audio thread, real-time safe: the buffer is part of the object.
template <int kChunkFrames>
struct PlanarProcessor {
    float interleaved[2 * kChunkFrames];

    void run(const Instance& instance, const float* inLeft, const float* inRight, float* outLeft,
             float* outRight, std::size_t frames) {
        forEachChunk(frames, kChunkFrames, [&](std::size_t offset, int chunk) {
            interleave(inLeft + offset, inRight + offset, interleaved, chunk);
            instance.process(interleaved, chunk);
            deinterleave(interleaved, outLeft + offset, outRight + offset, chunk);
        });
    }
};

// Runs `totalFrames` frames of interleaved stereo through the module in
// blocks of `blockFrames`, the last block taking what is left.
inline void processInBlocks(const Instance& instance, float* interleavedStereo,
                            std::size_t totalFrames, int blockFrames) {
    forEachChunk(totalFrames, blockFrames, [&](std::size_t offset, int frames) {
        instance.process(interleavedStereo + 2 * offset, frames);
    });
}

// The same for a whole buffer.
template <typename Buffer>
void processInBlocks(const Instance& instance, Buffer& interleavedStereo, int blockFrames) {
    processInBlocks(instance, interleavedStereo.data(), interleavedStereo.size() / 2, blockFrames);
}

}  // namespace murmelix::instance
