// Benchmarks of the built Murmelix.so as a host pays for it: throughput, the
// six-cosine floor, the worst block, init cost, static footprint, subnormals,
// and with --compare=OTHER.so this module against another in alternating rounds.
#include <benchmark/benchmark.h>
#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "include/murmelix_params.h"
#include "instance/instance.h"
#include "instance/module_path.h"

namespace {

using murmelix::instance::Instance;
using murmelix::instance::ModuleCopy;

// The module under test, and the one it is compared with (--compare).
std::unique_ptr<Instance> gModule;
// Null without --compare; main() registers the versus-other benchmarks only when it is set, so
// versusOther() may dereference it.
std::unique_ptr<Instance> gOther;

constexpr double kRealTimeRateHz = 44100.0;
constexpr int kRingFrames = 262144;
// 327680 frames, or 640 of the 512-frame blocks that prepare() feeds.
constexpr int kWarmUpFrames = kRingFrames + 65536;  // longer than the ring
// Every cursor into the noise wraps at kNoiseFrames - 4096 = 61440, so a block of up to 4096
// frames that starts at the cursor ends inside the buffer.
constexpr int kNoiseFrames = 1 << 16;

// SwitchingSizes: six voices whose grain size alternates between two lengths
// every block, so that most voices miss the window cache and compute their
// window values: where the cosine's cost shows most.
enum class Setting { Defaults, SixVoices, SwitchingSizes };

// Starts from the defaults because one module instance serves many benchmarks and would otherwise
// keep the parameters of the previous one. SwitchingSizes gets the six-voice values here; the
// alternation itself happens in feed().
void applySetting(const Instance& module, Setting setting) {
    module.setDefaultParams();
    if (setting == Setting::SixVoices || setting == Setting::SwitchingSizes) {
        module.setParam(murmelix::kDensity, 6.0f);
        module.setParam(murmelix::kGrainRateHz, 40.0f);
        module.setParam(murmelix::kGrainSizeMs, 400.0f);
        module.setParam(murmelix::kRepeatChance, 0.9f);
    }
}

// Interleaved stereo white noise in [-1, 1), scaled by `scale`.
std::vector<float> makeNoise(float scale) {
    std::vector<float> noise(2 * kNoiseFrames);
    // A fixed seed makes each call return the same sequence, so different benchmarks and both
    // compared modules get equal input.
    uint32_t x = 0x2545F491u;
    for (float& sample : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The 24 bits kept by the shift fit a float exactly: 0 gives -1 and 16777215 gives just
        // under 1. With a scale of 1e-39 the products fall below the smallest normal float, about
        // 1.18e-38, which is what the subnormal benchmarks need.
        sample = (static_cast<float>(x >> 8) / 8388608.0f - 1.0f) * scale;
    }
    return noise;
}

// Feeds `frames` frames of `noise` through the module in blocks of `blockFrames`.
void feed(const Instance& module, const std::vector<float>& noise, std::vector<float>& block,
          int blockFrames, long frames, long& cursor, Setting setting = Setting::Defaults) {
    // Whole blocks only: a frame count that is not a multiple of blockFrames is rounded up. The
    // callers pass multiples, such as 512 * 400 = 204800.
    for (long done = 0; done < frames; done += blockFrames) {
        if (setting == Setting::SwitchingSizes) {
            // Even blocks get 400 ms and odd ones 399.5 ms. The count restarts at 0 on each call,
            // but warm-up (640 blocks) and rounds (400) are both even, so the alternation runs on
            // unbroken from one call to the next.
            module.setParam(murmelix::kGrainSizeMs, (done / blockFrames) % 2 ? 399.5f : 400.0f);
        }
        // The module gets a scratch copy, so the noise stays unchanged for later blocks, rounds
        // and the other module.
        std::memcpy(block.data(), noise.data() + 2 * cursor, sizeof(float) * 2 * blockFrames);
        module.process(block.data(), blockFrames);
        cursor = (cursor + blockFrames) % (kNoiseFrames - 4096);
    }
}

// Puts the module into a repeatable state before timing: parameters first, then init, then the
// warm-up in 512-frame blocks whatever size is measured later. From cursor 0 the warm-up leaves
// the cursor at 327680 mod 61440 = 20480, so callers that start alike go on with the same input.
void prepare(const Instance& module, Setting setting, double rateHz,
             const std::vector<float>& noise, std::vector<float>& block, long& cursor) {
    applySetting(module, setting);
    module.init(rateHz);
    feed(module, noise, block, 512, kWarmUpFrames, cursor, setting);
}

// Measures one block size, taken from the benchmark's argument. Google Benchmark may call this
// several times while it settles on an iteration count, and each call prepares the module again,
// outside the timed loop.
void throughput(benchmark::State& state, Setting setting, float inputScale) {
    const int blockFrames = static_cast<int>(state.range(0));
    const std::vector<float> noise = makeNoise(inputScale);
    // Stereo room for 4096 frames, the largest block size main() registers.
    std::vector<float> block(2 * 4096);
    long cursor = 0;
    prepare(*gModule, setting, kRealTimeRateHz, noise, block, cursor);
    for (auto _ : state) {
        // This copy is inside the timed loop, so its cost counts towards the module's throughput.
        std::memcpy(block.data(), noise.data() + 2 * cursor, sizeof(float) * 2 * blockFrames);
        gModule->process(block.data(), blockFrames);
        benchmark::DoNotOptimize(block.data());
        cursor = (cursor + blockFrames) % (kNoiseFrames - 4096);
    }
    const double frames = static_cast<double>(state.iterations()) * blockFrames;
    // kIsRate divides the value by the elapsed time when the run is reported. Dividing by the
    // sample rate first turns frames into seconds of audio: 441000 frames processed in 0.1 s are
    // 10 s of audio, so 100 x real time.
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(frames / kRealTimeRateHz, benchmark::Counter::kIsRate);
}

// What a design that computes one cosine per voice per frame cannot beat: six
// single-precision cosines per frame of arguments shaped like a window's.
void sixCosineFloor(benchmark::State& state) {
    const int blockFrames = static_cast<int>(state.range(0));
    const int32_t length = 17640;  // 400 ms at 44.1 kHz
    // The six ages lie 17640 / 6 = 2940 frames apart, so the voices are spread evenly over one
    // window.
    int32_t age[6] = {0, 2940, 5880, 8820, 11760, 14700};
    float sum = 0.0f;
    for (auto _ : state) {
        for (int f = 0; f < blockFrames; ++f) {
            for (int v = 0; v < 6; ++v) {
                // Age over length runs from 0 to just under 1, and the factor turns that into an
                // angle within one full turn.
                const float x =
                    (static_cast<float>(age[v]) / static_cast<float>(length)) * 6.2831855f;
                sum += cosf(x);
                // The age after 17639 is 0 again, so the argument never reaches a full turn.
                age[v] = age[v] + 1 == length ? 0 : age[v] + 1;
            }
        }
        // The sum is handed out so that the compiler cannot drop the cosines as unused.
        benchmark::DoNotOptimize(sum);
    }
    const double frames = static_cast<double>(state.iterations()) * blockFrames;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(frames / kRealTimeRateHz, benchmark::Counter::kIsRate);
}

// The ratio to the floor once more, robust against a machine whose speed
// drifts: rounds of six-voice processing and of the floor loop alternate, and
// the fastest round of each counts.
void sixVoicesOverFloor(benchmark::State& state) {
    constexpr int blockFrames = 512;
    constexpr int blocksPerRound = 400;
    constexpr int rounds = 25;
    const std::vector<float> noise = makeNoise(1.0f);
    std::vector<float> block(2 * 4096);
    int32_t age[6] = {0, 2940, 5880, 8820, 11760, 14700};
    float sum = 0.0f;
    // Far above any real round, so the first round replaces both.
    double bestModuleNs = 1e300, bestFloorNs = 1e300;
    for (auto _ : state) {
        long cursor = 0;
        prepare(*gModule, Setting::SixVoices, kRealTimeRateHz, noise, block, cursor);
        for (int round = 0; round < rounds; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            // The setting is left at its default here because feed() uses it only to switch grain
            // sizes; the six-voice parameters set by prepare() stay in force.
            feed(*gModule, noise, block, blockFrames,
                 static_cast<long>(blockFrames) * blocksPerRound, cursor);
            auto t1 = std::chrono::steady_clock::now();
            bestModuleNs =
                std::min(bestModuleNs, std::chrono::duration<double, std::nano>(t1 - t0).count());
            t0 = std::chrono::steady_clock::now();
            // As many frames as the module's round, 204800, so one frame count serves both speeds
            // below.
            for (long f = 0; f < static_cast<long>(blockFrames) * blocksPerRound; ++f) {
                for (int v = 0; v < 6; ++v) {
                    const float x = (static_cast<float>(age[v]) / 17640.0f) * 6.2831855f;
                    sum += cosf(x);
                    age[v] = age[v] + 1 == 17640 ? 0 : age[v] + 1;
                }
            }
            benchmark::DoNotOptimize(sum);
            t1 = std::chrono::steady_clock::now();
            bestFloorNs =
                std::min(bestFloorNs, std::chrono::duration<double, std::nano>(t1 - t0).count());
        }
    }
    const double frames = static_cast<double>(blockFrames) * blocksPerRound;
    state.counters["six_x_realtime"] = frames / (bestModuleNs * 1e-9) / kRealTimeRateHz;
    state.counters["floor_x_realtime"] = frames / (bestFloorNs * 1e-9) / kRealTimeRateHz;
    // With equal frame counts the speed ratio is the inverse of the time ratio: a floor round of
    // 20 ms against a module round of 10 ms gives 2, the module being twice as fast as the floor.
    state.counters["ratio"] = bestFloorNs / bestModuleNs;
}

// Times every 64-frame block of ten minutes of audio at 48 kHz, six voices.
// Each pass starts from qulm_mod_init with the same input, so block i does the
// same work in every pass: the fastest of five passes per block is the
// module's own cost, with the machine's timer interrupts and preemption (which
// land on random blocks) filtered out; the first pass alone is reported too.
void worstBlock(benchmark::State& state) {
    constexpr double rateHz = 48000.0;
    constexpr int blockFrames = 64;
    // The summary in main() spells out this count and the 1.33 ms deadline as text, so a change
    // here needs one there.
    constexpr int passes = 5;
    constexpr long totalFrames = static_cast<long>(600 * rateHz);
    // 64 / 48000 s is about 1333333 ns, the time in which a host needs the block back.
    const double deadlineNs = blockFrames / rateHz * 1e9;
    const std::vector<float> noise = makeNoise(1.0f);
    std::vector<float> block(2 * 4096);
    // 28800000 frames in blocks of 64 make 450000 entries, one for each block position.
    std::vector<double> firstPassNs(totalFrames / blockFrames);
    std::vector<double> fastestNs(firstPassNs.size(), 1e300);
    for (auto _ : state) {
        for (int pass = 0; pass < passes; ++pass) {
            long cursor = 0;
            // Starting each pass from cursor 0 and a fresh init is what makes entry i comparable
            // between passes; state carried over from the previous pass would break the minimum
            // taken below.
            prepare(*gModule, Setting::SixVoices, rateHz, noise, block, cursor);
            for (size_t i = 0; i < fastestNs.size(); ++i) {
                // The copy stays outside the two clock readings, so only process() is timed.
                std::memcpy(block.data(), noise.data() + 2 * cursor,
                            sizeof(float) * 2 * blockFrames);
                const auto t0 = std::chrono::steady_clock::now();
                gModule->process(block.data(), blockFrames);
                const auto t1 = std::chrono::steady_clock::now();
                const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
                if (pass == 0) firstPassNs[i] = ns;
                // An interrupt that hits block i in one pass rarely hits it in all five, so the
                // minimum drops it, while a cost that belongs to the block shows in every pass and
                // stays.
                fastestNs[i] = std::min(fastestNs[i], ns);
                cursor = (cursor + blockFrames) % (kNoiseFrames - 4096);
            }
        }
    }
    // Sorts the times in place, so afterwards an index is a rank and no longer a block position.
    // The counters are fractions of the deadline: 0.02 means 2 % of it.
    const auto report = [&](std::vector<double>& ns, const std::string& prefix) {
        std::sort(ns.begin(), ns.end());
        const auto at = [&](double q) {
            // The rank is rounded down: for 450000 blocks the median is entry 224999 and p99.9 is
            // entry 449549.
            return ns[static_cast<size_t>(q * static_cast<double>(ns.size() - 1))];
        };
        state.counters[prefix + "median"] = at(0.5) / deadlineNs;
        state.counters[prefix + "p99.9"] = at(0.999) / deadlineNs;
        state.counters[prefix + "max"] = ns.back() / deadlineNs;
    };
    state.counters["blocks"] = static_cast<double>(fastestNs.size());
    report(fastestNs, "own_");
    report(firstPassNs, "raw_");
}

// This module against another (--compare), each from its own private copy:
// rounds of the two alternate, so both see the same machine, and the fastest
// round of each counts. "ratio" is this module's speed over the other's.
void versusOther(benchmark::State& state, Setting setting) {
    constexpr int blockFrames = 512;
    constexpr int blocksPerRound = 400;
    constexpr int rounds = 25;
    const std::vector<float> noise = makeNoise(1.0f);
    std::vector<float> block(2 * 4096);
    // Index 0 is this module and 1 the other, here and in bestNs and cursors.
    const Instance* modules[2] = {gModule.get(), gOther.get()};
    double bestNs[2] = {1e300, 1e300};
    for (auto _ : state) {
        // Each module has its own cursor, and both move by the same steps, so in a given round the
        // two process the same noise.
        long cursors[2] = {0, 0};
        for (int m = 0; m < 2; ++m)
            prepare(*modules[m], setting, kRealTimeRateHz, noise, block, cursors[m]);
        for (int round = 0; round < rounds; ++round) {
            // Which module goes first alternates too.
            for (int turn = 0; turn < 2; ++turn) {
                // Round 0 runs module 0 then 1, round 1 runs 1 then 0, so neither always profits
                // from or suffers by its place in the round.
                const int m = (round + turn) % 2;
                const auto t0 = std::chrono::steady_clock::now();
                // Passes the setting on so that SwitchingSizes keeps alternating during the timed
                // rounds; its setParam() calls are then part of the time, for both modules alike.
                feed(*modules[m], noise, block, blockFrames,
                     static_cast<long>(blockFrames) * blocksPerRound, cursors[m], setting);
                const auto t1 = std::chrono::steady_clock::now();
                bestNs[m] =
                    std::min(bestNs[m], std::chrono::duration<double, std::nano>(t1 - t0).count());
            }
        }
    }
    const double frames = static_cast<double>(blockFrames) * blocksPerRound;
    state.counters["this_x_realtime"] = frames / (bestNs[0] * 1e-9) / kRealTimeRateHz;
    state.counters["other_x_realtime"] = frames / (bestNs[1] * 1e-9) / kRealTimeRateHz;
    // Above 1 means this module is the faster: 12 ms for the other against 10 ms for this one
    // gives 1.2.
    state.counters["ratio"] = bestNs[1] / bestNs[0];
}

void initCost(benchmark::State& state) {
    // Calls the module's init function directly and repeatedly on the same instance. Benchmarks
    // that run later are not affected, as they go through prepare() first.
    for (auto _ : state) benchmark::DoNotOptimize(gModule->functions().init(44100.0));
}

// .data and .bss of the module file, summed over the sections of those names.
bool staticFootprint(const std::string& path, uint64_t& dataBytes, uint64_t& bssBytes) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // A file that cannot be opened leaves the image empty and ends here too, with false.
    if (image.size() < sizeof(Elf64_Ehdr)) return false;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return false;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    // The whole section table must lie inside the file before it is copied out.
    if (header.e_shoff + sizeof(Elf64_Shdr) * header.e_shnum > image.size()) return false;
    std::memcpy(sections.data(), image.data() + header.e_shoff,
                sizeof(Elf64_Shdr) * header.e_shnum);
    // This section holds the names of all the others; a section's sh_name is an offset into it,
    // where a zero-terminated string starts.
    const Elf64_Shdr& names = sections.at(header.e_shstrndx);
    dataBytes = bssBytes = 0;
    for (const Elf64_Shdr& s : sections) {
        const std::string name = image.data() + names.sh_offset + s.sh_name;
        // Relocated read-only data and initialised thread-local data count as .data, and .tbss as
        // .bss. Sizes come from the section headers because .bss takes up no bytes in the file.
        if (name == ".data" || name == ".data.rel.ro" || name == ".tdata") dataBytes += s.sh_size;
        if (name == ".bss" || name == ".tbss") bssBytes += s.sh_size;
    }
    return true;
}

