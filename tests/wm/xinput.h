/*
 * xinput.h: test helpers that drive a real SDL window on the X display from outside: its X window id, input
 * through xdotool, and the window manager's close request (a WM_DELETE_WINDOW client message).
 * Depends on: SDL2 (window information), Xlib, xdotool.
 */
#ifndef VELTROM_TESTS_WM_XINPUT_H
#define VELTROM_TESTS_WM_XINPUT_H

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace xinput {

// A virtual X server of the suite's own, so that pointer, focus and stacking are not shared with suites that
// run at the same time on the common display. DISPLAY points at it while it runs. start() returns once a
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

inline unsigned long windowId(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return (unsigned long)info.info.x11.window;
}

// Runs xdotool with the given arguments; true when it succeeded.
inline bool xdotool(const std::string &arguments) {
    std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// The top-level window with the given title, or 0.
inline unsigned long findWindow(const char *title) {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    Window root, parent, *children = nullptr, found = 0;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == 0; i++) {
            char *name = nullptr;
            if (XFetchName(display, children[i], &name) && name != nullptr) {
                if (std::string(name) == title) found = children[i];
                XFree(name);
            }
        }
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(display);
    return (unsigned long)found;
}

// Sends the close request a window manager sends when the user closes the window.
inline bool sendCloseRequest(unsigned long window) {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return sent != 0;
}

}  // namespace xinput

#endif
