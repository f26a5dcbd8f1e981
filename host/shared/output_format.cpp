// The libsndfile format of the output file: container from OUT's extension, samples from IN.
#include "host/shared/output_format.h"

#include <sndfile.h>
#include <strings.h>
#include <cstdio>
#include <mutex>

#include "host/shared/host_error.h"
#include "host/shared/sndfile_lock.h"

namespace host {

namespace {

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

// Containers whose header sizes are 32-bit, and so describe at most
// 4 GiB - 1 bytes of file; libsndfile would write wrapped sizes past it.
// (AU writes "unknown length" instead, CAF, W64 and RF64 have 64-bit sizes.)
constexpr int kContainersOf32BitSizes[] = {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_AIFF,
                                           SF_FORMAT_SVX};
constexpr long long k32BitSizeLimitBytes = 0xFFFFFFFFLL;

// A sink that takes every write, for trying whether libsndfile can open a format.
struct NullDevice {
    sf_count_t position = 0;
    sf_count_t length = 0;
};

SF_VIRTUAL_IO nullDeviceCallbacks() {
    SF_VIRTUAL_IO callbacks{};
    callbacks.get_filelen = [](void* user) { return static_cast<NullDevice*>(user)->length; };
    callbacks.seek = [](sf_count_t offset, int whence, void* user) {
        NullDevice& device = *static_cast<NullDevice*>(user);
        const sf_count_t base = whence == SEEK_CUR   ? device.position
                                : whence == SEEK_END ? device.length
                                                     : 0;
        device.position = base + offset;
        return device.position;
    };
    callbacks.read = [](void*, sf_count_t, void*) { return sf_count_t{0}; };
    callbacks.write = [](const void*, sf_count_t bytes, void* user) {
        NullDevice& device = *static_cast<NullDevice*>(user);
        device.position += bytes;
        if (device.position > device.length) device.length = device.position;
        return bytes;
    };
    callbacks.tell = [](void* user) { return static_cast<NullDevice*>(user)->position; };
    return callbacks;
}

// Opens a two-channel file of this format at this rate on a null device and
// returns what `use` says of it; false when libsndfile will not open it.
template <typename Use>
bool onNullDevice(int format, int sampleRateHz, Use use) {
    SF_INFO info{};
    info.samplerate = sampleRateHz;
    info.channels = 2;
    info.format = format;
    if (sf_format_check(&info) == 0) return false;
    NullDevice device;
    SF_VIRTUAL_IO callbacks = nullDeviceCallbacks();
    SNDFILE* file = nullptr;
    {
        const std::lock_guard<std::mutex> opening(sndfileOpenLock());
        file = sf_open_virtual(&callbacks, SFM_WRITE, &info, &device);
    }
    if (file == nullptr) return false;
    const bool used = use(file);
    sf_close(file);
    return used;
}

// sf_format_check accepts some pairs that sf_open then refuses (MPEG Layer
// III in WAV), so a format counts as writable only when it opens.
bool isWritable(int format) {
    return onNullDevice(format, 44100, [](SNDFILE*) { return true; });
}

// Whether a file of this format takes samples at this rate: an encoder
// (Vorbis) may open at a rate it then refuses at the first write.
bool encodesAt(int format, int sampleRateHz) {
    return onNullDevice(format, sampleRateHz, [](SNDFILE* file) {
        constexpr sf_count_t kFrames = 1024;
        const float silence[2 * kFrames] = {};
        return sf_writef_float(file, silence, kFrames) == kFrames;
    });
}

// Room for any header libsndfile writes in front of the samples.
constexpr long long kHeaderAllowanceBytes = 4096;

// The size of a file of `frames` (0: unknown), or 0 when it cannot be told.
long long expectedFileBytes(int format, long long frames) {
    const int frameBytes = bytesPerFrame(format, 2);
    if (frames == 0 || frameBytes == 0) return 0;
    return frames * frameBytes + kHeaderAllowanceBytes;
}

// A .wav that surely fits is plain WAV, byte for byte what it always was.
// Longer or of unknown length, it is RF64 where RF64 holds the samples (PCM,
// float, A/u-law): libsndfile rewrites it at close as a WAV (extensible, with
// a JUNK chunk where RF64 has its ds64) while it stays under 4 GiB.
OutputFormat wavOutput(int subtype, long long expectedFrames) {
    OutputFormat output;
    const long long bytes = expectedFileBytes(SF_FORMAT_WAV | subtype, expectedFrames);
    const bool fits = bytes > 0 && bytes <= k32BitSizeLimitBytes;
    if (!fits && isWritable(SF_FORMAT_RF64 | subtype)) {
        output.format = SF_FORMAT_RF64 | subtype;
        output.downgradeToWav = true;
    } else {
        output.format = SF_FORMAT_WAV | subtype;
        output.byteLimit = k32BitSizeLimitBytes;
    }
    return output;
}

OutputFormat outputOf(int major, int subtype, long long expectedFrames) {
    if (major == SF_FORMAT_WAV) return wavOutput(subtype, expectedFrames);
    OutputFormat output;
    output.format = major | subtype;
    for (int limited : kContainersOf32BitSizes)
        if (major == limited) output.byteLimit = k32BitSizeLimitBytes;
    return output;
}

bool holds(int major, int subtype) {
    if (major == SF_FORMAT_WAV && isWritable(SF_FORMAT_RF64 | subtype)) return true;
    return isWritable(major | subtype);
}

std::string formatGigabytes(long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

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
    for (const ExtensionAlias& alias : kExtensionAliases)
        if (strcasecmp(extension.c_str(), alias.extension) == 0) return alias.format;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int index = 0; index < count; ++index) {
        SF_FORMAT_INFO info{};
        info.format = index;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        if (info.extension == nullptr || strcasecmp(extension.c_str(), info.extension) != 0)
            continue;
        // Both write, but what they write cannot be opened again to be checked.
        if (info.format == SF_FORMAT_RAW)
            throw usageError(outputPath + ": raw files carry no header, so the output could not "
                                          "be read back and checked (use .wav, .w64 or .au)");
        if (info.format == SF_FORMAT_SD2)
            throw usageError(outputPath + ": Sound Designer II keeps its header in a resource "
                                          "fork, which files here do not have (use .aiff or .wav)");
        return info.format;
    }
    throw usageError(outputPath + ": unknown output format \"." + extension +
                     "\" (use .wav, .flac, .ogg, .aiff, ...)");
}

OutputFormat chooseOutputFormat(const std::string& outputPath, int major, int inputFormat,
                                bool floatOutput, long long expectedFrames, std::string& note) {
    note.clear();
    // An alias may name the sample format too (Opus in Ogg); it is the only choice then.
    if ((major & SF_FORMAT_SUBMASK) != 0) {
        if (floatOutput) throw usageError(outputPath + ": this format cannot hold float samples");
        return outputOf(major & SF_FORMAT_TYPEMASK, major & SF_FORMAT_SUBMASK, expectedFrames);
    }
    const std::string container = formatName(major, SFC_GET_FORMAT_INFO);
    if (floatOutput) {
        if (!holds(major, SF_FORMAT_FLOAT))
            throw usageError(outputPath + ": " + container + " files cannot hold float samples");
        return outputOf(major, SF_FORMAT_FLOAT, expectedFrames);
    }
    const int inputSubtype = inputFormat & SF_FORMAT_SUBMASK;
    if (holds(major, inputSubtype)) return outputOf(major, inputSubtype, expectedFrames);
    for (int subtype : kFallbackSubtypes) {
        if (holds(major, subtype)) {
            note = outputPath + ": " + container + " cannot hold the input's " +
                   formatName(inputSubtype, SFC_GET_FORMAT_INFO) + " samples; writing " +
                   formatName(subtype, SFC_GET_FORMAT_INFO);
            return outputOf(major, subtype, expectedFrames);
        }
    }
    throw usageError(outputPath + ": libsndfile cannot write " + container + " files");
}

bool isFloatFormat(int format) {
    int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

int bytesPerFrame(int format, int channels) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return channels;
    case SF_FORMAT_PCM_16: return 2 * channels;
    case SF_FORMAT_PCM_24: return 3 * channels;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4 * channels;
    case SF_FORMAT_DOUBLE: return 8 * channels;
    default: return 0;
    }
}

