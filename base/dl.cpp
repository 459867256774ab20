/*
 * dl.cpp: the module loader and the framework symbol table.
 *
 * Modules are opened with the system's loader, first as the framework's own plug-in ("Modules/<name>-linux.so"),
 * then under the plain name. Every opened module is registered by name, so a second open of the same name is
 * answered from the registry; a module that exports dllInit receives SYS_DlFindSymbol, through which it finds
 * the framework's functions by name.
 * Depends on: log (error word, log lines), mem (registry records), cfg (switches), every base module whose
 * functions the symbol table lists; dl-os (the system's loader).
 */
#include "base/dl.h"

#include <cstdio>
#include <cstring>

#include "base/base_int.h"
#include "base/cpu.h"
#include "base/platform/dl-os.h"
#include "base/file.h"
#include "base/info.h"
#include "base/iconv.h"
#include "base/lang.h"
#include "base/netzwerk.h"
#include "base/path.h"
#include "base/str.h"
#include "base/sys.h"
#include "base/xml.h"

/* ---- types ---- */

#define DL_NAME_SIZE 256  // a plug-in file name holds at most 255 characters

/* ---- state ---- */

static SYS_DlModule_p dlModules = nullptr;  // newest first; its records are left for the leak report

/* ---- symbol table ---- */

#define DL_SYMBOL(function) {#function, reinterpret_cast<void *>(&function)}

// The # operator takes each name as spelled here, so a module must ask for "_SYS_MemFree" with its
// underscore; "SYS_MemFree" is not found. Renaming a function therefore changes its key. The table
// keeps bare addresses without signatures, so a changed parameter list goes unnoticed until a
// module calls through its old type. SYS_DlFindSymbol stops at the null name, which must stay
// last.
const SYS_DlSymbol_t SYS_DlSymbols[] = {
    DL_SYMBOL(SYS_DbgSetFlag),
    DL_SYMBOL(SYS_DbgLogFile),
    DL_SYMBOL(SYS_DbgPrintf),
    DL_SYMBOL(SYS_DbgLog),
    DL_SYMBOL(SYS_DetectSystem),
    DL_SYMBOL(errClear),
    DL_SYMBOL(errSetCallback),
    DL_SYMBOL(errSetLastError),
    DL_SYMBOL(errSetLastErrorEx),
    DL_SYMBOL(errGetLastError),
    DL_SYMBOL(SYS_DlOpen),
    DL_SYMBOL(SYS_DlGetProc),
    DL_SYMBOL(SYS_DlClose),
    DL_SYMBOL(SYS_DlGetList),
    DL_SYMBOL(SYS_TimerGet),
    DL_SYMBOL(SYS_TimerSetAdjust),
    DL_SYMBOL(SYS_TimerReset),
    DL_SYMBOL(SYS_TimerPause),
    DL_SYMBOL(SYS_Sleep),
    DL_SYMBOL(SYS_MemInfo),
    DL_SYMBOL(_SYS_MemFree),
    DL_SYMBOL(SYS_MemDump),
    DL_SYMBOL(_SYS_MemGet),
    DL_SYMBOL(_SYS_MemRealloc),
    DL_SYMBOL(SYS_MemSize),
    DL_SYMBOL(_SYS_StrDup),
    DL_SYMBOL(SYS_MemTotal),
    DL_SYMBOL(SYS_MemAvail),
    DL_SYMBOL(SYS_GetCPU),
    DL_SYMBOL(SYS_CfgGet),
    DL_SYMBOL(SYS_CfgAdd),
    DL_SYMBOL(SYS_CfgLoad),
    DL_SYMBOL(SYS_CfgSave),
    DL_SYMBOL(SYS_FilePackOpen),
    DL_SYMBOL(SYS_FindPack),
    DL_SYMBOL(SYS_FileOpen),
    DL_SYMBOL(SYS_FileSeek),
    DL_SYMBOL(SYS_FileRead),
    DL_SYMBOL(SYS_FileWrite),
    DL_SYMBOL(SYS_FileGetStr),
    DL_SYMBOL(SYS_FilePutStr),
    DL_SYMBOL(SYS_FileClose),
    DL_SYMBOL(SYS_FileExist),
    DL_SYMBOL(SYS_FileSize),
    DL_SYMBOL(SYS_PathSetHomeBase),
    DL_SYMBOL(SYS_PathGet),
    DL_SYMBOL(SYS_MkDir),
    DL_SYMBOL(SYS_Glob),
    DL_SYMBOL(SYS_GlobFree),
    DL_SYMBOL(SYS_ZSetCompLevel),
    DL_SYMBOL(SYS_ZCompress),
    DL_SYMBOL(SYS_ZUncompress),
    DL_SYMBOL(SYS_ZCrc32),
    DL_SYMBOL(SYS_ZAdler),
    DL_SYMBOL(SYS_TrimLeft),
    DL_SYMBOL(SYS_StrSwap),
    DL_SYMBOL(SYS_StrRep),
    DL_SYMBOL(SYS_StrLwr),
    DL_SYMBOL(SYS_StrUpr),
    DL_SYMBOL(SYS_Trim),
    DL_SYMBOL(SYS_Items),
    DL_SYMBOL(SYS_Cut),
    DL_SYMBOL(SYS_Cuti),
    DL_SYMBOL(SYS_Cutu),
    DL_SYMBOL(SYS_Cutf),
    DL_SYMBOL(SYS_Str2Uri),
    DL_SYMBOL(SYS_Uri2Str),
    DL_SYMBOL(SYS_GetString),
    DL_SYMBOL(SYS_ThreadCreate),
    DL_SYMBOL(SYS_ThreadKill),
    DL_SYMBOL(SYS_ThreadExit),
    DL_SYMBOL(SYS_ThreadSelf),
    DL_SYMBOL(SYS_MutexCreate),
    DL_SYMBOL(SYS_MutexDestroy),
    DL_SYMBOL(SYS_MutexLock),
    DL_SYMBOL(SYS_MutexUnlock),
    DL_SYMBOL(SYS_IConvToUCS),
    DL_SYMBOL(SYS_LangSetFile),
    DL_SYMBOL(SYS_LangGetPhrase),
    DL_SYMBOL(SYS_LangDestroy),
    DL_SYMBOL(SYS_ListAddFirst),
    DL_SYMBOL(SYS_ListAddLast),
    DL_SYMBOL(SYS_ListDelItem),
    DL_SYMBOL(SYS_ListRemove),
    DL_SYMBOL(SYS_SocketResolve),
    DL_SYMBOL(SYS_SocketNew),
    DL_SYMBOL(SYS_SocketConnect),
    DL_SYMBOL(SYS_SocketListen),
    DL_SYMBOL(SYS_SocketAccept),
    DL_SYMBOL(SYS_SocketClear),
    DL_SYMBOL(SYS_SocketClose),
    DL_SYMBOL(SYS_SocketSend),
    DL_SYMBOL(SYS_SocketRead),
    DL_SYMBOL(SYS_SocketFGets),
    DL_SYMBOL(SYS_XMLOpen),
    DL_SYMBOL(SYS_XMLClose),
    DL_SYMBOL(SYS_XMLSetCB),
    DL_SYMBOL(SYS_XMLParse),
    {nullptr, nullptr},
};

