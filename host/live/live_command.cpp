// `murmelix live`: the module as a JACK client, controlled from standard input.
#include "host/live/live_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>

#include "host/live/console.h"
#include "host/live/control_line.h"
#include "host/live/jack_client.h"
#include "host/live/live_engine.h"
#include "host/live/live_session.h"
#include "host/live/recorder.h"
#include "host/shared/host_error.h"
#include "host/shared/interruption.h"
#include "host/shared/module_settings.h"
#include "host/shared/output_format.h"
#include "host/shared/report.h"
#include "host/shared/safe_output.h"
#include "host/shared/setting_warnings.h"
#include "instance/errors.h"

namespace host::live {

namespace instance = murmelix::instance;

namespace {

// The recording rings hold this much audio, and at least this many frames:
// sixteen of JACK's longest periods.
constexpr double kRingSeconds = 4.0;
// 131072 frames. At 48 kHz four seconds are 192000 frames and decide the size; below 32768 Hz this
// minimum does.
constexpr size_t kMinRingFrames = 16 * 8192;
// How often the control loop looks at input, the engine and the server.
constexpr int kPollMs = 50;
// The control loop compares the clock once a pass, so an update can come about one poll later than
// its due time.
constexpr auto kStatusInterval = std::chrono::milliseconds(250);

// kNone keeps the control loop going; each other value ends it. failIfCutShort() turns some of
// them into failures.
enum class Ending {
    kNone,
    kQuit,
    kEndOfInput,
    kDuration,
    kInterrupted,
    kServerGone,
    kOverrun,
    kRateChanged,
    kRecordingFailed,
};

// The cast makes the division a floating-point one: 72000 frames at 48000 Hz give "1.50 s", where
// integers would give 1.
std::string seconds(long long frames, unsigned rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) / rate);
    return text;
}

// "a=1, b=2" for the parameters a batch sets, by identifier.
std::string describeValues(const SettingBatch& batch) {
    // Bit i of the mask says that values[i] is part of the batch: a mask of 5 names parameters 0
    // and 2. One unsigned holds all the bits, so kParamCount must not exceed its width.
    std::string text;
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        if (!(batch.mask & (1u << index))) continue;
        if (!text.empty()) text += ", ";
        text += std::string(murmelix::kParamList[index].identifier) + "=" +
                formatFloat(batch.values[index]);
    }
    return text;
}

// The control thread's side of a run: what it has set, what it shows.
class Controller {
public:
    // The engine, session, module and console are held by reference and must outlive the
    // controller. The values start from the module, which already has the settings of the command
    // line, so `show` is right before the first command.
    Controller(const Arguments& arguments, const instance::Instance& module, LiveEngine& engine,
               LiveSession& session, Console& console)
        : quiet_(arguments.quiet),
          module_(module),
          engine_(engine),
          session_(session),
          console_(console) {
        for (int index = 0; index < murmelix::kParamCount; ++index)
            current_[index] = module.param(index);
    }

    // Handles one line; true when it asks to end the run.
    bool handleLine(const std::string& line) {
        // Blank lines, comments and wrong lines are counted too, so the number in a message
        // matches the line of a piped script.
        ++lineNumber_;
        ControlCommand command;
        // Parsing is finished before anything is sent, so a wrong line changes no parameter. It is
        // reported and the run goes on.
        try {
            command = parseControlLine(line, "input line " + std::to_string(lineNumber_));
        } catch (const std::exception& error) {
            console_.print(stderr, std::string("murmelix: ") + error.what());
            return false;
        }
        switch (command.kind) {
        case ControlKind::kNothing: return false;
        case ControlKind::kQuit: return true;
        case ControlKind::kHelp: printLines(kControlHelp); return false;
        case ControlKind::kShow: show(); return false;
        case ControlKind::kSet: send(command); return false;
        }
        return false;
    }

    // Reports the batches the engine has applied since the last call.
    void reportApplied() {
        // Takes notices until none is left. The id leads back to the text that send() stored, and
        // erasing it keeps the map down to the batches still waiting. Under quiet the entries are
        // erased as well, only not printed.
        AppliedBatch applied;
        while (engine_.takeApplied(applied)) {
            const auto found = descriptions_.find(applied.id);
            if (found == descriptions_.end()) continue;
            if (!quiet_)
                console_.print(stdout, "applied at frame " + std::to_string(applied.frame) + ": " +
                                           found->second);
            descriptions_.erase(found);
        }
    }

