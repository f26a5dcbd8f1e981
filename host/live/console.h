// The terminal side of `murmelix live`: command lines from standard input,
// messages, and on a terminal a status line that stays below them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace host::live {

class Console {
public:
    // The status line is drawn when standard output is a terminal and not
    // `quiet`; the typed line is then edited here (echo and line editing of
    // the terminal off, its signals kept), so the status can be redrawn
    // without losing what was typed. A stop (Ctrl-Z) gives the terminal its
    // modes back until the program continues.
    explicit Console(bool quiet);
    // close().
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Waits up to `timeoutMs` for input (a signal ends the wait early) and
    // returns the complete lines read. After the end of input, only waits.
    std::vector<std::string> readLines(int timeoutMs);
    bool inputEnded() const { return inputEnded_; }

    // A message line on `stream`, on a line of its own above the status line.
    void print(std::FILE* stream, const std::string& line);
    void setStatus(const std::string& status);
    bool showsStatus() const { return statusShown_; }
    // Clears the status line and what was typed and gives the terminal its
    // modes back; nothing is drawn after it, so what follows starts a clean line.
    void close();

private:
    void takeBytes(const char* bytes, size_t count, std::vector<std::string>& lines);
    void takeKey(char key, std::vector<std::string>& lines);
    void clearStatus();
    void drawStatus();

    bool statusShown_ = false;
    bool editing_ = false;  // the terminal's echo is off and lines are edited here
    bool closed_ = false;
    bool inputEnded_ = false;
    std::string partial_;  // the line being read or typed
    std::string status_;
    int escapeState_ = 0;  // inside a terminal escape sequence (arrow keys, ...)
};

}  // namespace host::live