/* ---- internal ---- */

static int32 dlLevel(void) { return 2 * SYS_dbgDl; }

// Compares exactly, so "snd" and "Modules/snd-linux.so" are two different keys even if they lead
// to the same library. If a name was registered twice, the newest record answers, because the list
// is searched from its head.
static SYS_DlModule_p dlFindName(const char *name) {
    for (SYS_DlModule_p module = dlModules; module != nullptr; module = module->next) {
        if (strcmp(module->name, name) == 0) return module;
    }
    return nullptr;
}

// The plug-in file name of a module: the name itself when it is one already.
static void dlPluginName(const char *name, char *out, size_t size) {
    // The suffix counts anywhere in the name, not just at its end. With the Linux strings, "snd"
    // becomes "Modules/snd-linux.so", while "Modules/snd-linux.so" passes through unchanged. A
    // result too long for out is cut off but still terminated.
    if (strstr(name, SYS_DL_PLUGIN_SUFFIX) != nullptr) snprintf(out, size, "%s", name);
    else snprintf(out, size, SYS_DL_PLUGIN_FORMAT, name);
}

// Calls the module's dllInit with the framework lookup, when it has one.
static void dlCallInit(void *handle) {
    void *entry = dlOsSymbol(handle, "dllInit");
    // Having no dllInit is not a failure: ordinary system libraries lack it and are still opened
    // and registered.
    if (entry == nullptr) {
        if (SYS_dbgDlSymbols) SYS_MSG(dlLevel(), "dl", "symbol not found: %s (%d)\n", "dllInit", dlOsError());
        return;
    }
    // The value dllInit returns is dropped, so a module cannot stop its own loading through it.
    reinterpret_cast<SYS_DlInit_t>(entry)(&SYS_DlFindSymbol);
}

/* ---- public ---- */

