/*
 * main.cpp: start-up and shutdown of the framework base, in their fixed order, and the few process-wide
 * services they need (the starting directory, the error message box).
 * Depends on: every base module; SDL2 for the message box.
 */
#include "base/main.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/base_int.h"
#include "base/platform/os.h"
#include "base/sys.h"

/* ---- state ---- */

static char startDir[4096] = "";  // the working directory when the program started

/* ---- services ---- */

void SYS_StartPath(const char *name, char *out, size_t size) {
    errClear();
    if (out == nullptr || size == 0) {
        errSetLastError(ERR_INVALID_ARG);
        return;
    }
    if (name == nullptr) name = "";
    if (startDir[0] == '\0') snprintf(startDir, sizeof(startDir), "%s", osWorkingDir().c_str());
    if (osIsAbsolute(name) || startDir[0] == '\0') snprintf(out, size, "%s", name);
    else snprintf(out, size, "%s/%s", startDir, name);
}

void SYS_ErrorBox(const char *caption, const char *text) {
    errClear();
    if (osHasDisplay() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) == 0) return;
    fprintf(stderr, "%s: %s\n", caption, text);
}

bool SYS_HasDisplay(void) {
    errClear();
    return osHasDisplay();
}

bool SYS_ErrorIsTerminal(void) {
    errClear();
    return osErrorIsTerminal();
}

/* ---- start-up and shutdown ---- */

void SYS_BaseOptions(void) {
    errClear();
    SYS_CfgJoin(SYS_DbgOptions);
    SYS_CfgJoin(SYS_MemOptions);
    SYS_CfgJoin(SYS_CpuOptions);
}

int32 SYS_BaseInit(void *module, int32 argc, char **argv, void *cpu) {
    // Remember the starting directory before anyone moves away from it.
    snprintf(startDir, sizeof(startDir), "%s", osWorkingDir().c_str());
    SYS_ThreadInit();
    if (argc != 0) SYS_CfgInit(argc, argv);
    SYS_DbgInit();
    SYS_MemInit();
    errClear();
    SYS_SocketInit();
    if (cpu != nullptr) *(SYS_PCPU_t *)cpu = SYS_GetCPU();
    SYS_TimerReset();
    if (module != nullptr) SYS_DlAddLib(module, "Base");
    char *home = SYS_PathGet(home_dir, "");
    char *systemDir = SYS_PathGet(system_dir, "");
    SYS_MSG(2 * SYS_dbgBase, "base", "HOME: '%s'\n", home != nullptr ? home : "");
    SYS_MSG(2 * SYS_dbgBase, "base", "SYSTEM DIR: '%s'\n", systemDir != nullptr ? systemDir : "");
    SYS_MemFree(&home);
    SYS_MemFree(&systemDir);
    return 0;
}

int32 SYS_BaseDone(void) {
    errClear();
    SYS_ThreadDone();
    SYS_InfoDone();
    SYS_SocketDone();
    SYS_CfgDone();
    _SYS_XMLForgetParses();  // the program ended inside a reader's callback
    SYS_FileDone();          // the archives and files still open, so the leak report lists only leaks
    SYS_DbgDone();
    SYS_MemDone();
    // Records still registered went with the memory manager's release; the modules forget them.
    _SYS_FileForget();
    _SYS_DlForget();
    startDir[0] = '\0';  // a later start remembers its own starting directory
    return 0;
}
