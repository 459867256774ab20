/*
 * program.h: helpers of the suites that run a program as a child process on the X display: waiting for its
 * exit, finding its windows by title, sending them keys with xdotool, reading their pixels back, and waiting
 * (bounded) for what a step needs: a log line, a window drawn.
 * Depends on: testutil.h; xdotool, timeout(1) and ImageMagick's import at run time.
 */
#ifndef VELTROM_TESTS_PROGRAM_H
#define VELTROM_TESTS_PROGRAM_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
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

// A window's pixels as the X server shows them: width, height and RGB bytes, top row first.
struct Screenshot {
    int width = 0, height = 0;
    std::string rgb;

    // Pixels of the rectangle [x0, x1) x [y0, y1) for which the test on (r, g, b) holds.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)> &test) const {
        int n = 0;
        for (int y = y0 < 0 ? 0 : y0; y < y1 && y < height; y++)
            for (int x = x0 < 0 ? 0 : x0; x < x1 && x < width; x++) {
                const unsigned char *p = (const unsigned char *)rgb.data() + 3 * ((size_t)y * width + x);
                if (test(p[0], p[1], p[2])) n++;
            }
        return n;
    }
};

// The window read back with ImageMagick's import; empty (width 0) when that failed.
inline Screenshot screenshot(const std::string &window) {
    Screenshot shot;
    std::string ppm = output("import -window " + window + " -depth 8 ppm:- 2>/dev/null");
    int maxval = 0, used = 0;
    if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &shot.width, &shot.height, &maxval, &used) != 3) return {};
    size_t size = (size_t)shot.width * shot.height * 3;
    if (maxval != 255 || ppm.size() < (size_t)used + 1 + size) return {};
    shot.rgb = ppm.substr((size_t)used + 1, size);
    return shot;
}

// Whether the log file holds the text within the time (the program writes it line by line while it runs).
inline bool waitForLogLine(const std::string &log, const std::string &text, double seconds) {
    return waitUntil([&] { return has(readFile(log), text); }, seconds);
}

// Whether the window shows a finished picture within the time: two reads in a row give the same pixels, and
// they are not one colour all over (a window mapped but not yet drawn). For windows that stand still once
// drawn (dialogs, message boxes), not for the running presentation.
inline bool waitUntilDrawn(const std::string &window, double seconds) {
    std::string previous;
    return waitUntil(
        [&] {
            Screenshot shot = screenshot(window);
            if (shot.width == 0) return false;
            bool oneColour = true;
            for (size_t at = 3; at + 3 <= shot.rgb.size() && oneColour; at += 3)
                oneColour = shot.rgb.compare(at, 3, shot.rgb, 0, 3) == 0;
            bool same = shot.rgb == previous;
            previous = shot.rgb;
            if (oneColour) return false;
            return same;
        },
        seconds);
}

}  // namespace testutil

#endif
