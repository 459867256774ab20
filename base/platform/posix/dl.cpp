/*
 * posix/dl.cpp: shared libraries through dlopen (RTLD_NOW), dlsym and dlclose, and the Linux names of the
 * system libraries and plug-in modules.
 * Depends on: libdl.
 */
#include "base/platform/dl-os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

#include "base/dl.h"

const char SYS_DL_LIB_GL[] = "libGL.so.1";
const char SYS_DL_LIB_GLU[] = "libGLU.so.1";
const char SYS_DL_PLUGIN_SUFFIX[] = "-linux.so";
const char SYS_DL_PLUGIN_FORMAT[] = "Modules/%s-linux.so";

void *dlOsOpen(const char *file, DL_OsFailure_t *failure) {
    void *handle = dlopen(file, RTLD_NOW);
    if (handle != nullptr) return handle;
    failure->code = errno;
    const char *reason = dlerror();
    snprintf(failure->reason, sizeof(failure->reason), "%s", reason != nullptr ? reason : "");
    if (strchr(file, '/') != nullptr) {
        struct stat info;
        failure->missing = stat(file, &info) != 0;
    } else {
        failure->missing = reason == nullptr || strstr(reason, "No such file") != nullptr;
    }
    return nullptr;
}

void *dlOsSymbol(void *handle, const char *symbol) {
    dlerror();
    return dlsym(handle, symbol);
}

int32 dlOsError(void) { return errno; }

bool dlOsClose(void *handle) { return dlclose(handle) == 0; }
