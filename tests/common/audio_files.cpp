// Audio files for the tests, through libsndfile.
#include "tests/common/audio_files.h"

#include <stdexcept>

namespace murmelix_test {

// Moves interleaved float audio between vectors and files through libsndfile, throwing
// std::runtime_error with the path when a file won't open or fewer frames than asked are
// transferred.
void writeAudioFile(const std::string& path, int format, int sampleRateHz, int channels,
                    const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = sampleRateHz;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    // libsndfile counts frames here, not samples: 8 samples in 2 channels are 4 frames. A trailing
    // part frame is dropped, and channels must not be zero.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    // Closing comes first in the condition, so the handle is released before any throw.
    if (sf_close(file) != 0 || written != frames) throw std::runtime_error(path + ": short write");
}

AudioFile readAudioFile(const std::string& path) {
    AudioFile audio;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
    if (file == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    // sf_readf_float fills frames times channels floats, so the buffer needs its full size first.
    audio.samples.resize(static_cast<size_t>(audio.info.frames * audio.info.channels));
    const sf_count_t got = sf_readf_float(file, audio.samples.data(), audio.info.frames);
    sf_close(file);
    if (got != audio.info.frames) throw std::runtime_error(path + ": short read");
    return audio;
}

}  // namespace murmelix_test