    // The peaks are taken before the test for a status line, because the summary at the end needs
    // the overall output peak even when no status is drawn.
    void updateStatus(jack_client_t* client) {
        const float inputPeak = engine_.takeInputPeak();
        const float outputPeak = engine_.takeOutputPeak();
        overallPeak_ = std::max(overallPeak_, outputPeak);
        if (!console_.showsStatus()) return;
        // The buffer bounds only the figures; the list of changed parameters has no fixed length
        // and is appended as a string.
        char figures[160];
        std::snprintf(figures, sizeof figures,
                      "in %s dB  out %s dB  DSP %.1f %%  %u frames  xruns %ld  ",
                      formatDecibels(inputPeak).c_str(), formatDecibels(outputPeak).c_str(),
                      static_cast<double>(jack_cpu_load(client)), session_.period.load(),
                      session_.xruns.load());
        console_.setStatus(figures + changedFromDefaults());
    }

    // Takes the peak once more, so that audio played after the last status update still counts in
    // the summary.
    float overallPeak() {
        overallPeak_ = std::max(overallPeak_, engine_.takeOutputPeak());
        return overallPeak_;
    }

private:
    // Turns the values that are set into one batch, hands it to the engine, and only then updates
    // what this side remembers.
    void send(const ControlCommand& command) {
        SettingBatch batch;
        batch.id = nextId_++;
        for (int index = 0; index < murmelix::kParamCount; ++index) {
            if (!command.values[index]) continue;
            batch.mask |= 1u << index;
            batch.values[index] = *command.values[index];
        }
        // On refusal nothing below runs, so current_ keeps matching what the engine was given, and
        // no description waits for a notice that will not come.
        if (!engine_.sendSettings(batch)) {
            console_.print(stderr,
                           "murmelix: too many changes are waiting for the audio thread; "
                           "this one was not applied");
            return;
        }
        // Warnings are printed only for a batch that was accepted, and they do not hold it back.
        for (const std::string& warning : settingWarnings(command.values, module_))
            if (!quiet_) console_.print(stderr, "murmelix: warning: " + warning);
        // current_ follows what was sent, so `show` can already give a value whose "applied at
        // frame" message is still to come.
        for (int index = 0; index < murmelix::kParamCount; ++index)
            if (batch.mask & (1u << index)) current_[index] = batch.values[index];
        // The audio thread may have applied the batch by now, but its notice is read in
        // reportApplied() on this same thread, so the text is in place before it is looked up.
        descriptions_[batch.id] =
            (command.description.empty() ? "" : command.description + ": ") + describeValues(batch);
    }

    void show() {
        for (int index = 0; index < murmelix::kParamCount; ++index) {
            const murmelix::ParamSpec& row = murmelix::kParamList[index];
            std::string line = std::string("  ") + row.identifier;
            // Pads to column 20 so the values line up. resize() would also cut a longer line: with
            // the two leading blanks, an identifier may have at most 17 characters if a blank is
            // to remain before the value.
            line.resize(20, ' ');
            line += formatFloat(current_[index]);
            // Exact comparison is enough for values that `reset` or a preset copied from the same
            // table.
            if (current_[index] == row.defaultValue) line += " (default)";
            console_.print(stdout, line);
        }
    }

