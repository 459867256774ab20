/*
 * win32/watch.cpp: the folder watcher's platform part on Windows: ReadDirectoryChangesW on the folder, one
 * overlapped read kept in flight and collected without waiting. Windows reports no "closed after writing", so
 * every addition, modification and rename into the folder counts as a save: each one restarts the settle time,
 * and a name is handed out once its writes have been quiet that long. A deletion and a rename away are gone;
 * a failed read of the folder itself (deleted, moved, its drive gone) ends the watch.
 * Depends on: log (error word), watch.cpp (news), the Windows API.
 */
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "base/log.h"
#include "base/mem.h"
#include "base/platform/watch-os.h"

/* ---- types ---- */

// What the watch keeps besides the folder handle: the read in flight and its buffer (DWORD-aligned, as the
// system writes FILE_NOTIFY_INFORMATION records into it).
typedef struct _SYS_WatchSys_s {
    OVERLAPPED overlapped;
    DWORD buffer[16384 / sizeof(DWORD)];
} _SYS_WatchSys_t;

/* ---- internal functions ---- */

static bool _SYS_WatchStartRead(SYS_Watch_p watch) {
    _SYS_WatchSys_t *sys = (_SYS_WatchSys_t *)watch->sys;
    HANDLE event = sys->overlapped.hEvent;
    memset(&sys->overlapped, 0, sizeof(sys->overlapped));
    sys->overlapped.hEvent = event;
    DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
    return ReadDirectoryChangesW((HANDLE)watch->handle, sys->buffer, sizeof(sys->buffer), FALSE, filter, nullptr,
                                 &sys->overlapped, nullptr) != 0;
}

static void _SYS_WatchRecord(SYS_Watch_p watch, const FILE_NOTIFY_INFORMATION *info, uint32 now) {
    char name[SYS_WATCH_NAME_MAX * 3 + 1];
    int chars = (int)(info->FileNameLength / sizeof(WCHAR));
    int bytes = WideCharToMultiByte(CP_UTF8, 0, info->FileName, chars, name, (int)sizeof(name) - 1, nullptr, nullptr);
    if (bytes <= 0) return;  // a name too long for any watched file
    name[bytes] = '\0';
    switch (info->Action) {
        case FILE_ACTION_REMOVED:
        case FILE_ACTION_RENAMED_OLD_NAME: _SYS_WatchNote(watch, name, SYS_WATCH_GONE, now); break;
        default: _SYS_WatchNote(watch, name, SYS_WATCH_SAVED, now); break;
    }
}

// Walks the records of one completed read; every offset is checked against the bytes the system wrote.
static void _SYS_WatchRecords(SYS_Watch_p watch, DWORD got, uint32 now) {
    const unsigned char *base = (const unsigned char *)((_SYS_WatchSys_t *)watch->sys)->buffer;
    const size_t header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    for (size_t at = 0; at + header <= got;) {
        const FILE_NOTIFY_INFORMATION *info = (const FILE_NOTIFY_INFORMATION *)(base + at);
        if (at + header + info->FileNameLength > got) break;
        _SYS_WatchRecord(watch, info, now);
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
    }
}

/* ---- platform part ---- */

int32 _SYS_WatchSysOpen(SYS_Watch_p watch, const char *dir) {
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_UTF8, 0, dir, -1, wide, MAX_PATH) == 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    HANDLE folder = CreateFileW(wide, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        errSetLastError(ERR_NOT_FOUND);
        return -1;
    }
    _SYS_WatchSys_t *sys = (_SYS_WatchSys_t *)SYS_MemGet(sizeof(_SYS_WatchSys_t), "SYS_WatchOpen: folder news");
    HANDLE event = sys != nullptr ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
    if (event == nullptr) {
        if (sys != nullptr) SYS_MemFree(&sys);
        CloseHandle(folder);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    memset(sys, 0, sizeof(*sys));
    sys->overlapped.hEvent = event;
    watch->handle = (intptr_t)folder;
    watch->sys = sys;
    if (!_SYS_WatchStartRead(watch)) {
        _SYS_WatchSysClose(watch);
        errSetLastError(ERR_UNSUPPORTED);
        return -1;
    }
    return 0;
}

void _SYS_WatchSysRead(SYS_Watch_p watch, uint32 now) {
    _SYS_WatchSys_t *sys = (_SYS_WatchSys_t *)watch->sys;
    for (;;) {
        DWORD got = 0;
        if (!GetOverlappedResult((HANDLE)watch->handle, &sys->overlapped, &got, FALSE)) {
            if (GetLastError() == ERROR_IO_INCOMPLETE) return;  // no news yet
            watch->lost = true;  // the folder went away (or cannot be read any more)
            return;
        }
        if (got == 0) watch->missed = true;  // more news than the buffer held: the system dropped it all
        else _SYS_WatchRecords(watch, got, now);
        if (!_SYS_WatchStartRead(watch)) {
            watch->lost = true;
            return;
        }
    }
}

void _SYS_WatchSysClose(SYS_Watch_p watch) {
    _SYS_WatchSys_t *sys = (_SYS_WatchSys_t *)watch->sys;
    HANDLE folder = (HANDLE)watch->handle;
    if (sys != nullptr) {
        // The read in flight writes into sys: cancel it and wait for it to end before the buffer goes.
        DWORD got = 0;
        if (CancelIoEx(folder, &sys->overlapped) || GetLastError() != ERROR_NOT_FOUND)
            GetOverlappedResult(folder, &sys->overlapped, &got, TRUE);
        CloseHandle(sys->overlapped.hEvent);
        SYS_MemFree(&sys);
    }
    CloseHandle(folder);
}
