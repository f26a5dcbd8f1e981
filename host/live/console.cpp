// The terminal side of `murmelix live`.
#include "host/live/console.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/shared/report.h"

namespace host::live {

namespace {

constexpr char kPrompt[] = " > ";
// Where the typed line is wider than the terminal, its start is cut and this marks the cut.
constexpr char kCutMark[] = "<";
constexpr char kClearLine[] = "\r\033[K";

// What the stop and continue handlers need: the terminal's modes, the user's and ours.
struct termios gUserTerminal {};
struct termios gEditingTerminal {};
volatile sig_atomic_t gEditing = 0;
volatile sig_atomic_t gStatusShown = 0;
volatile sig_atomic_t gRedrawWanted = 0;

// Drawn only while the program has the terminal: in the background it would smear the shell's.
bool inForeground() { return tcgetpgrp(STDOUT_FILENO) == getpgrp(); }

// Only async-signal-safe calls from here to the end of the handlers.
void resumeTerminal() {
    // In the background, setting the terminal would stop the program again (SIGTTOU).
    if (gEditing && tcgetpgrp(STDIN_FILENO) == getpgrp())
        tcsetattr(STDIN_FILENO, TCSANOW, &gEditingTerminal);
    gRedrawWanted = 1;
}

void installStopHandlers();

// Ctrl-Z: the shell gets the terminal as the user had it, without a status line, then the
// program stops as it would without this handler.
void onStop(int) {
    const int savedErrno = errno;
    if (gEditing) tcsetattr(STDIN_FILENO, TCSANOW, &gUserTerminal);
    if (gStatusShown) (void)!write(STDOUT_FILENO, kClearLine, sizeof kClearLine - 1);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &stop, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(SIGTSTP);
    // Continued (fg, bg or SIGCONT).
    installStopHandlers();
    resumeTerminal();
    errno = savedErrno;
}

// A stop that no handler sees (SIGSTOP) leaves the terminal to the shell all the same.
void onContinue(int) {
    const int savedErrno = errno;
    resumeTerminal();
    errno = savedErrno;
}

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = onContinue;
    sigaction(SIGCONT, &action, nullptr);
}

void restoreStopHandlers() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &action, nullptr);
    sigaction(SIGCONT, &action, nullptr);
}

size_t terminalColumns() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Columns a text takes, counting each UTF-8 sequence as one.
size_t columnsOf(const std::string& text) {
    size_t columns = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
    return columns;
}

// The last `columns` columns of a text, never splitting a UTF-8 sequence.
std::string lastColumns(const std::string& text, size_t columns) {
    size_t start = text.size();
    size_t taken = 0;
    while (start > 0 && taken < columns) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++taken;
    }
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return text.substr(start);
}

// The status cut to `columns`, at the gap between two of its fields where it can be.
std::string statusWithin(const std::string& status, size_t columns) {
    if (status.size() <= columns) return status;
    const size_t gap = status.rfind("  ", columns);
    return status.substr(0, gap != std::string::npos && gap > 0 ? gap : columns);
}

}  // namespace

Console::Console(bool quiet) {
    statusShown_ = !quiet && isatty(STDOUT_FILENO);
    gStatusShown = statusShown_;
    if (statusShown_ && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &gUserTerminal) == 0) {
        gEditingTerminal = gUserTerminal;
        gEditingTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        gEditingTerminal.c_cc[VMIN] = 1;
        gEditingTerminal.c_cc[VTIME] = 0;
        editing_ = tcsetattr(STDIN_FILENO, TCSANOW, &gEditingTerminal) == 0;
        gEditing = editing_;
    }
    if (statusShown_) installStopHandlers();
}

Console::~Console() { close(); }

void Console::close() {
    if (closed_) return;
    closed_ = true;
    clearStatus();
    std::fflush(stdout);
    if (statusShown_) restoreStopHandlers();
    if (editing_) tcsetattr(STDIN_FILENO, TCSANOW, &gUserTerminal);
    gEditing = 0;
    gStatusShown = 0;
    statusShown_ = false;
}

std::vector<std::string> Console::readLines(int timeoutMs) {
    std::vector<std::string> lines;
    if (gRedrawWanted) {
        gRedrawWanted = 0;
        drawStatus();
    }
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
        // The line as typed stays above, whole (the terminal wraps it), like a shell's.
        clearStatus();
        std::fprintf(stdout, "%s%s\n", kPrompt + 1, asPrintableLine(partial_).c_str());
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

// Flushed at once: a message to standard error must not overtake the clearing.
void Console::clearStatus() {
    if (!statusShown_) return;
    std::fputs(kClearLine, stdout);
    std::fflush(stdout);
}

// One line, never wider than the terminal, so that clearing it clears all of it: the status,
// then what is being typed; a typed line too long for the two keeps its end in view and the
// status gives way.
void Console::drawStatus() {
    if (!statusShown_ || !inForeground()) return;
    const size_t columns = terminalColumns() - 1;
    std::string line;
    if (editing_) {
        const std::string typed = asPrintableLine(partial_);
        const size_t promptColumns = sizeof kPrompt - 1;
        if (promptColumns + columnsOf(typed) <= columns) {
            const size_t room = columns - promptColumns - columnsOf(typed);
            line = statusWithin(status_, room) + kPrompt + typed;
        } else {
            line = kCutMark + lastColumns(typed, columns > 1 ? columns - 1 : 0);
        }
    } else {
        line = statusWithin(status_, columns);
    }
    std::fprintf(stdout, "%s%s", kClearLine, line.c_str());
    std::fflush(stdout);
}

}  // namespace host::live
