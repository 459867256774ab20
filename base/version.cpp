/*
 * version.cpp: the release this build belongs to (a library of its own: see base/CMakeLists.txt).
 * Depends on: veltrom_version.h, written into the build tree by version.cmake on every build.
 */
#include "base/version.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "veltrom_version.h"

const char *SYS_Version(void) {
    errClear();
    return VELTROM_VERSION_TEXT;
}

void SYS_PrintVersion(const char *program) {
    errClear();
    if (program == nullptr || strcmp(program, "veltrom") == 0) printf("veltrom %s\n", SYS_Version());
    else printf("%s (veltrom) %s\n", program, SYS_Version());
}

bool SYS_VersionAsked(int argc, char **argv, const char *program) {
    errClear();
    if (argv == nullptr) {
        if (argc > 0) errSetLastError(ERR_INVALID_ARG);
        return false;
    }
    for (int i = 1; i < argc && argv[i] != nullptr && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "--version") == 0) {
            SYS_PrintVersion(program);
            return true;
        }
    }
    return false;
}
