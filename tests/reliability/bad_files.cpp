// Broken WAV, AIFF and FLAC files: raw bytes for lying headers, libsndfile for valid bases to
// damage.
#include "tests/reliability/bad_files.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>

namespace murmelix_test {

namespace {

using Bytes = std::vector<uint8_t>;

// Writes a directory of damaged, odd and valid audio files and returns a list that pairs each with
// the outcome a reader may give. wavBytes lays out a WAV file byte by byte from fields that may
// contradict each other, while writeSndfile has libsndfile produce a well-formed file. The AIFF
// and FLAC controls are then read back, damaged in memory and stored under new names. Random bytes
// come from fixed seeds, so they are the same on every run.
void putLE(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Takes exactly four characters and writes no terminator, which is why "fmt " carries its trailing
// space.
void putTag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// Overwrites n bytes in place and leaves the length alone. at() throws if the field would run past
// the end, so a wrong offset cannot pass unnoticed.
void patchLE(Bytes& b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// The AIFF counterpart, most significant byte first: 40000 in two bytes becomes 9C 40.
void patchBE(Bytes& b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

// The fields of a canonical WAV file, each of which a case may falsify.
struct WavLayout {
    uint16_t formatTag = 1;  // 1 integer PCM, 3 IEEE float
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 16;
    // With the defaults a frame takes 4 bytes, so this is 1000 frames.
    uint32_t dataBytes = 4000;   // actually written
    // Wider than the 32-bit field it fills, so that -1 stays distinct from a claimed size of
    // 0xFFFFFFFF.
    int64_t dataSizeField = -1;  // -1: the true size
    // Changes only the declared size; the body written is 16 bytes regardless.
    int64_t fmtSizeField = -1;   // -1: 16
    bool withData = true;
};

// Offsets in the result, which the cuts in writeBadFiles rely on: fmt tag at 12, its size at 16,
// its body at 20, data tag at 36, its size at 40, samples from 44. The default layout gives 4044
// bytes.
Bytes wavBytes(const WavLayout& w) {
    std::mt19937 rng(42);
    Bytes b;
    putTag(b, "RIFF");
    putLE(b, 0, 4);  // patched below
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    putLE(b, w.fmtSizeField < 0 ? 16u : static_cast<uint32_t>(w.fmtSizeField), 4);
    // Bits are rounded up to whole bytes, so 13 bits in stereo gives 4. The cast keeps the low 16
    // bits: 65535 channels of 2 bytes make 131070, stored as 65534.
    const uint16_t blockAlign = static_cast<uint16_t>(w.channels * ((w.bitsPerSample + 7) / 8));
    putLE(b, w.formatTag, 2);
    putLE(b, w.channels, 2);
    putLE(b, w.sampleRate, 4);
    // Unsigned arithmetic, so the largest sample rate wraps here instead of overflowing:
    // 0xFFFFFFFF times 4 is stored as 0xFFFFFFFC.
    putLE(b, static_cast<uint32_t>(w.sampleRate) * blockAlign, 4);
    putLE(b, blockAlign, 2);
    putLE(b, w.bitsPerSample, 2);
    if (w.withData) {
        putTag(b, "data");
        putLE(b, w.dataSizeField < 0 ? w.dataBytes : static_cast<uint32_t>(w.dataSizeField), 4);
        // Quiet noise: any sample format reads it as something modest or as
        // whatever the damaged header makes of it.
        for (uint32_t i = 0; i < w.dataBytes; ++i) b.push_back(static_cast<uint8_t>(rng() & 0x0F));
    }
    // The RIFF size leaves out the tag and the field itself, so 4044 bytes give 4036. It follows
    // the bytes present, even when the data size field lies.
    patchLE(b, 4, static_cast<uint32_t>(b.size() - 8), 4);
    return b;
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one test covers both opening
    // and writing.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A path that cannot be opened gives an empty vector, not an exception.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A valid file written by libsndfile: `frames` frames of a 440 Hz tone, with
// `fill` applied to the interleaved samples afterwards.
template <typename Fill>
void writeSndfile(const std::string& path, int format, int channels, int rate, int frames,
                  Fill fill) {
    SF_INFO info = {};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // There is no handle to ask after a failed open, so the null argument fetches the library's
    // own last error.
    if (!f)
        throw std::runtime_error("libsndfile cannot write " + path + ": " + sf_strerror(nullptr));
    // Widened before multiplying, so the product is not computed in int.
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            samples[static_cast<size_t>(i) * channels + c] =
                0.5f *
                std::sin(6.2831853f * 440.0f * static_cast<float>(i) / static_cast<float>(rate));
        }
    }
    // Runs after the tone is in place, so a fill may replace every sample or just a few. It must
    // not shrink the vector, because the write below reads frames * channels floats.
    fill(samples);
    sf_writef_float(f, samples.data(), frames);
    // Closing finishes the file on disk; callers read the same path back straight afterwards.
    sf_close(f);
}

void noFill(std::vector<float>&) {}

// Returns the offset of the tag itself, so the chunk's size is at +4 and its body at +8. This is a
// plain byte search that does not walk chunks: the first match wins. Writing the bound as i + 4
// avoids an unsigned wrap when the input is shorter than a tag.
size_t findTag(const Bytes& b, const char* tag) {
    for (size_t i = 0; i + 4 <= b.size(); ++i) {
        if (std::memcmp(&b[i], tag, 4) == 0) return i;
    }
    throw std::runtime_error(std::string("no chunk ") + tag);
}

}  // namespace

const char* expectName(Expect expect) {
    switch (expect) {
    case Expect::kError: return "error";
    case Expect::kResult: return "result";
    case Expect::kNonFinite: return "result with non-finite warning";
    default: return "error or result";
    }
}

// The directory must already exist, since nothing here creates it; files of the same names are
// replaced. Entries are returned in the order their files were written.
std::vector<BadFile> writeBadFiles(const std::string& dir) {
    std::vector<BadFile> cases;
    auto path = [&](const std::string& name) { return dir + "/" + name; };
    auto addWav = [&](const std::string& name, const std::string& what, Expect expect,
                      WavLayout w) {
        writeBytes(path(name), wavBytes(w));
        cases.push_back({name, what, expect});
    };
    auto addBytes = [&](const std::string& name, const std::string& what, Expect expect,
                        const Bytes& b) {
        writeBytes(path(name), b);
        cases.push_back({name, what, expect});
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Controls: the raw writer's own valid file, and a mono one.
    addWav("control-stereo16.wav", "valid 16-bit stereo", Expect::kResult, WavLayout{});
    {
        WavLayout w;
        w.channels = 1;
        addWav("control-mono16.wav", "valid 16-bit mono", Expect::kResult, w);
    }

    // Truncated headers.
    const Bytes full = wavBytes(WavLayout{});
    // The prefixes follow the layout of wavBytes: 26 bytes end 6 into the fmt body, halfway
    // through the sample rate, and 40 bytes end after the data tag with its size missing.
    addBytes("empty.wav", "zero-length file", Expect::kError, Bytes{});
    addBytes("riff-only.wav", "cut after the RIFF tag", Expect::kError,
             Bytes(full.begin(), full.begin() + 4));
    addBytes("riff-header.wav", "cut after RIFF size and WAVE", Expect::kError,
             Bytes(full.begin(), full.begin() + 12));
    addBytes("fmt-cut.wav", "cut in the middle of the fmt chunk", Expect::kError,
             Bytes(full.begin(), full.begin() + 26));
    addBytes("data-header-cut.wav", "cut inside the data chunk header", Expect::kError,
             Bytes(full.begin(), full.begin() + 40));
    // Both the data size and the RIFF size still describe the full 4000 bytes.
    addBytes("data-cut.wav", "data cut to half its declared size", Expect::kErrorOrResult,
             Bytes(full.begin(), full.begin() + 44 + 2000));

    // Lying chunk sizes.
    {
        WavLayout w;
        w.dataSizeField = 1000000;
        addWav("data-size-beyond-file.wav", "data chunk claims 1 MB, 4000 bytes present",
               Expect::kErrorOrResult, w);
        w.dataSizeField = 0xFFFFFFFFu;
        addWav("data-size-max.wav", "data chunk claims 4 GiB", Expect::kErrorOrResult, w);
        // One byte more than 1000 frames of 4 bytes, and also one more than the file holds.
        w.dataSizeField = 4001;
        addWav("data-size-odd.wav", "data size not a whole number of frames",
               Expect::kErrorOrResult, w);
        // A reader that believes this meets 4000 bytes of noise where it would look for another
        // chunk.
        w.dataSizeField = 0;
        addWav("data-size-zero.wav", "data chunk declared empty before its samples",
               Expect::kErrorOrResult, w);
    }
    {
        WavLayout w;
        // Taken at its word, this puts the next chunk at offset 28, in the middle of the real fmt
        // body.
        w.fmtSizeField = 8;
        addWav("fmt-size-small.wav", "fmt chunk size 8", Expect::kErrorOrResult, w);
        w.fmtSizeField = 0x7FFFFFF0;
        addWav("fmt-size-huge.wav", "fmt chunk size 2 GiB", Expect::kErrorOrResult, w);
        // RIFF pads odd chunks to an even length, so a reader that follows the rule skips 18 bytes
        // and lands at 38, inside the data tag.
        w.fmtSizeField = 17;
        addWav("fmt-size-odd.wav", "fmt chunk size 17", Expect::kErrorOrResult, w);
    }
    {
        WavLayout w;
        w.withData = false;
        addWav("no-data-chunk.wav", "fmt but no data chunk", Expect::kErrorOrResult, w);
    }
    {
        Bytes b = full;
        // Patched after the fact, because wavBytes always stores the true RIFF size.
        patchLE(b, 4, 0xFFFFFFFFu, 4);
        addBytes("riff-size-max.wav", "RIFF size 4 GiB", Expect::kErrorOrResult, b);
    }

    // Impossible formats.
    {
        WavLayout w;
        w.channels = 0;
        addWav("channels-0.wav", "zero channels", Expect::kError, w);
        w.channels = 65535;
        addWav("channels-65535.wav", "65535 channels", Expect::kError, w);
        w.channels = 1024;
        // A frame is now 2048 bytes, so this holds 8 whole frames and leaves the channel count as
        // the only oddity.
        w.dataBytes = 2048 * 8;
        addWav("channels-1024.wav", "1024 channels", Expect::kError, w);
    }
    // libsndfile writes this one, so the header is consistent and a refusal can only be about the
    // channel count.
    writeSndfile(path("channels-3.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 44100, 1000, noFill);
    cases.push_back({"channels-3.wav", "valid file with three channels", Expect::kError});
    {
        WavLayout w;
        w.sampleRate = 0;
        addWav("rate-0.wav", "sample rate 0", Expect::kErrorOrResult, w);
        w.sampleRate = 0xFFFFFFFFu;
        addWav("rate-max.wav", "sample rate 4294967295", Expect::kErrorOrResult, w);
        w.sampleRate = 1;
        addWav("rate-1.wav", "sample rate 1 Hz", Expect::kErrorOrResult, w);
    }
    {
        WavLayout w;
        w.bitsPerSample = 0;
        addWav("bits-0.wav", "0 bits per sample", Expect::kError, w);
        w.bitsPerSample = 13;
        addWav("bits-13.wav", "13 bits per sample", Expect::kErrorOrResult, w);
        w.bitsPerSample = 64;
        addWav("bits-64-pcm.wav", "64-bit integer PCM", Expect::kErrorOrResult, w);
        // Back to 16 bits, so the next case is wrong in its format tag alone.
        w.bitsPerSample = 16;
        w.formatTag = 0x1234;
        addWav("format-tag-unknown.wav", "unknown format tag 0x1234", Expect::kError, w);
        w.formatTag = 3;
        addWav("float-with-16-bits.wav", "IEEE float declared with 16 bits", Expect::kErrorOrResult,
               w);
    }

    // Non-finite float data: processed, and the output's non-finite samples counted.
    writeSndfile(path("nan-filled.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 4410,
                 [&](std::vector<float>& s) { std::fill(s.begin(), s.end(), nan); });
    cases.push_back({"nan-filled.wav", "float WAV, every sample NaN", Expect::kNonFinite});
    writeSndfile(path("inf-filled.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 4410,
                 [&](std::vector<float>& s) {
                     for (size_t i = 0; i < s.size(); ++i) s[i] = (i % 2) ? -inf : inf;
                 });
    cases.push_back({"inf-filled.wav", "float WAV, +inf left and -inf right", Expect::kNonFinite});
    writeSndfile(path("nan-sprinkled-mono.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 48000,
                 [&](std::vector<float>& s) {
                     // At 48000 Hz a step of 4801 is just over 0.1 s, which puts ten NaNs in the
                     // one-second file, the first at sample 0.
                     for (size_t i = 0; i < s.size(); i += 4801) s[i] = nan;
                 });
    cases.push_back(
        {"nan-sprinkled-mono.wav", "float mono tone with a NaN every 0.1 s", Expect::kNonFinite});
    // A full second, so that grains reach back into what was captured.
    writeSndfile(path("huge-finite.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 44100,
                 [&](std::vector<float>& s) { std::fill(s.begin(), s.end(), 3.0e38f); });
    // Each sample is finite, but 3e38 + 3e38 is 6e38, above the float maximum of about 3.4e38, so
    // the sum becomes infinite.
    cases.push_back(
        {"huge-finite.wav", "float WAV at 3e38: the mono sum overflows", Expect::kNonFinite});

    // Garbage.
    {
        std::mt19937 rng(99);
        Bytes garbage(8192);
        for (uint8_t& x : garbage) x = static_cast<uint8_t>(rng());
        addBytes("garbage.wav", "8 KiB of random bytes", Expect::kError, garbage);
        // The first 12 bytes become a truthful RIFF header, with size 8192 - 8 = 8184, so a reader
        // gets past it and meets random chunk names from offset 12.
        Bytes riffGarbage = garbage;
        std::memcpy(&riffGarbage[0], "RIFF", 4);
        patchLE(riffGarbage, 4, static_cast<uint32_t>(riffGarbage.size() - 8), 4);
        std::memcpy(&riffGarbage[8], "WAVE", 4);
        addBytes("riff-garbage.wav", "RIFF/WAVE tags, random chunks", Expect::kError, riffGarbage);
    }

    // AIFF: a valid libsndfile file, then damaged in place.
    writeSndfile(path("control.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 4410, noFill);
    cases.push_back({"control.aiff", "valid 16-bit AIFF", Expect::kResult});
    const Bytes aiff = readBytes(path("control.aiff"));
    // Within COMM, counted from its tag, the channel count is at +8, the frame count at +10 and
    // the sample rate at +16.
    const size_t comm = findTag(aiff, "COMM");
    const size_t ssnd = findTag(aiff, "SSND");
    // Keeps 4 bytes of the COMM body: the channel count and half of the frame count.
    addBytes("aiff-cut-comm.aiff", "AIFF cut inside COMM", Expect::kError,
             Bytes(aiff.begin(), aiff.begin() + static_cast<long>(comm) + 12));
    {
        Bytes b = aiff;
        patchBE(b, comm + 8, 0, 2);
        addBytes("aiff-channels-0.aiff", "AIFF with zero channels", Expect::kError, b);
        // Overwrites the zero from the case before, so this copy differs from the control in its
        // channel count only.
        patchBE(b, comm + 8, 40000, 2);
        addBytes("aiff-channels-40000.aiff", "AIFF with 40000 channels", Expect::kError, b);
    }
    {
        Bytes b = aiff;
        for (int i = 0; i < 10; ++i) b.at(comm + 16 + i) = 0;  // 80-bit extended zero
        addBytes("aiff-rate-0.aiff", "AIFF with sample rate 0", Expect::kErrorOrResult, b);
    }
    {
        Bytes b = aiff;
        // The chunk size follows the SSND tag directly; the sample data itself is left whole.
        patchBE(b, ssnd + 4, 0x7FFFFFF0u, 4);
        addBytes("aiff-ssnd-beyond-file.aiff", "SSND claims 2 GiB", Expect::kErrorOrResult, b);
        Bytes c = aiff;
        patchBE(c, comm + 10, 0xFFFFFFFFu, 4);
        addBytes("aiff-frames-max.aiff", "COMM claims 4294967295 frames", Expect::kErrorOrResult,
                 c);
    }

    // FLAC: a valid file, cut and corrupted.
    writeSndfile(path("control.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 44100, noFill);
    cases.push_back({"control.flac", "valid 16-bit FLAC", Expect::kResult});
    const Bytes flac = readBytes(path("control.flac"));
    // A FLAC file opens with a 4-byte marker and a 4-byte block header, so STREAMINFO's 34 bytes
    // start at 8 and this cut keeps 12 of them.
    addBytes("flac-cut-streaminfo.flac", "FLAC cut inside STREAMINFO", Expect::kError,
             Bytes(flac.begin(), flac.begin() + 20));
    addBytes("flac-cut-half.flac", "FLAC cut in half", Expect::kErrorOrResult,
             Bytes(flac.begin(), flac.begin() + static_cast<long>(flac.size() / 2)));
    {
        Bytes b = flac;
        // XOR with a nonzero value changes every byte it touches, which overwriting with a
        // constant would not ensure. The second bound matters only for a very small file.
        for (size_t i = b.size() / 3; i < b.size() / 3 + 256 && i < b.size(); ++i) b[i] ^= 0x5A;
        addBytes("flac-corrupt-frames.flac", "FLAC with 256 scrambled bytes in its frames",
                 Expect::kErrorOrResult, b);
    }
    {
        Bytes b = flac;
        // Bytes 8 to 41 are exactly the STREAMINFO body; the marker and block header stay intact,
        // so the file is still recognisable as FLAC.
        for (size_t i = 8; i < 42 && i < b.size(); ++i) b[i] = 0xFF;
        addBytes("flac-bad-streaminfo.flac", "FLAC STREAMINFO all ones", Expect::kError, b);
    }
    return cases;
}

}  // namespace murmelix_test
