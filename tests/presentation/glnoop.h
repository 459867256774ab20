/*
 * glnoop.h: fills the presentation's GL and GLU tables with functions that do nothing (returning zero), so the
 * effect reader, the signal code and the frame composition run without a GL context; a few entry points can
 * be swapped for recorders by the tests.
 */
#ifndef VELTROM_TESTS_PRESENTATION_GLNOOP_H
#define VELTROM_TESTS_PRESENTATION_GLNOOP_H

#include "runtime/app_gl.h"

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
#include "runtime/glu_names.inc"
#undef ENTRY
    pgl::glGenTextures = [](GLsizei n, GLuint *names) {
        static GLuint next = 1;
        for (GLsizei i = 0; i < n; i++) names[i] = next++;
    };
}

}  // namespace glnoop

#endif
