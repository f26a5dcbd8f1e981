// murmelix.process_file: the command-line host's run of one file, from Python.
#include "python/extension/file_processing.h"

#include <pybind11/stl.h>

#include <vector>

#include "host/shared/arguments.h"
#include "host/shared/file_run.h"
#include "host/shared/host_error.h"
#include "python/extension/errors.h"
#include "python/extension/instance_pool.h"

namespace py = pybind11;

namespace murmelix::python {

namespace {

// Keeps what the run says for the caller; draws nothing.
class CollectingListener : public host::FileRunListener {
public:
    // Notes and warnings share one list in the order they arrive, so the caller cannot tell the
    // two kinds apart.
    void note(const std::string& message) override { messages.push_back(message); }
    void warning(const std::string& message) override { messages.push_back(message); }
    void started(long long, int) override {}
    void progressed(long long) override {}
    void stopped() override {}

    std::vector<std::string> messages;
};

}  // namespace

py::tuple processFile(const std::string& modulePath, const std::string& inputPath,
                      const std::string& outputPath, const std::string& presetPath,
                      const Keywords& keywords, int blockFrames, std::optional<std::uint32_t> seed,
                      double tailSeconds, bool floatOutput) {
    host::Arguments arguments;
    arguments.command = host::Command::kProcess;
    arguments.blockFrames = blockFrames;
    arguments.tailSeconds = tailSeconds;
    arguments.floatOutput = floatOutput;
    arguments.seed = seed;
    // Resolved first, so that a bad preset or keyword throws before a module copy is taken from
    // the pool.
    const instance::ParamValues values = resolveSettings(presetPath, keywords);
    CollectingListener listener;
    host::FileRunResult result;
    {
        // No Python object may be touched until this block ends. Because this is declared before
        // the pooled instance, the lock is taken back only after the copy has returned to its
        // pool, also when an exception leaves the block.
        const py::gil_scoped_release released;
        host::checkOutputTarget(inputPath, outputPath);
        const PooledInstance module(modulePath);
        try {
            result = host::runFile(inputPath, outputPath, arguments, values, std::nullopt, *module,
                                   listener, host::WrittenNote::kUnlisted);
        } catch (const host::HostError& error) {
            // The file system is asked only after the run has failed, with the host's message
            // kept. For an input that exists, the bare throw passes on the same HostError, whose
            // exit status the translator needs to choose the Python type.
            if (isMissing(inputPath)) throw MissingFile(error.what());
            throw;
        }
    }
    const host::RunFigures& figures = result.figures;
    // Built outside the block, since making Python objects needs the interpreter lock.
    return py::make_tuple(figures.framesWritten, figures.sampleRateHz, figures.peak,
                          figures.nonFiniteSamples, listener.messages);
}

}  // namespace murmelix::python
