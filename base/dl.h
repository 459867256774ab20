/*
 * dl.h: the module loader (the system's loader, dl-os.h, with a registry of loaded modules by name) and the
 * framework symbol table that plug-in modules search through their dllInit entry point.
 * Depends on: log (error word, log lines), mem (registry records), cfg (switches).
 */
#ifndef VELTROM_BASE_DL_H
#define VELTROM_BASE_DL_H

#include "base/types.h"

// Platform names of the system libraries opened at run time; every caller uses these. The platform's
// loader file defines them: "libGL.so.1" / "OpenGL32.dll" and "libGLU.so.1" / "glu32.dll".
extern const char SYS_DL_LIB_GL[];
extern const char SYS_DL_LIB_GLU[];

// A name containing the suffix ("-linux.so", "-w32.so") is a plug-in file name already; other names
// become the plug-in name of the format ("Modules/%s-linux.so", "Modules\\%s-w32.so").
extern const char SYS_DL_PLUGIN_SUFFIX[];
extern const char SYS_DL_PLUGIN_FORMAT[];

// One registered module; the registry is a singly linked list, newest first.
typedef struct SYS_DlModule_s {
    char *name;     // the name under which the module was opened or registered
    void *handle;   // as returned by dlopen or given to SYS_DlAddLib
    struct SYS_DlModule_s *next;  // the next older record
} SYS_DlModule_t, *SYS_DlModule_p;

// One entry of the framework symbol table; the table ends with a null name.
typedef struct SYS_DlSymbol_s {
    const char *name;
    void *function;
} SYS_DlSymbol_t;

// The lookup handed to a module's dllInit.
typedef void *(*SYS_DlFindSymbol_t)(const char *name);
typedef int32 (*SYS_DlInit_t)(SYS_DlFindSymbol_t lookup);

int32 SYS_DlAddLib(void *handle, const char *name);
void *SYS_DlOpen(const char *name);
void *SYS_DlGetProc(void *handle, const char *symbol);
int32 SYS_DlClose(void *handle);
SYS_DlModule_p SYS_DlGetList(void);
void *SYS_DlFindSymbol(const char *name);
// The framework symbol table itself (ends with a null name).
extern const SYS_DlSymbol_t SYS_DlSymbols[];

#endif
