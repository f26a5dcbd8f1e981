// STOI and its delay search on a minute of speech: the shipped clip, repeated, against itself in
// noise.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/downsampler.h"
#include "analysis/stoi.h"

namespace {

constexpr double kSeconds = 60.0;

struct Minute {
    std::vector<float> clean;
    std::vector<float> noisy;
};

// Built once, on the first call, and shared by both benchmarks, so reading and downsampling the
// clip stay out of the timed loops. Without the clip there is nothing to measure, and the process
// exits with 1.
const Minute& minuteOfSpeech() {
    static const Minute minute = [] {
        SF_INFO info{};
        SNDFILE* file = sf_open(MURMELIX_SPEECH_WAV, SFM_READ, &info);
        if (file == nullptr) {
            std::fprintf(stderr, "%s: %s\n", MURMELIX_SPEECH_WAV, sf_strerror(nullptr));
            std::exit(1);
        }
        std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        murmelix::analysis::MonoDownsampler downsampler(info.samplerate);
        const long long wanted = static_cast<long long>(kSeconds * info.samplerate);
        // Pushes the clip end to end and cuts the last push to what is left: a 25 s clip at 48 kHz
        // goes in as 1200000, 1200000 and 480000 frames.
        for (long long done = 0; done < wanted; done += info.frames) {
            downsampler.push(samples.data(), std::min<long long>(info.frames, wanted - done),
                             info.channels);
        }
        Minute m;
        m.clean = downsampler.finish().samples();
        uint32_t state = 12345;
        m.noisy.resize(m.clean.size());
        for (size_t i = 0; i < m.clean.size(); ++i) {
            // Xorshift from a fixed seed, so the noise is the same in every run; the top 24 bits
            // map to [-1, 1) and are added at a tenth of that.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const float noise = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
            m.noisy[i] = m.clean[i] + 0.1f * noise;
        }
        // Delayed by 137 ms, so the search has something to find.
        m.noisy.insert(m.noisy.begin(), 1370, 0.0f);
        // Drops the 1370 samples pushed past the end, so both signals keep the same length.
        m.noisy.resize(m.clean.size());
        return m;
    }();
    return minute;
}

void BM_StoiOneMinute(benchmark::State& state) {
    const Minute& m = minuteOfSpeech();
    for (auto _ : state) benchmark::DoNotOptimize(murmelix::analysis::stoi(m.clean, m.noisy));
}
BENCHMARK(BM_StoiOneMinute)->Unit(benchmark::kMillisecond);

void BM_AssessOneMinute(benchmark::State& state) {
    const Minute& m = minuteOfSpeech();
    murmelix::analysis::StoiScore score{};
    for (auto _ : state)
        benchmark::DoNotOptimize(score = murmelix::analysis::assess(m.clean, m.noisy));
    state.counters["best_delay_ms"] = score.bestDelaySeconds * 1000.0;
}
// Wall time, because the calling thread's CPU time would miss work done on other threads.
BENCHMARK(BM_AssessOneMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
