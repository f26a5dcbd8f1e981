// Opening an audio file to read, with the checks every command that reads one makes.
#pragma once

#include <sndfile.h>
#include <sys/stat.h>

#include <memory>
#include <string>

namespace host {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

std::string libsndfileMessage(SNDFILE* file);

// IN "-" is standard input, as libsndfile reads it.
bool statInput(const std::string& path, struct stat& status);

// Only a file that can be read again from its start has a length its header
// can be checked against. Through a pipe, a writer that does not know the
// length yet writes a placeholder there, and libsndfile's figure for some
// containers read from a pipe is no length at all; such input is read to its end.
bool inputHasCheckableLength(const std::string& path);

// Opens a mono or stereo file; a failure naming the file for an empty,
// unreadable, truncated or wider file.
SndfileHandle openInput(const std::string& path, SF_INFO& info);

}  // namespace host
