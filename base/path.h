/*
 * path.h: configuration files (name = "value" lines read into and written from program variables) and
 * paths (the standard directories of the user and the program, directory chains, wildcard listings).
 * Depends on: log, mem, file (configuration files are read through the file layer).
 */
#ifndef VELTROM_BASE_PATH_H
#define VELTROM_BASE_PATH_H

#include "base/types.h"

/* ---- configuration files ---- */

// Kinds of variable a table entry describes.
enum {
    SYS_CFGTYPE_BOOL = 0,    // int32 0 / 1, written as "true" / "false"
    SYS_CFGTYPE_STRING = 1,  // char *, an owned copy is stored on load
    SYS_CFGTYPE_INT = 2,     // int32
    SYS_CFGTYPE_REAL = 3,    // float
    SYS_CFGTYPE_PROC = 4,    // SYS_CfgProc_t called with the value text on load
};

typedef void (*SYS_CfgProc_t)(const char *value);

// One table entry; a table ends with an entry whose name is null.
typedef struct SYS_CFG_s {
    const char *name;  // as written in the file; compared with case
    void *address;     // the variable, or the routine for SYS_CFGTYPE_PROC
    int32 type;
    int32 *condition;  // save only: written when null or nonzero
} SYS_CFG_t, *SYS_PCFG_t;

int32 SYS_CfgLoad(const char *fileName, SYS_PCFG_t table);
int32 SYS_CfgSave(const char *fileName, SYS_PCFG_t table);

/* ---- paths ---- */

// Kinds of SYS_PathGet.
enum SYS_PathKind {
    system_dir = 1,   // the program's directory
    home_dir = 2,     // the user's home
    home_cfgdir = 3,  // home/<home base>/config
    desktop_dir = 4,  // the user's desktop folder
    tmp = 5,          // the temporary directory
};

// Listing of SYS_Glob.
typedef struct SYS_Glob_s {
    int32 count;
    char **names;  // full paths: the pattern's directory part and a found name
} SYS_Glob_t, *SYS_Glob_p;

// A new tracked string (released by the caller) or null.
char *SYS_PathGet(int32 kind, const char *name);
void SYS_PathSetHomeBase(const char *name);
int32 SYS_MkDir(const char *path);

// What a path of the real file system names.
enum {
    SYS_PATHTYPE_NONE = 0,   // nothing is there (code 1)
    SYS_PATHTYPE_FILE = 1,
    SYS_PATHTYPE_DIR = 2,
    SYS_PATHTYPE_OTHER = 3,  // a device, a pipe, ...
};
// The SYS_PATHTYPE_* of a path; -1 with code 10 for a null or empty path.
int32 SYS_PathType(const char *path);
// 1 when the process may read the path, 0 (code 1) when it is missing or may not be read; -1 (code 10) for null.
int32 SYS_PathReadable(const char *path);
// The absolute form of an existing path, "." and ".." (and links) resolved, as a new tracked string; null with
// code 1 when it does not exist, code 10 for null.
char *SYS_PathResolve(const char *path);
// Makes the folder the working folder: 0, or -1 with code 1 when it cannot be entered (code 10 for null).
int32 SYS_ChDir(const char *path);
int32 SYS_Glob(const char *pattern, SYS_Glob_p *result);
int32 SYS_GlobFree(SYS_Glob_p *result);

#endif
