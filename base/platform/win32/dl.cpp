/*
 * win32/dl.cpp: shared libraries through LoadLibraryA, GetProcAddress and FreeLibrary, and the Windows
 * names of the system libraries and plug-in modules.
 * Depends on: kernel32.
 */
#include "base/platform/dl-os.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/dl.h"

// Loads shared libraries and finds their symbols through the Windows loader, and names the
// libraries and plug-in files to load: a plug-in "x" becomes Modules\x-w32.so. dlOsOpen fills the
// failure record only when loading fails, with the code, whether something was missing, and a
// printable reason.
const char SYS_DL_LIB_GL[] = "OpenGL32.dll";
const char SYS_DL_LIB_GLU[] = "glu32.dll";
const char SYS_DL_PLUGIN_SUFFIX[] = "-w32.so";
const char SYS_DL_PLUGIN_FORMAT[] = "Modules\\%s-w32.so";

void *dlOsOpen(const char *file, DL_OsFailure_t *failure) {
    HMODULE handle = LoadLibraryA(file);
    if (handle != nullptr) return (void *)handle;
    // Read at once, since FormatMessageA below may replace the thread's last error.
    DWORD code = GetLastError();
    failure->code = (int32)code;
    failure->missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_MOD_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  failure->reason, sizeof(failure->reason), nullptr);
    // System messages end in a line break, which is cut off so that the reason fits into a line of
    // text.
    while (length > 0 && (failure->reason[length - 1] == '\n' || failure->reason[length - 1] == '\r'))
        failure->reason[--length] = '\0';
    // Without a system text, code 126 reads "error 126".
    if (length == 0) snprintf(failure->reason, sizeof(failure->reason), "error %lu", code);
    return nullptr;
}

void *dlOsSymbol(void *handle, const char *symbol) {
    return reinterpret_cast<void *>(GetProcAddress((HMODULE)handle, symbol));
}

int32 dlOsError(void) { return (int32)GetLastError(); }

bool dlOsClose(void *handle) { return FreeLibrary((HMODULE)handle) != 0; }
