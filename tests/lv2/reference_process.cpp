// Stand-in for `murmelix process IN OUT -p NAME=VALUE... --float --quiet` while the CLI is
// elsewhere.
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "instance/param_names.h"
#include "lv2/murmelix_ports.h"
#include "tests/common/loaded_module.h"

namespace {

// The most frames read and processed at once; the buffer holds twice as many floats, as the
// samples are interleaved stereo.
constexpr int kBlockFrames = 4096;

// Returns the exit status, so main can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "reference_process: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[1], "process") != 0) {
        return fail(
            "usage: reference_process process IN OUT [-p NAME=VALUE]... [--float] [--quiet]");
    }
    std::unique_ptr<murmelix_test::LoadedModule> module;
    try {
        module = std::make_unique<murmelix_test::LoadedModule>(MURMELIX_MODULE_PATH);
    } catch (const std::exception& error) {
        return fail(error.what());
    }

    // Names and values as the command-line host takes them, a later one winning.
    murmelix::instance::ParamValues values;
    try {
        std::vector<murmelix::instance::ParamAssignment> assignments;
        // Options start after the program name, "process", IN and OUT.
        for (int i = 4; i < argc; ++i) {
            const std::string arg = argv[i];
            // Accepted without effect: the output is float in any case, and nothing is printed on
            // success.
            if (arg == "--float" || arg == "--quiet") continue;
            // A "-p" at the very end has no value to take, so it is refused here before `++i`
            // could step past the arguments.
            if (arg != "-p" || i + 1 == argc) return fail("unexpected argument " + arg);
            assignments.push_back(murmelix::instance::splitAssignment(argv[++i], "-p"));
        }
        values = murmelix::instance::resolveAssignments(assignments);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    // Parameters that were not named are left as the module has them. All values are set before
    // init, the same order as in the lilv test's runModule.
    for (int index = 0; index < murmelix::kParamCount; ++index)
        if (values[index]) module->setParam(index, *values[index]);

    SF_INFO inInfo{};
    SNDFILE* in = sf_open(argv[2], SFM_READ, &inInfo);
    if (!in) return fail(std::string(argv[2]) + ": " + sf_strerror(nullptr));
    if (inInfo.channels != 2) return fail("input is not stereo");
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = 2;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(argv[3], SFM_WRITE, &outInfo);
    if (!out) return fail(std::string(argv[3]) + ": " + sf_strerror(nullptr));

    module->init(static_cast<double>(inInfo.samplerate));
    std::vector<float> block(2 * kBlockFrames);
    sf_count_t frames;
    // Returns whole frames, and zero at the end: 10000 frames come as 4096, 4096 and 1808. Only
    // the frames read are processed and written, so the output is as long as the input.
    while ((frames = sf_readf_float(in, block.data(), kBlockFrames)) > 0) {
        module->process(block.data(), static_cast<int>(frames), 2);
        if (sf_writef_float(out, block.data(), frames) != frames) return fail("write failed");
    }
    sf_close(in);
    // Checked because closing can still write buffered data and the final header.
    if (sf_close(out) != 0) return fail("closing the output failed");
    return 0;
}