// Collects every run so that the summary can relate runs to each other.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Called by the library as results come in. Keeps the counters of each run for main()'s
    // summary, then lets the base class print its usual table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Skips aggregates such as the mean over repetitions; of several repetitions under one
            // name the last one stays.
            if (run.run_type != Run::RT_Iteration) continue;
            std::map<std::string, double>& counters = results_[run.benchmark_name()];
            for (const auto& c : run.counters) counters[c.first] = c.second.value;
            // The time is in the unit the benchmark was registered with, whatever the key says:
            // init uses kMicrosecond, which is why main() prints this value as us.
            counters["ns_per_iteration"] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // NaN for a benchmark that did not run, for example one excluded by a filter, so the summary
    // prints nan in its place and goes on.
    double get(const std::string& name, const std::string& counter) const {
        const auto r = results_.find(name);
        if (r == results_.end()) return NAN;
        const auto c = r->second.find(counter);
        return c == r->second.end() ? NAN : c->second;
    }

private:
    // Full benchmark name with its arguments, such as "throughput/six-voices/512", to counter name
    // to value.
    std::map<std::string, std::map<std::string, double>> results_;
};

// Takes "--compare=PATH" out of the arguments before Google Benchmark reads them.
std::string takeCompareOption(int& argc, char** argv) {
    std::string path;
    // Words to keep are moved down over the ones taken out, and argv[0] stays. From "bench
    // --compare=a.so --benchmark_filter=init" the filter moves to argv[1] and argc becomes 2. If
    // the option is given twice, the last one wins.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--compare=", 0) == 0) {
            path = word.substr(10);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before benchmark::Initialize(): left in place, the option would be reported as
    // unrecognised and end the program.
    const std::string comparePath = takeCompareOption(argc, argv);
    try {
        gModule = std::make_unique<Instance>(murmelix::instance::defaultModulePath(),
                                             ModuleCopy::kPrivate);
        if (!comparePath.empty())
            gOther = std::make_unique<Instance>(comparePath, ModuleCopy::kPrivate);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murmelix_bench: %s\n", error.what());
        return 1;
    }

    // A size above 4096 would also need larger scratch blocks and a wider margin at the cursor's
    // wrap. The summary loops over the same list.
    const int blockSizes[] = {1, 64, 512, 4096};
    for (int frames : blockSizes) {
        // The summary finds results by these names, so a renamed benchmark shows up there as nan
        // until its lookup is changed too.
        benchmark::RegisterBenchmark("throughput/defaults", throughput, Setting::Defaults, 1.0f)
            ->Arg(frames);
        benchmark::RegisterBenchmark("throughput/six-voices", throughput, Setting::SixVoices, 1.0f)
            ->Arg(frames);
        benchmark::RegisterBenchmark("six-cosine-floor", sixCosineFloor)->Arg(frames);
    }
    benchmark::RegisterBenchmark("subnormal-input/defaults", throughput, Setting::Defaults, 1e-39f)
        ->Arg(512);
    benchmark::RegisterBenchmark("subnormal-input/six-voices", throughput, Setting::SixVoices,
                                 1e-39f)
        ->Arg(512);
    // The fixed iteration count makes the library append "/iterations:1" to the name, which the
    // lookups below include.
    benchmark::RegisterBenchmark("six-voices-over-floor/interleaved/512", sixVoicesOverFloor)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("init", initCost)->Unit(benchmark::kMicrosecond);
    if (gOther) {
        benchmark::RegisterBenchmark("versus-other/defaults/512", versusOther, Setting::Defaults)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("versus-other/six-voices/512", versusOther, Setting::SixVoices)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("versus-other/switching-sizes/512", versusOther,
                                     Setting::SwitchingSizes)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("worst-block/six-voices-48k-64", worstBlock)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSummary (%ld cores online)\n", sysconf(_SC_NPROCESSORS_ONLN));
    for (int frames : blockSizes) {
        const std::string arg = "/" + std::to_string(frames);
        const double six = reporter.get("throughput/six-voices" + arg, "frames/s");
        const double floor = reporter.get("six-cosine-floor" + arg, "frames/s");
        std::printf(
            "block %4d: defaults %6.1f x real time, six voices %6.1f x real time, "
            "six-cosine floor %6.1f x, six voices / floor %.2f\n",
            frames, reporter.get("throughput/defaults" + arg, "x_realtime"),
            reporter.get("throughput/six-voices" + arg, "x_realtime"),
            reporter.get("six-cosine-floor" + arg, "x_realtime"), six / floor);
    }
    const std::string paired = "six-voices-over-floor/interleaved/512/iterations:1";
    std::printf(
        "block  512, interleaved rounds, fastest of each: six voices %.1f x real time, "
        "floor %.1f x, six voices / floor %.2f\n",
        reporter.get(paired, "six_x_realtime"), reporter.get(paired, "floor_x_realtime"),
        reporter.get(paired, "ratio"));
    // Normal speed over subnormal speed: 1.00 means no slowdown, 2.00 means subnormal input takes
    // twice as long.
    std::printf("subnormal input slowdown at block 512: defaults %.2f x, six voices %.2f x\n",
                reporter.get("throughput/defaults/512", "frames/s") /
                    reporter.get("subnormal-input/defaults/512", "frames/s"),
                reporter.get("throughput/six-voices/512", "frames/s") /
                    reporter.get("subnormal-input/six-voices/512", "frames/s"));
    const std::string worst = "worst-block/six-voices-48k-64/iterations:1";
    // These words plus an underscore are the counter prefixes set by report() in worstBlock().
    for (const char* kind : {"own", "raw"}) {
        const std::string k = kind;
        std::printf(
            "worst 64-frame block at 48 kHz, six voices, %.0f blocks (%s): median %.4f %%, "
            "p99.9 %.4f %%, max %.4f %% of the 1.33 ms deadline\n",
            reporter.get(worst, "blocks"),
            k == "own" ? "fastest of 5 passes per block" : "one pass, interrupts included",
            100 * reporter.get(worst, k + "_median"), 100 * reporter.get(worst, k + "_p99.9"),
            100 * reporter.get(worst, k + "_max"));
    }
    std::printf("qulm_mod_init: %.2f us\n", reporter.get("init", "ns_per_iteration"));
    for (const char* setting : {"defaults", "six-voices", "switching-sizes"}) {
        // Without --compare the loop ends at once and prints nothing.
        if (!gOther) break;
        const std::string name = std::string("versus-other/") + setting + "/512/iterations:1";
        std::printf(
            "block  512, %s, alternating rounds, fastest of each: this module %.1f x real "
            "time, %s %.1f x, this / other %.3f\n",
            setting, reporter.get(name, "this_x_realtime"), comparePath.c_str(),
            reporter.get(name, "other_x_realtime"), reporter.get(name, "ratio"));
    }
    uint64_t dataBytes = 0, bssBytes = 0;
    // Reads the file behind the instance under test; if it is not a readable 64-bit ELF file, the
    // line is left out and the exit code stays 0.
    if (staticFootprint(gModule->path(), dataBytes, bssBytes)) {
        std::printf("static footprint of Murmelix.so: .data %llu B + .bss %llu B = %.3f MiB\n",
                    static_cast<unsigned long long>(dataBytes),
                    static_cast<unsigned long long>(bssBytes),
                    static_cast<double>(dataBytes + bssBytes) / (1024.0 * 1024.0));
    }
    return 0;
}
