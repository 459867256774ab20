/*
 * display.h: a virtual X server of a test program's own (Xvfb, 1920 x 1080, 24 bits, Mesa's software GL), and
 * the one display of each test program that needs one: started before its first case (display_env.cpp, linked
 * into every display suite, or by the first fixture that asks) and kept until it ends. Test programs that share
 * no display run side by side. Also used by with-display for the tests that are scripts.
 * Depends on: Xlib; Xvfb at run time.
 */
#ifndef VELTROM_TESTS_DISPLAY_H
#define VELTROM_TESTS_DISPLAY_H

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testdisplay {

// A virtual X server of its own, so that pointer, focus and stacking are not shared with test programs that run
// at the same time. DISPLAY points at it while it runs. start() returns once a
// client can connect: the server is told not to reset when its last client leaves (a reset refuses the
// connections that arrive meanwhile), and a server that ends before it answers is started again.
class PrivateDisplay {
public:
    bool start() {
        for (int attempt = 0; attempt < kAttempts; attempt++) {
            std::string number = launch();
            if (!number.empty() && connectable(":" + number)) {
                const char *previous = getenv("DISPLAY");
                previous_ = previous != nullptr ? previous : "";
                hadDisplay_ = previous != nullptr;
                setenv("DISPLAY", (":" + number).c_str(), 1);
                unsetenv("WAYLAND_DISPLAY");
                return true;
            }
            end();
        }
        return false;
    }
    void stop() {
        if (pid_ <= 0) return;
        end();
        if (hadDisplay_) setenv("DISPLAY", previous_.c_str(), 1);
        else unsetenv("DISPLAY");
    }

private:
    static constexpr int kAttempts = 3;
    static constexpr int kReadySeconds = 30;  // a bound for a loaded machine, not a speed requirement

    // Starts Xvfb on the first free display number; the number it reports, or "".
    std::string launch() {
        int fds[2];
        if (pipe(fds) != 0) return "";
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // a program stopped by its time limit leaves no server behind
            close(fds[0]);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                   "-noreset", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        struct pollfd wait = {fds[0], POLLIN, 0};
        char c;
        while (pid_ > 0 && poll(&wait, 1, kReadySeconds * 1000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        return number;
    }
    // Waits until a client can connect to the display, while the server runs.
    bool connectable(const std::string &name) {
        for (int i = 0; i < kReadySeconds * 20; i++) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;  // the server ended (another one took its number first)
                return false;
            }
            Display *display = XOpenDisplay(name.c_str());
            if (display != nullptr) {
                XCloseDisplay(display);
                return true;
            }
            usleep(50 * 1000);
        }
        return false;
    }
    void end() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string previous_;
    bool hadDisplay_ = false;
};

// The display of this test program, started on first use and ended when the program ends; false when no
// server came up. VELTROM_TEST_DISPLAY=shared keeps the DISPLAY the program was started with (to watch a
// suite on one's own screen).
inline bool useOwnDisplay() {
    const char *choice = getenv("VELTROM_TEST_DISPLAY");
    if (choice != nullptr && strcmp(choice, "shared") == 0) return getenv("DISPLAY") != nullptr;
    static PrivateDisplay display;
    static bool started = display.start();
    return started;
}

}  // namespace testdisplay

#endif
