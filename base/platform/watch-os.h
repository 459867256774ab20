/*
 * watch-os.h: the system's news of a folder behind the folder watcher, one source file per platform
 * (posix/watch.cpp: inotify; win32/watch.cpp: ReadDirectoryChangesW). The settling of saves is portable
 * (watch.cpp); the platform part only opens the folder and reports what the system says.
 * Depends on: watch.h (the watch record).
 */
#ifndef VELTROM_BASE_WATCH_OS_H
#define VELTROM_BASE_WATCH_OS_H

#include "base/watch.h"

// Opens the folder's news into watch->handle (and watch->sys); 0, or -1 with the error word set.
int32 _SYS_WatchSysOpen(SYS_Watch_p watch, const char *dir);
// Reads every piece of news waiting, without blocking, and reports each through _SYS_WatchNote (a file's news),
// or by setting watch->missed (news was lost) or watch->lost (the folder went away).
void _SYS_WatchSysRead(SYS_Watch_p watch, uint32 now);
// Releases watch->handle and watch->sys.
void _SYS_WatchSysClose(SYS_Watch_p watch);

// Called by the platform part for one file's news (the name as the folder lists it, UTF-8).
void _SYS_WatchNote(SYS_Watch_p watch, const char *name, SYS_WatchNews_t news, uint32 now);

#endif
