// A program started for a test with its output in a log file, ended with the test.
#include "tests/common/logged_child.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace murmelix_test {

pid_t startLoggedChild(const std::vector<std::string>& argv, const std::string& logPath,
                       int parentDeathSignal) {
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, parentDeathSignal);
        if (getppid() != parent) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || log < 0) _exit(127);
        dup2(in, 0);
        dup2(log, 1);
        dup2(log, 2);
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
            signal(signalNumber, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    return pid;
}

}  // namespace murmelix_test
