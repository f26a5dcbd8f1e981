// The terminal side of `murmelix live`.
#include "host/live/console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "host/shared/report.h"

namespace host::live {

namespace {

constexpr char kPrompt[] = " > ";

int terminalColumns() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

Console::Console(bool quiet) {
    statusShown_ = !quiet && isatty(STDOUT_FILENO);
    if (statusShown_ && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedTerminal_) == 0) {
        struct termios editing = savedTerminal_;
        editing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        editing.c_cc[VMIN] = 1;
        editing.c_cc[VTIME] = 0;
        editing_ = tcsetattr(STDIN_FILENO, TCSANOW, &editing) == 0;
    }
}

Console::~Console() {
    clearStatus();
    std::fflush(stdout);
    if (editing_) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal_);
}

std::vector<std::string> Console::readLines(int timeoutMs) {
    std::vector<std::string> lines;
    if (inputEnded_) {
        poll(nullptr, 0, timeoutMs);
        return lines;
    }
    struct pollfd input {};
    input.fd = STDIN_FILENO;
    input.events = POLLIN;
    if (poll(&input, 1, timeoutMs) <= 0) return lines;
    char bytes[4096];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return lines;
    if (got <= 0) {
        // A last line without its line end still counts.
        if (!partial_.empty()) lines.push_back(partial_);
        partial_.clear();
        inputEnded_ = true;
        return lines;
    }
    takeBytes(bytes, static_cast<size_t>(got), lines);
    if (editing_) drawStatus();
    return lines;
}

void Console::takeBytes(const char* bytes, size_t count, std::vector<std::string>& lines) {
    for (size_t i = 0; i < count; ++i) {
        if (editing_) {
            takeKey(bytes[i], lines);
        } else if (bytes[i] == '\n') {
            lines.push_back(partial_);
            partial_.clear();
        } else {
            partial_ += bytes[i];
        }
    }
}

void Console::takeKey(char key, std::vector<std::string>& lines) {
    const unsigned char byte = static_cast<unsigned char>(key);
    // Escape sequences are dropped: ESC, then '[' or 'O', then up to a final byte.
    if (escapeState_ == 1) {
        escapeState_ = (key == '[' || key == 'O') ? 2 : 0;
        return;
    }
    if (escapeState_ == 2) {
        if (byte >= 0x40 && byte <= 0x7E) escapeState_ = 0;
        return;
    }
    if (byte == 0x1B) {
        escapeState_ = 1;
    } else if (key == '\n' || key == '\r') {
        clearStatus();
        std::fprintf(stdout, "%s%s\n", kPrompt + 1, partial_.c_str());
        lines.push_back(partial_);
        partial_.clear();
    } else if (byte == 0x7F || byte == 0x08) {
        // Back over one character, a whole UTF-8 sequence included.
        while (!partial_.empty() && (static_cast<unsigned char>(partial_.back()) & 0xC0) == 0x80)
            partial_.pop_back();
        if (!partial_.empty()) partial_.pop_back();
    } else if (byte == 0x15) {  // Ctrl-U
        partial_.clear();
    } else if (byte == 0x04) {  // Ctrl-D: the end of input on an empty line
        if (partial_.empty()) inputEnded_ = true;
    } else if (byte >= 0x20 || key == '\t') {
        partial_ += key;
    }
}

void Console::print(std::FILE* stream, const std::string& line) {
    clearStatus();
    std::fprintf(stream, "%s\n", asPrintableLine(line).c_str());
    std::fflush(stream);
    drawStatus();
}

void Console::setStatus(const std::string& status) {
    status_ = status;
    drawStatus();
}

void Console::clearStatus() {
    if (!statusShown_) return;
    std::fputs("\r\033[K", stdout);
}

void Console::drawStatus() {
    if (!statusShown_) return;
    // What was typed stays whole; the status gives way when the line is too long.
    std::string typed = editing_ ? kPrompt + asPrintableLine(partial_) : "";
    const size_t columns = static_cast<size_t>(terminalColumns()) - 1;
    std::string status = status_;
    if (status.size() + typed.size() > columns)
        status.resize(columns > typed.size() ? columns - typed.size() : 0);
    std::fprintf(stdout, "\r\033[K%s%s", status.c_str(), typed.c_str());
    std::fflush(stdout);
}

}  // namespace host::live