    // The console takes one line a call, so the text is cut at its newlines. The help text ends
    // without one: find() then returns npos, min() turns that into the text's size, and start
    // passes the end.
    void printLines(const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            console_.print(stdout, text.substr(start, end - start));
            start = end + 1;
        }
    }

    // Gives "a=1 b=2" for the parameters that differ, or "defaults", so the status line always
    // says something here.
    std::string changedFromDefaults() const {
        std::string text;
        for (int index = 0; index < murmelix::kParamCount; ++index) {
            if (current_[index] == murmelix::kParamList[index].defaultValue) continue;
            if (!text.empty()) text += " ";
            text += std::string(murmelix::kParamList[index].identifier) + "=" +
                    formatFloat(current_[index]);
        }
        return text.empty() ? "defaults" : text;
    }

    const bool quiet_;
    const instance::Instance& module_;
    LiveEngine& engine_;
    LiveSession& session_;
    Console& console_;
    // The last value sent for each parameter, or the module's own at the start.
    std::array<float, murmelix::kParamCount> current_{};
    // What to print for each batch that was sent and not yet reported as applied, by batch id.
    std::map<uint32_t, std::string> descriptions_;
    uint32_t nextId_ = 1;
    long lineNumber_ = 0;
    float overallPeak_ = 0.0f;
};

// Connects `ports` to the inputs (one port feeds both) or the outputs to them.
void connectPorts(const JackClient& client, const std::vector<std::string>& ports, bool inputs) {
    // `ports` must not be empty, as its size is the divisor below. One port is used twice, for
    // left and right; of three, the first and third go to the left and the second to the right.
    const LivePort left = inputs ? kInLeft : kOutLeft;
    const LivePort right = inputs ? kInRight : kOutRight;
    for (size_t at = 0; at < std::max<size_t>(ports.size(), 2); ++at) {
        const std::string& other = ports[at % ports.size()];
        const std::string ours = client.portName(at % 2 == 0 ? left : right);
        // JACK connects from an output port to an input port, so ours is the destination for
        // inputs and the source for outputs.
        if (inputs)
            client.connect(other, ours);
        else
            client.connect(ours, other);
    }
}

void connectAll(const JackClient& client, const LiveOptions& options, bool quiet) {
    if (options.noConnect) return;
    // Ports the user named are all connected, and one that fails throws out of here. Without
    // names, the first two hardware ports are taken.
    for (const bool inputs : {true, false}) {
        std::vector<std::string> ports = inputs ? options.connectIn : options.connectOut;
        if (ports.empty()) {
            // The direction is seen from JACK: a capture port puts audio out to clients, so our
            // inputs look for JackPortIsOutput.
            ports = client.physicalPorts(inputs ? JackPortIsOutput : JackPortIsInput);
            if (ports.size() > 2) ports.resize(2);
            if (ports.empty()) {
                // Lacking hardware ports is only worth a note: the run goes on and the other
                // direction is still tried.
                printNote(quiet, std::string("the server has no ") +
                                     (inputs ? "capture" : "playback") +
                                     " ports; connect the client's ports yourself");
                continue;
            }
        }
        connectPorts(client, ports, inputs);
    }
}

// Maps the engine's reason to the loop's. There is no default, so a compiler that checks enum
// switches can point here when an EngineStop is added.
Ending engineEnding(EngineStop stop) {
    switch (stop) {
    case EngineStop::kRunning: return Ending::kNone;
    case EngineStop::kDurationReached: return Ending::kDuration;
    case EngineStop::kRecordingOverrun: return Ending::kOverrun;
    case EngineStop::kRateChanged: return Ending::kRateChanged;
    case EngineStop::kEnded: return Ending::kQuit;
    }
    return Ending::kNone;
}

// The order in the destructor matters: the process callback uses the module, so the client is
// deactivated before the module shuts down. After a normal endRun() the client is already inactive
// and the first call returns at once.
struct StopAtEnd {
    JackClient& client;
    const instance::Instance& module;
    ~StopAtEnd() {
        client.deactivate();
        module.shutdown();
    }
};

// The module initialised for the server's rate, with the defaults and then `settings`.
void startModule(const instance::Instance& module, unsigned rate,
                 const instance::ParamValues& settings, bool quiet) {
    // The defaults go in before the settings, so parameters the user did not name have a known
    // value and named ones win. This runs before the client is activated, while no callback uses
    // the module.
    module.init(static_cast<double>(rate));
    module.setDefaultParams();
    for (const std::string& warning : applySettings(settings, module)) printWarning(quiet, warning);
}