void checkWritableAt(const std::string& outputPath, const OutputFormat& format,
                     int sampleRateHz) {
    if (encodesAt(format.format, sampleRateHz)) return;
    throw usageError(outputPath + ": libsndfile cannot write " +
                     formatName(format.format & SF_FORMAT_SUBMASK, SFC_GET_FORMAT_INFO) + " in " +
                     formatName(format.format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_INFO) +
                     " at the input's rate of " + std::to_string(sampleRateHz) + " Hz");
}

void checkOutputFits(const std::string& outputPath, const OutputFormat& format,
                     long long expectedFrames) {
    const long long bytes = expectedFileBytes(format.format, expectedFrames);
    if (format.byteLimit > 0 && bytes > format.byteLimit)
        throw failure(tooLargeForContainer(outputPath, format, bytes));
}

std::string tooLargeForContainer(const std::string& outputPath, const OutputFormat& format,
                                 long long neededBytes) {
    const std::string container =
        formatName(format.format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_INFO);
    const std::string limit = formatGigabytes(format.byteLimit);
    const std::string what =
        neededBytes > 0
            ? "the output needs " + formatGigabytes(neededBytes) + ", more than the " + limit +
                  " that " + container + " files can hold"
            : "the output reached the " + limit + " that " + container + " files can hold";
    return outputPath + ": " + what + "; write .w64, .rf64 or .caf for longer output";
}

}  // namespace host
