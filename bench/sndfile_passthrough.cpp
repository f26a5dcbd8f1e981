// The floor under `murmelix process`: reads IN and writes OUT with libsndfile and does nothing
// else.
//
//   murmelix_sndfile_passthrough IN OUT [--fsync]
//
// OUT has IN's format, channels and rate; frames go through in pieces of 8192 as the host reads
// and writes them, as floats, with libsndfile's clipping on as the host sets it (integer output of
// a full-scale 1.0 would wrap without it). With --fsync, OUT is then flushed to disk, as
// murmelix does before it renames its output into place.
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const bool flush = argc == 4 && std::string(argv[3]) == "--fsync";
    if (argc != 3 && !flush) {
        std::fprintf(stderr, "usage: murmelix_sndfile_passthrough IN OUT [--fsync]\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* input = sf_open(argv[1], SFM_READ, &info);
    if (input == nullptr) {
        std::fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    SF_INFO outInfo{};
    outInfo.samplerate = info.samplerate;
    outInfo.channels = info.channels;
    outInfo.format = info.format;
    SNDFILE* output = sf_open(argv[2], SFM_WRITE, &outInfo);
    if (output == nullptr) {
        std::fprintf(stderr, "%s: %s\n", argv[2], sf_strerror(nullptr));
        return 1;
    }
    sf_command(output, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    constexpr int kPieceFrames = 8192;
    std::vector<float> block(static_cast<size_t>(kPieceFrames) * info.channels);
    sf_count_t frames;
    while ((frames = sf_readf_float(input, block.data(), kPieceFrames)) > 0)
        if (sf_writef_float(output, block.data(), frames) != frames) return 1;
    sf_close(input);
    if (sf_close(output) != 0) return 1;
    if (!flush) return 0;
    const int fd = open(argv[2], O_WRONLY);
    return fd >= 0 && fsync(fd) == 0 && close(fd) == 0 ? 0 : 1;
}