int32 SYS_DlAddLib(void *handle, const char *name) {
    // Also takes handles that were opened elsewhere. The name is copied, the handle is not
    // duplicated, and a later SYS_DlClose on it will close it with the system's loader. An already
    // registered name is not refused; the new record simply hides the older one from lookups by
    // name.
    errClear();
    if (handle == nullptr || name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    SYS_DlModule_p module = (SYS_DlModule_p)SYS_MemGet(sizeof(SYS_DlModule_t), "SYS_DlAddLib: register new module");
    if (module == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    module->name = SYS_StrDup(name);
    if (module->name == nullptr) {
        SYS_MemFree(&module);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    module->handle = handle;
    // Linked in last, after both allocations have succeeded, so the list never holds a record
    // without a name.
    module->next = dlModules;
    dlModules = module;
    return 0;
}

void *SYS_DlOpen(const char *name) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    SYS_DlModule_p known = dlFindName(name);
    // A known name gets the existing handle back: dllInit does not run again and no use is
    // counted. However often a name was opened, a single SYS_DlClose removes its record.
    if (known != nullptr) {
        SYS_MSG(dlLevel(), "dl", "preloaded module: %s\n", name);
        return known->handle;
    }

    char fileName[DL_NAME_SIZE];
    dlPluginName(name, fileName, sizeof(fileName));
    SYS_MSG(dlLevel(), "dl", "Load lib: %s\n", fileName);
    DL_OsFailure_t failure = {};
    void *handle = dlOsOpen(fileName, &failure);
    if (handle == nullptr) {
        SYS_MSG(dlLevel(), "dl", "failed,  try %s.\n", name);
        // Reset so that the report below describes the attempt with the plain name, not the one
        // with the plug-in name.
        failure = {};
        handle = dlOsOpen(name, &failure);
    }
    if (handle == nullptr) {
        SYS_MSG(dlLevel(), "dl", "error: ");
        if (failure.missing) {
            SYS_DbgPrintf(0, "lib (%s) not found.\n", name);
            errSetLastError(ERR_DL_NOT_FOUND);
        } else {
            SYS_DbgPrintf(0, "unknown error (%d)\n", failure.code);
            SYS_MSG(dlLevel(), "dl", "%s\n", failure.reason);
            errSetLastError(ERR_DL_LOAD);
        }
        return nullptr;
    }

    // The error word is cleared on both sides of dllInit: the module starts with an empty one, and
    // a code left by its lookups, such as ERR_NO_SUCH_ITEM, is not mistaken for a failed open. The
    // module is registered only afterwards, so while dllInit runs its name is not yet found
    // through this open.
    errClear();
    dlCallInit(handle);
    errClear();
    // Registered under the caller's name rather than fileName, because that is what dlFindName
    // compares next time. Handle and name are both non-null here, which leaves lack of memory as
    // the one reason to fail.
    if (SYS_DlAddLib(handle, name) != 0) {
        errSetLastError(ERR_NO_MEMORY);  // the library stays loaded
        return nullptr;
    }
    SYS_MSG(dlLevel(), "dl", "address: 0x%016llx\n", (unsigned long long)(uintptr_t)handle);
    return handle;
}

void *SYS_DlGetProc(void *handle, const char *symbol) {
    errClear();
    if (handle == nullptr) {
        errSetLastError(ERR_DL_NO_HANDLE);
        return nullptr;
    }
    if (symbol == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    // A missing symbol gives null without an error code being set here, unlike a null handle or
    // symbol, so callers have to test the pointer itself.
    void *address = dlOsSymbol(handle, symbol);
    if (address == nullptr && SYS_dbgDlSymbols) {
        SYS_MSG(dlLevel(), "dl", "symbol not found: %s (%d)\n", symbol, dlOsError());
    }
    return address;
}

int32 SYS_DlClose(void *handle) {
    errClear();
    if (handle == nullptr) {
        errSetLastError(ERR_DL_NO_HANDLE);
        return -1;
    }
    // link points at the pointer that leads to the current record, so the head and later records
    // are unlinked the same way. With C -> B -> A and B closed, link is &C->next, and storing
    // B->next there leaves C -> A.
    SYS_DlModule_p *link = &dlModules;
    bool registered = false;
    while (*link != nullptr) {
        SYS_DlModule_p module = *link;
        SYS_MSG(dlLevel(), "dl", "release: %s\n", module->name);
        if (module->handle == handle) {
            *link = module->next;
            SYS_MemFree(&module->name);
            SYS_MemFree(&module);
            registered = true;
            // Must leave here, since the step below would use the record just freed. If a handle
            // was registered more than once, just its newest record goes.
            break;
        }
        link = &module->next;
    }
    // Closing a handle nobody registered may crash the process: such a handle is refused instead.
    if (!registered || !dlOsClose(handle)) {
        // An unregistered handle and a refusal by the system's loader both end in this code.
        errSetLastError(ERR_DL_RELEASE);
        return -1;
    }
    return 0;
}

// Hands out the live head, not a copy: the records still belong to the registry, and SYS_DlClose
// frees them, so no pointer should be kept across a close. Null means an empty registry and sets
// no error.
SYS_DlModule_p SYS_DlGetList(void) {
    errClear();
    return dlModules;
}

// A linear, case-sensitive search. The caller must cast the result to the function's real type
// before calling it.
void *SYS_DlFindSymbol(const char *name) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    for (const SYS_DlSymbol_t *entry = SYS_DlSymbols; entry->name != nullptr; entry++) {
        if (strcmp(entry->name, name) == 0) return entry->function;
    }
    errSetLastError(ERR_NO_SUCH_ITEM);
    return nullptr;
}

// Drops the list without freeing records or closing libraries. Afterwards SYS_DlClose refuses the
// old handles, and SYS_DlOpen goes to the system's loader again for names it had known.
void _SYS_DlForget(void) { dlModules = nullptr; }