// Why the run must end now, or kNone.
Ending currentEnding(const LiveSession& session, const Recorder& recorder) {
    // The order decides which reason is reported when several hold: a signal comes before a lost
    // server, and that before a recording or engine stop. The acquire load keeps later reads of
    // the session, such as the shutdown reason, from moving ahead of the flag.
    if (interruptSignal() != 0) return Ending::kInterrupted;
    if (session.serverGone.load(std::memory_order_acquire)) return Ending::kServerGone;
    if (recorder.failed()) return Ending::kRecordingFailed;
    return engineEnding(session.engine.stopReason());
}

// The control loop: command lines, the engine's notices and the status line,
// until the run ends.
Ending controlUntilEnd(LiveSession& session, const Recorder& recorder, Console& console,
                       Controller& controller, bool endsWithInput) {
    Ending ending = Ending::kNone;
    // Due at once, so the first pass already draws a status.
    auto nextStatus = std::chrono::steady_clock::now();
    while (ending == Ending::kNone) {
        ending = currentEnding(session, recorder);
        // Called before the break, so batches applied just before the end are still announced.
        controller.reportApplied();
        if (ending != Ending::kNone) break;
        // readLines() paces the loop by waiting up to kPollMs, also after the end of input. Lines
        // that follow a `quit` in the same read are skipped.
        for (const std::string& line : console.readLines(kPollMs))
            if (ending == Ending::kNone && controller.handleLine(line)) ending = Ending::kQuit;
        // Tested after the lines are handled, so commands that arrive together with the end of
        // input are still carried out. With a duration set, the end of input does not end the run.
        if (ending == Ending::kNone && console.inputEnded() && endsWithInput)
            ending = Ending::kEndOfInput;
        if (std::chrono::steady_clock::now() >= nextStatus) {
            controller.updateStatus(session.client.get());
            // Added to the due time and not to the present, so small delays do not add up. After a
            // long stall the missed updates follow one a pass.
            nextStatus += kStatusInterval;
        }
    }
    return ending;
}

// A failure for the endings that cut the run short, saying how long it ran
// and which recordings were written all the same.
void failIfCutShort(Ending ending, const LiveSession& session, unsigned rate,
                    const std::string& length, const std::string& written) {
    // Endings without a case here return normally, and endRun() goes on to the summary.
    switch (ending) {
    case Ending::kServerGone:
        throw failure("the JACK server went away" +
                      (session.shutdownReason[0] != '\0'
                           ? " (" + std::string(session.shutdownReason) + ")"
                           : std::string()) +
                      " after " + length + written);
    case Ending::kOverrun:
        throw failure(
            "the recording fell behind the audio (is the disk too slow?) and ends after " + length +
            written);
    // `rate` is the one the module and the recorder were set up with at the start; rateAtStop is
    // the new one.
    case Ending::kRateChanged:
        throw failure("the JACK server changed its sample rate from " + std::to_string(rate) +
                      " to " + std::to_string(session.rateAtStop.load()) +
                      " Hz; the recording ends after " + length + written);
    default: break;
    }
}

// Stops the run and says how it went: the recordings finished, a failure for
// an ending that cut it short, else the summary line.
int endRun(const Arguments& arguments, Ending ending, LiveSession& session, Recorder& recorder,
           Console& console, Controller& controller, unsigned rate) {
    // The recordings end here: deactivating disconnects the ports first, and
    // a period that ran in between would record the silence of that.
    session.engine.stop(EngineStop::kEnded);
    // Must come before deactivate(), which then skips the call to a server that no longer answers.
    if (ending == Ending::kServerGone) session.client.serverGone();
    session.client.deactivate();
    // With the callbacks stopped, this collects the last notices, and the frame count, peak and
    // xruns read below belong to the whole run.
    controller.reportApplied();
    const std::string length = seconds(session.engine.framesProcessed(), rate);
    const float peak = controller.overallPeak();
    const long xruns = session.xruns.load();
    // Comes after the last message through the console and before the failures and the summary,
    // which are written without it and need the terminal's modes restored.
    console.close();

    try {
        // Finishing comes before failIfCutShort(), so a run that was cut short still completes its
        // recordings before it fails. A failure here is passed on with the length added.
        recorder.finish();
    } catch (const HostError& error) {
        throw failure(std::string(error.what()) + "; the recording stopped after " + length +
                      " and is not written");
    }
    const std::string written = writtenNote();
    failIfCutShort(ending, session, rate, length, written);
    if (!arguments.quiet) {
        std::printf("murmelix live: %s of audio, peak %s dBFS, %ld xrun%s%s\n", length.c_str(),
                    formatDecibels(peak).c_str(), xruns, xruns == 1 ? "" : "s",
                    ending == Ending::kInterrupted ? "" : written.c_str());
    }
    return kExitSuccess;
}

}  // namespace

