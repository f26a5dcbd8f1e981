// Speech files, noise, delays, the scramble and child processes for the analysis tests.
#include "tests/analysis/analysis_signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "analysis/downsampler.h"
#include "analysis/stoi.h"
#include "tests/common/audio_files.h"
#include "tests/common/test_signals.h"

// Builds the test signals as mono float vectors at 10 kHz, from decoded files or from other
// vectors. The noise and the scramble draw from a seeded generator, so the same input and seed
// give the same samples on each run. Noise is scaled by the measured power of the signal it is
// made for, and mixing it in goes through that same scaling. Child processes run to their end
// before their output or the file they wrote is used.
extern char** environ;

namespace analysis_test {

std::vector<float> readAt10kHz(const std::string& path, long long blockFrames) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    murmelix::analysis::MonoDownsampler downsampler(info.samplerate);
    // Holds interleaved samples, so 4096 frames of stereo need 8192 floats.
    std::vector<float> block(static_cast<size_t>(blockFrames * info.channels));
    for (;;) {
        // Counts frames, not samples. The last block is usually short, so only the frames actually
        // read are pushed.
        const sf_count_t got = sf_readf_float(file, block.data(), blockFrames);
        if (got <= 0) break;
        downsampler.push(block.data(), got, info.channels);
    }
    sf_close(file);
    return downsampler.finish().samples();
}

const std::vector<float>& shippedSpeech() {
    // Read and converted on the first call only; the reference stays valid for later tests.
    static const std::vector<float> speech = readAt10kHz(MURMELIX_SPEECH_WAV);
    return speech;
}

std::vector<float> espeakSpeech(const TempFolder& folder) {
    const std::string path = folder / "espeak.wav";
    runProgram({"espeak-ng", "-v", "en-us", "-s", "150", "-w", path,
                "The quick brown fox jumps over the lazy dog. Seven silver swans swam "
                "silently seaward, while the harbour master counted the boats twice."});
    return readAt10kHz(path);
}

void writeFloatWav(const std::string& path, const std::vector<float>& samples) {
    murmelix_test::writeAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                  murmelix::analysis::kStoiRateHz, 1, samples);
}

double meanPower(const std::vector<float>& x) {
    double sum = 0.0;
    // Widened before multiplying, so that the square is not rounded to float. An empty signal
    // gives 0/0, which is NaN.
    for (float v : x) sum += static_cast<double>(v) * v;
    return sum / static_cast<double>(x.size());
}

std::vector<float> whiteNoise(const std::vector<float>& x, double powerRatioDb, uint32_t seed) {
    murmelix_test::XorshiftNoise source(seed);
    std::vector<double> noise(x.size());
    double power = 0.0;
    for (double& n : noise) {
        n = source.next();
        power += n * n;
    }
    power /= static_cast<double>(noise.size());
    // Uses the power of the noise actually drawn, not its expected value, so the ratio also holds
    // for short signals. With a signal power of 0.04, a noise power of 0.25 and -10 dB, the gain
    // is sqrt(0.16 * 0.1), about 0.126.
    const double gain = std::sqrt(meanPower(x) / power * std::pow(10.0, powerRatioDb / 10.0));
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<float>(gain * noise[i]);
    return out;
}

std::vector<float> withNoise(const std::vector<float>& x, double snrDb, uint32_t seed) {
    // The sign flips because the ratio here is noise over signal: 20 dB SNR asks for noise at -20
    // dB, a hundredth of the power.
    std::vector<float> out = whiteNoise(x, -snrDb, seed);
    for (size_t i = 0; i < x.size(); ++i) out[i] += x[i];
    return out;
}

std::vector<float> delayed(const std::vector<float>& x, long long samples) {
    std::vector<float> out(x.size(), 0.0f);
    // A delay of 1280 puts x[0] at out[1280] and drops the last 1280 samples; one as long as x or
    // longer leaves only zeros.
    for (size_t i = static_cast<size_t>(samples); i < x.size(); ++i) out[i] = x[i - samples];
    return out;
}

std::vector<float> granularScramble(const std::vector<float>& x, uint32_t seed) {
    constexpr long long kGrain = 600;      // 60 ms at 10 kHz
    constexpr long long kStep = 300;       // a new grain every 30 ms
    constexpr long long kLookBack = 1500;  // up to 150 ms into the past
    murmelix_test::XorshiftNoise random(seed);
    auto uniform = [&random] { return 0.5 * (random.next() + 1.0); };  // [0, 1)
    const double pi = std::acos(-1.0);
    const long long length = static_cast<long long>(x.size());
    std::vector<float> out(x.size());
    for (long long i = 0; i < length; ++i) out[i] = 0.2f * x[i];
    for (long long start = 0; start < length; start += kStep) {
        // Each grain draws its offset first and its direction second; swapping the draws would
        // change the result for a given seed. At start 3000 a draw of 0.5 gives source 2250, and
        // the grain covers samples 2250 to 2849 in either direction.
        const long long source = start - static_cast<long long>(uniform() * kLookBack);
        const bool backwards = uniform() < 1.0 / 3.0;
        for (long long n = 0; n < kGrain && start + n < length; ++n) {
            const long long at = backwards ? source + kGrain - 1 - n : source + n;
            // Parts of a grain that fall outside the signal add nothing, as near the start, where
            // source can be negative.
            if (at < 0 || at >= length) continue;
            // Grains overlap by half, and their windows add up to 1: at n = 150 one gives 0.5, and
            // its neighbour at 450 gives 0.5.
            const double window = 0.5 * (1.0 - std::cos(2.0 * pi * n / kGrain));
            out[start + n] += static_cast<float>(0.8 * window * x[at]);
        }
    }
    return out;
}

std::string runProgram(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    // The pointers borrow from arguments, which outlives the spawn; the list must hold at least
    // the program's name.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before reading, or read would never see the end of the
    // output.
    close(pipeEnds[1]);
    std::string out;
    if (spawned == 0) {
        char buffer[4096];
        // Drained before waiting: a child that filled the pipe would block, and waitpid would
        // never return.
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, got);
    }
    close(pipeEnds[0]);
    // No child exists here, so there is nothing to wait for.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << arguments[0];
        return out;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code means something only after a normal exit, so death by a signal is ruled out
    // first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << arguments[0] << " failed (wait status " << status << ")";
    return out;
}

}  // namespace analysis_test
