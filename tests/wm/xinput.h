/*
 * xinput.h: test helpers that drive a real SDL window on the X display from outside: its X window id, input
 * through xdotool, and the window manager's close request (a WM_DELETE_WINDOW client message).
 * Depends on: SDL2 (window information), Xlib, xdotool; tests/support/display.h (the private display).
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

#include "display.h"

namespace xinput {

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
