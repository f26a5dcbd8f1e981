// The live host's audio thread does only real-time work: the engine makes no
// system call at all, and its real JACK callback on a real server allocates
// nothing and takes no lock.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/live/jack_client.h"
#include "host/live/live_engine.h"
#include "host/live/live_session.h"
#include "host/live/recorder.h"
#include "instance/instance.h"
#include "tests/common/call_counters.h"
#include "tests/common/cli_harness.h"
#include "tests/common/exit_only_filter.h"
#include "tests/common/jack_server.h"
#include "tests/common/test_signals.h"
#include "tests/live/feeder_client.h"

namespace {

using host::live::AppliedBatch;
using host::live::FrameRing;
using host::live::LiveEngine;
using host::live::SettingBatch;

// A batch that changes the grain size, as a control line would.
SettingBatch grainSizeChange(uint32_t id) {
    SettingBatch batch;
    batch.id = id;
    batch.mask = 1u << murmelix::kGrainSizeMs;
    batch.values[murmelix::kGrainSizeMs] = 40.0f + 10.0f * static_cast<float>(id % 8);
    return batch;
}

struct FilteredRun {
    long long frames = 0;
    int applied = 0;
    size_t recorded = 0;
};

// Periods of JACK's sizes and longer than the engine's buffers (which it
// splits), setting changes, both recording rings emptied as a writer would,
// and the meters, all on a thread that dies at its first system call.
TEST(LiveEngine, MakesNoSystemCall) {
    const murmelix::instance::Instance module(clitest::kModulePath);
    module.init(48000.0);
    module.setDefaultParams();
    module.setParam(murmelix::kDensity, 6.0f);
    FrameRing output(1 << 14), input(1 << 14);
    LiveEngine engine(module, 0, &output, &input);
    engine.setMaxPeriod(64);

    constexpr size_t kLongest = 300;
    murmelix_test::PlanarStereo in = murmelix_test::makeSpeechLikeStereo(kLongest, 48000.0, 7);
    std::vector<float> outLeft(kLongest), outRight(kLongest), drained(2 * (1 << 14));
    // Binds every symbol the loop calls before the filter is on.
    engine.process(64, in.left.data(), in.right.data(), outLeft.data(), outRight.data());
    AppliedBatch applied;
    engine.takeApplied(applied);
    output.pop(drained.data(), 1 << 14);
    input.pop(drained.data(), 1 << 14);

    murmelix_test::SharedMapping<FilteredRun> run;
    const int status = murmelix_test::runUnderExitOnlyFilter([&] {
        for (int period = 0; period < 3000; ++period) {
            const size_t frames = period % 3 == 0 ? kLongest : (period % 3 == 1 ? 64 : 256);
            if (period % 100 == 0) engine.sendSettings(grainSizeChange(period / 100));
            engine.process(frames, in.left.data(), in.right.data(), outLeft.data(),
                           outRight.data());
            while (engine.takeApplied(applied)) ++run->applied;
            run->recorded += output.pop(drained.data(), 1 << 14);
            input.pop(drained.data(), 1 << 14);
            engine.takeInputPeak();
            engine.takeOutputPeak();
        }
        run->frames = engine.framesProcessed();
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the engine made a system call (signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the filter could not be installed";
    const long long expected = 64 + 1000 * (kLongest + 64 + 256);
    EXPECT_EQ(run->frames, expected);
    EXPECT_EQ(static_cast<long long>(run->recorded), expected - 64);
    EXPECT_EQ(run->applied, 30);
}

std::atomic<long> gCountedPeriods{0};

// The live host's process callback, with this thread's calls counted inside it.
int countedPeriod(jack_nframes_t frames, void* session) {
    murmelix_test::setCountingOnThisThread(true);
    const int result = host::live::processPeriod(frames, session);
    murmelix_test::setCountingOnThisThread(false);
    gCountedPeriods.fetch_add(1, std::memory_order_relaxed);
    return result;
}

// The counters see what a thread that JACK started does, or a zero below would prove nothing.
TEST(LiveCallback, CountersSeeAnotherThreadsCalls) {
    const murmelix_test::CountedCalls calls = murmelix_test::countCalls([] {
        std::thread([] {
            murmelix_test::setCountingOnThisThread(true);
            void* volatile memory = std::malloc(64);
            std::free(memory);
            murmelix_test::setCountingOnThisThread(false);
        }).join();
    });
    EXPECT_EQ(calls.allocator, 2);
}

// Ten seconds at 64-frame periods on a real server, six voices, fed a signal,
// both recordings written by the real writer thread, settings changed every
// half second, and the period changed to 256 frames and back meanwhile.
TEST(LiveCallback, AllocatesNothingAndTakesNoLockOnARealServer) {
    murmelix_test::JackServer server(64);
    const murmelix::instance::Instance module(clitest::kModulePath);
    host::live::JackClient client("murmelix", server.name());
    const unsigned rate = client.sampleRate();
    module.init(rate);
    module.setDefaultParams();
    module.setParam(murmelix::kDensity, 6.0f);
    clitest::TempFolder folder;
    host::live::Recorder recorder(folder / "out.wav", folder / "in.wav", rate, 0, 1 << 18, true);
    LiveEngine engine(module, 0, recorder.outputRing(), recorder.inputRing());
    engine.setMaxPeriod(client.bufferSize());
    host::live::LiveSession session(client, engine, module, true);
    host::live::JackCallbacks callbacks = host::live::liveCallbacks(session);
    callbacks.process = countedPeriod;
    client.setCallbacks(callbacks);
    recorder.start();

    gCountedPeriods = 0;
    murmelix_test::resetCounts();
    client.activate();
    livetest::FeederClient feeder(server.name());
    client.connect(feeder.leftPort(), client.portName(host::live::kInLeft));
    client.connect(feeder.rightPort(), client.portName(host::live::kInRight));
    int applied = 0;
    for (uint32_t step = 1; step <= 20; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(engine.sendSettings(grainSizeChange(step)));
        AppliedBatch notice;
        while (engine.takeApplied(notice)) ++applied;
        if (step == 8) {
            ASSERT_EQ(jack_set_buffer_size(client.get(), 256), 0);
        }
        if (step == 14) {
            ASSERT_EQ(jack_set_buffer_size(client.get(), 64), 0);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.deactivate();
    const murmelix_test::CountedCalls calls = murmelix_test::counts();
    AppliedBatch notice;
    while (engine.takeApplied(notice)) ++applied;
    recorder.finish();

    EXPECT_EQ(calls.allocator, 0) << "allocator calls inside the process callback";
    EXPECT_EQ(calls.lock, 0) << "lock or wait calls inside the process callback";
    EXPECT_GT(gCountedPeriods.load(), 3000) << "the callback hardly ran";
    EXPECT_EQ(applied, 20);
    EXPECT_EQ(session.period.load(), 64u);
    EXPECT_EQ(clitest::readAudioFile(folder / "out.wav").info.frames, engine.framesProcessed());
}

}  // namespace
