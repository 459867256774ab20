/*
 * dl-os.h: the system's loader of shared libraries behind the module loader, one source file per platform
 * (posix/dl.cpp: dlopen; win32/dl.cpp: LoadLibraryA). The library and plug-in names of dl.h are defined
 * there too.
 * Depends on: nothing but the system.
 */
#ifndef VELTROM_BASE_DL_OS_H
#define VELTROM_BASE_DL_OS_H

#include "base/types.h"

// Why the last dlOsOpen failed.
typedef struct {
    bool missing;        // the file is not there (as opposed to a broken or foreign file)
    int32 code;          // the system's error number
    char reason[256];    // the system's words, for the log
} DL_OsFailure_t;

void *dlOsOpen(const char *file, DL_OsFailure_t *failure);  // null on failure, failure filled
void *dlOsSymbol(void *handle, const char *symbol);         // null when the library has no such symbol
int32 dlOsError(void);                                      // the system's error number after dlOsSymbol
bool dlOsClose(void *handle);

#endif
