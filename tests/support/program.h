/*
 * program.h: helpers of the suites that run a program as a child process on the X display: waiting for its
 * exit, finding its windows by title and sending them keys with xdotool.
 * Depends on: testutil.h; xdotool and timeout(1) at run time.
 */
#ifndef VELTROM_TESTS_PROGRAM_H
#define VELTROM_TESTS_PROGRAM_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testutil.h"

namespace testutil {

// Whether the child has ended, without waiting; its exit code (128 + signal when a signal ended it) into *code.
inline bool ended(pid_t pid, int *code) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

// The exit code once the child ended within the time (128 + signal when a signal ended it); -1 when it did
// not end (it is then killed).
inline int waitExit(pid_t pid, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int code = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ended(pid, &code)) return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The id of the visible window with exactly that title now, or "". Asked again and again rather than with
// "search --sync": a window that goes away during a search ends xdotool with an X error.
inline std::string findWindow(const std::string &title) {
    return run("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -n 1");
}

// The id of the visible window with exactly that title once it is shown; "" when none came within the time.
inline std::string waitForWindow(const std::string &title, int seconds) {
    return run("timeout " + std::to_string(seconds) + " xdotool search --sync --onlyvisible --name '^" + title +
               "$' | head -n 1");
}

// Sends the keys (xdotool key names, options first) to the window.
inline void key(const std::string &window, const std::string &keys) { run("xdotool key --window " + window + " " + keys); }

}  // namespace testutil

#endif