// The format itself is dropped; the call is made for the failure it may throw. runLiveCommand()
// does this before it loads the module or opens a client, so a bad path ends the command early.
void checkRecordingTargets(const LiveOptions& options) {
    for (const std::string* path : {&options.recordPath, &options.recordInputPath})
        if (!path->empty()) majorFormatForPath(*path);
}

int runLive(const Arguments& arguments, const instance::ParamValues& settings,
            const instance::Instance& module) {
    const LiveOptions& options = arguments.live;
    // JACK's threads and the writer start with the ending signals blocked;
    // only this thread, which polls for them, takes them, and the terminal's
    // stop and continue, which the console handles.
    auto signalsBlocked =
        std::make_unique<EndingSignalsBlocked>(std::initializer_list<int>{SIGTSTP, SIGCONT});

    // Opened first because the server sets the sample rate, which the module, the duration and the
    // recorder all depend on.
    JackClient client(options.clientName, options.serverName);
    const unsigned rate = client.sampleRate();
    startModule(module, rate, settings, arguments.quiet);
    // 0 stands for no limit, so a positive duration must not round down to it: 0.00001 s at 48000
    // Hz is 0.48 frames and becomes 1, while 2.5 s gives 120000.
    const long long durationFrames =
        options.durationSeconds > 0.0 ? std::max(1LL, std::llround(options.durationSeconds * rate))
                                      : 0;
    const size_t ringFrames =
        std::max(kMinRingFrames, static_cast<size_t>(std::ceil(kRingSeconds * rate)));
    // Built before the engine, which is handed its two rings.
    Recorder recorder(options.recordPath, options.recordInputPath, rate, durationFrames, ringFrames,
                      arguments.quiet);
    LiveEngine engine(module, durationFrames, recorder.outputRing(), recorder.inputRing());
    engine.setMaxPeriod(client.bufferSize());
    LiveSession session(client, engine, module, recorder.recording());
    client.setCallbacks(liveCallbacks(session));
    // The recorder starts before the client is activated, so it is ready when the first period
    // arrives. The callbacks are set by then, as JACK wants them before activation.
    recorder.start();
    client.activate();
    // However the run ends, the callbacks stop before the engine, the
    // recorder and the module they use go.
    const StopAtEnd stopAtEnd{client, module};
    // A thread inherits the signal mask of the one that starts it, so the block may be lifted only
    // after the client is open and active and the recorder has started.
    signalsBlocked.reset();

    // JACK connects ports only of an active client, so this cannot move above activate().
    connectAll(client, options, arguments.quiet);
    if (!arguments.quiet) {
        const std::string pipeWire = pipeWireVersion();
        std::printf("murmelix live: running as \"%s\" at %u Hz, %u frames a period%s\n",
                    client.name().c_str(), session.sampleRate.load(), session.period.load(),
                    pipeWire.empty() ? "" : (" on PipeWire " + pipeWire).c_str());
        // Standard output may be fully buffered when it is not a terminal; flushing shows the line
        // now, and ahead of anything the console draws.
        std::fflush(stdout);
    }
    Console console(arguments.quiet);
    Controller controller(arguments, module, engine, session, console);
    // Without a duration the end of input ends the run, as nothing else might.
    const Ending ending =
        controlUntilEnd(session, recorder, console, controller, durationFrames == 0);
    return endRun(arguments, ending, session, recorder, console, controller, rate);
}

int runLiveCommand(const Arguments& arguments) {
    const instance::ParamValues settings = resolveSettings(arguments);
    checkRecordingTargets(arguments.live);
    // The loaded module is a temporary that lives until this return statement is complete, so it
    // outlasts the client and engine inside runLive().
    return runLive(arguments, settings, loadModule(arguments));
}

}  // namespace host::live
