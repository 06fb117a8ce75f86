// A virtual X display of one's own (Xvfb) for the programs that open the game's window
// where there is no desktop: the window tests and the window benchmark.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace xvfb {

// Ends the server that start() began.
inline void stop(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// Starts the Xvfb at `path` on a free display, which it tells through a pipe. Gives the
// display (":N") and sets `pid`, or gives "" when it did not start.
inline std::string start(const std::string& path, pid_t& pid) {
    pid = -1;
    int fds[2];
    if (::pipe(fds) != 0) return "";
    std::vector<std::string> args = {
        path, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1400x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::setpgid(0, 0);
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
        stop(pid);
        return "";
    }
    return ":" + number;
}

}  // namespace xvfb
