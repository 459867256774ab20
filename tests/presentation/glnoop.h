/*
 * glnoop.h: fills the presentation's GL and GLU tables with functions that do nothing (returning zero), so the
 * effect reader, the signal code and the frame composition run without a GL context; a few entry points can
 * be swapped for recorders by the tests. startFramework starts the framework for such a suite.
 */
#ifndef VELTROM_TESTS_PRESENTATION_GLNOOP_H
#define VELTROM_TESTS_PRESENTATION_GLNOOP_H

#include <cstdlib>

#include "base/sys.h"
#include "runtime/app_gl.h"
#include "../support/testutil.h"  // the environment calls on every system

namespace glnoop {

template <typename R, typename... A>
R nothing(A...) {
    if constexpr (std::is_void_v<R>) return;
    else return R();
}

template <typename R, typename... A>
void set(R (*&entry)(A...)) {
    entry = &nothing<R, A...>;
}

// Every core GL and GLU entry point becomes a no-op.
inline void install() {
#define ENTRY(name, type) set(pgl::name);
#include "runtime/gl_core_names.inc"
#include "wm/gl_imaging_names.inc"
#include "runtime/glu_names.inc"
#undef ENTRY
    pgl::glGenTextures = [](GLsizei n, GLuint *names) {
        static GLuint next = 1;
        for (GLsizei i = 0; i < n; i++) names[i] = next++;
    };
}

// The framework started with the command line argv (argc items) and GL as no-ops, as the suites without a
// display need it; without DISPLAY a fatal end writes its message to standard error instead of a message box.
inline void startFramework(int32 argc, char **argv) {
    unsetenv("DISPLAY");
    SYS_BaseInit(nullptr, argc, argv, nullptr);
    install();
}

}  // namespace glnoop

#endif
