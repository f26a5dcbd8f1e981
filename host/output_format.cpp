// The libsndfile format of the output file: container from OUT's extension, samples from IN.
#include "host/output_format.h"

#include <sndfile.h>
#include <strings.h>

#include "host/host_error.h"

namespace host {

namespace {

// `format` is usually a container alone; where it carries a sample format as well, as for "opus",
// chooseOutputFormat takes it whole.
struct ExtensionAlias {
    const char* extension;
    int format;
};

// Common spellings that libsndfile's own format list does not carry.
constexpr ExtensionAlias kExtensionAliases[] = {
    {"wav", SF_FORMAT_WAV},   {"wave", SF_FORMAT_WAV},
    {"aif", SF_FORMAT_AIFF},  {"aiff", SF_FORMAT_AIFF},
    {"aifc", SF_FORMAT_AIFF}, {"ogg", SF_FORMAT_OGG},
    {"oga", SF_FORMAT_OGG},   {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    {"snd", SF_FORMAT_AU},
};

// Tried in this order when the container cannot hold the input's sample format.
constexpr int kFallbackSubtypes[] = {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_VORBIS,
                                     SF_FORMAT_FLOAT};

// Asks libsndfile whether container and sample format go together. The check also rejects a
// missing rate or channel count, so ordinary values fill those fields.
bool isWritable(int format) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    return sf_format_check(&info) != 0;
}

// Works for a container or a sample format alone, as SFC_GET_FORMAT_INFO accepts either. The text
// is for messages only, so an unknown format gets a general phrase instead of an error.
std::string formatName(int format, int command) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, command, &info, sizeof info) != 0 || info.name == nullptr)
        return "this format";
    return info.name;
}

std::string extensionOf(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "takes.d/one" has no extension, nor has
    // "one."; "a/one.tar.flac" gives "flac".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot + 1 == path.size())
        return "";
    return path.substr(dot + 1);
}

}  // namespace

int majorFormatForPath(const std::string& outputPath) {
    const std::string extension = extensionOf(outputPath);
    if (extension.empty())
        throw usageError(outputPath +
                         ": no file extension to tell the output format (use .wav, .flac, ...)");
    // Aliases go first, so "opus" gets its sample format here before libsndfile's list is
    // searched.
    for (const ExtensionAlias& alias : kExtensionAliases)
        if (strcasecmp(extension.c_str(), alias.extension) == 0) return alias.format;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int index = 0; index < count; ++index) {
        SF_FORMAT_INFO info{};
        // The field serves both ways: it carries the list index in, and libsndfile replaces it
        // with the format code that is returned below.
        info.format = index;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        if (info.extension != nullptr && strcasecmp(extension.c_str(), info.extension) == 0)
            return info.format;
    }
    throw usageError(outputPath + ": unknown output format \"." + extension +
                     "\" (use .wav, .flac, .ogg, .aiff, ...)");
}

int chooseOutputFormat(const std::string& outputPath, int major, int inputFormat, bool floatOutput,
                       std::string& note) {
    note.clear();
    // An alias may name the sample format too (Opus in Ogg); it is the only choice then.
    if ((major & SF_FORMAT_SUBMASK) != 0) {
        // Only an alias that fixes a sample format gets here, and the one such alias is Opus,
        // which is not a float sample format.
        if (floatOutput) throw usageError(outputPath + ": this format cannot hold float samples");
        return major;
    }
    const std::string container = formatName(major, SFC_GET_FORMAT_INFO);
    if (floatOutput) {
        if (!isWritable(major | SF_FORMAT_FLOAT))
            throw usageError(outputPath + ": " + container + " files cannot hold float samples");
        return major | SF_FORMAT_FLOAT;
    }
    // The mask drops the input's container and byte order, so a 16-bit WAV going to FLAC asks for
    // FLAC with PCM_16.
    const int inputSubtype = inputFormat & SF_FORMAT_SUBMASK;
    if (isWritable(major | inputSubtype)) return major | inputSubtype;
    // A float WAV going to .flac ends at PCM_24, the first entry FLAC accepts. Going to .ogg, both
    // PCM entries are refused and Vorbis is taken. The order therefore decides the quality, and
    // the note tells the user of the change.
    for (int subtype : kFallbackSubtypes) {
        if (isWritable(major | subtype)) {
            note = outputPath + ": " + container + " cannot hold the input's " +
                   formatName(inputSubtype, SFC_GET_FORMAT_INFO) + " samples; writing " +
                   formatName(subtype, SFC_GET_FORMAT_INFO);
            return major | subtype;
        }
    }
    // Reached only when the container accepts neither the input's sample format nor one of the
    // fallbacks.
    throw usageError(outputPath + ": libsndfile cannot write " + container + " files");
}

bool isFloatFormat(int format) {
    int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

}  // namespace host
