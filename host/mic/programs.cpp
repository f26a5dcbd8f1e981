// Other programs run from `murmelix mic`: PipeWire's tools, waited for or left running.
#include "host/mic/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "host/shared/host_error.h"

extern char** environ;

namespace host::mic {

namespace {

// The pointers lead into the strings of `words`, which must therefore outlive the result and stay
// unchanged. The closing null is how exec finds the end.
std::vector<char*> argvOf(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Reads both pipes to their ends, whichever has data first, so that neither fills up.
void readBoth(int outFd, int errFd, std::string& out, std::string& err) {
    // A slot whose fd is -1 is skipped by poll, which is how a finished pipe drops out while the
    // other is still read.
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* targets[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A pipe whose writers are gone may report POLLHUP without POLLIN; it still has to be
            // read, since the read returning 0 is what closes it here.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char bytes[8192];
            const ssize_t got = read(fds[i].fd, bytes, sizeof bytes);
            if (got > 0) {
                targets[i]->append(bytes, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // End of data and real read errors both finish this pipe; an interrupted read
                // leaves it for the next round.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

ProgramResult runProgram(const std::vector<std::string>& argv) {
    ProgramResult result;
    int outPipe[2], errPipe[2];
    // With O_CLOEXEC the program inherits only the copies dup2 places on its standard output and
    // error.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    pid_t pid = -1;
    const std::vector<char*> words = argvOf(argv);
    // posix_spawnp returns the error number itself and leaves `pid` meaningful only on 0.
    const int spawned = posix_spawnp(&pid, words[0], &actions, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must go before reading, or the pipes would never report their end.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    // Output is drained before waiting: a program blocked on a full pipe would never exit, and
    // waitpid would never return.
    readBoth(outPipe[0], errPipe[0], result.out, result.err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.started = true;
    // A program that calls exit(3) gives 3; one killed by a signal gives -1.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

pid_t startDetached(const std::vector<std::string>& argv,
                    const std::vector<std::pair<std::string, std::string>>& environment,
                    const std::string& input, const std::string& errorLogPath) {
    // The input is written before the program starts; it is short, far below a pipe's buffer.
    int inputPipe[2], execStatus[2];
    // The input pipe lacks O_CLOEXEC so that its write end survives exec. The status pipe has it,
    // so a successful exec closes the child's end without a byte written, while a failed one
    // leaves room to send errno.
    if (pipe(inputPipe) != 0 || pipe2(execStatus, O_CLOEXEC) != 0)
        throw failure(std::string("cannot make a pipe: ") + std::strerror(errno));
    if (write(inputPipe[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw failure(std::string("cannot write to a pipe: ") + std::strerror(errno));
    const std::vector<char*> words = argvOf(argv);
    const pid_t pid = fork();
    if (pid < 0) throw failure(std::string("cannot start a process: ") + std::strerror(errno));
    if (pid == 0) {
        // This program runs one thread, so the child may set its environment before exec.
        setsid();
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        // Each start empties the log of the one before, and a newly created log is open to this
        // user only.
        const int log = open(errorLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // The write end stays open in the child, so that its input never ends.
        if (log < 0 || nowhere < 0 || dup2(inputPipe[0], STDIN_FILENO) < 0 ||
            dup2(nowhere, STDOUT_FILENO) < 0 || dup2(log, STDERR_FILENO) < 0) {
            // errno is saved first because the write may change it.
            const int error = errno;
            (void)!write(execStatus[1], &error, sizeof error);
            // _exit skips the exit handlers and buffered output the child copied from its parent.
            _exit(127);
        }
        execvp(words[0], words.data());
        const int error = errno;
        (void)!write(execStatus[1], &error, sizeof error);
        _exit(127);
    }
    close(inputPipe[0]);
    close(inputPipe[1]);
    // Unless the parent drops its own write end, the read below would wait forever after a
    // successful exec.
    close(execStatus[1]);
    int error = 0;
    ssize_t got;
    // Blocks until the child has either become the new program (0 bytes) or sent its errno.
    while ((got = read(execStatus[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(execStatus[0]);
    if (got > 0) {
        // The child has failed and is exiting; waiting for it leaves no zombie behind.
        waitpid(pid, nullptr, 0);
        throw failure("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    return pid;
}

// A remembered pid may since belong to another process, so owner and name are both compared. Linux
// cuts comm to 15 characters, so `name` must be no longer than that to match.
bool isProgram(pid_t pid, const std::string& name) {
    if (pid <= 0) return false;
    struct stat info {};
    const std::string folder = "/proc/" + std::to_string(pid);
    if (stat(folder.c_str(), &info) != 0 || info.st_uid != getuid()) return false;
    std::ifstream comm(folder + "/comm");
    std::string text;
    std::getline(comm, text);
    return text == name;
}

}  // namespace host::mic
