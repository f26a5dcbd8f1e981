// A batch's files: where each input goes under -o DIR, checked before anything starts.
#include "host/batch/batch_plan.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <map>

#include "host/shared/file_run.h"
#include "host/shared/host_error.h"
#include "host/shared/output_format.h"

namespace host {

namespace {

// Trailing slashes go first, so "takes/a.wav/" gives "a.wav", not an empty name.
std::string baseNameOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Only the last extension is replaced: with "flac", "a.b.wav" becomes "a.b.flac", "talk" becomes
// "talk.flac" and ".wav" becomes ".wav.flac".
std::string withExtension(const std::string& name, const std::string& extension) {
    if (extension.empty()) return name;
    const size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return stem + "." + extension;
}

void makeOutputFolder(const std::string& folder) {
    struct stat status;
    if (stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) throw usageError(folder + ": is not a folder (-o DIR)");
        return;
    }
    // Makes one level only; a missing parent is a failure. EEXIST is accepted because another
    // process may make the folder after the stat above.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        throw failure(folder + ": cannot make the folder: " + std::strerror(errno));
}

}  // namespace

std::vector<BatchFile> planBatch(const Arguments& arguments) {
    const std::string& folder = arguments.outputFolder;
    // "out" and "out/" give the same paths, so clashes are found either way.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    std::vector<BatchFile> files;
    std::map<std::string, std::vector<std::string>> inputsByOutput;
    for (const std::string& input : arguments.inputPaths) {
        BatchFile file;
        file.inputPath = input;
        file.outputPath = prefix + withExtension(baseNameOf(input), arguments.outputExtension);
        // The same input given twice clashes too, as do a.wav and a.flac under --format ogg.
        inputsByOutput[file.outputPath].push_back(input);
        files.push_back(file);
    }
    for (const auto& [output, inputs] : inputsByOutput) {
        if (inputs.size() < 2) continue;
        std::string named = inputs[0];
        // Three inputs read "a, b and c".
        for (size_t i = 1; i < inputs.size(); ++i)
            named += (i + 1 == inputs.size() ? " and " : ", ") + inputs[i];
        throw usageError(output + ": would be the output of " + named +
                         "; nothing was processed (rename the inputs or run them as separate "
                         "batches)");
    }
    // Called only for its error on an unusable format, and before the folder is made, so that a
    // refused batch leaves no new folder.
    for (const BatchFile& file : files) majorFormatForPath(file.outputPath);
    makeOutputFolder(folder);
    for (BatchFile& file : files) {
        checkOutputTarget(file.inputPath, file.outputPath);
        struct stat status;
        // Existence alone counts, not content. Skipped files stay in the list, so processBatch can
        // match outcomes to files by index.
        file.skipped = arguments.skipExisting && stat(file.outputPath.c_str(), &status) == 0;
    }
    return files;
}

}  // namespace host
