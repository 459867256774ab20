/*
 * posix/watch.cpp: the folder watcher's platform part on Linux: inotify. A close after writing and a rename into
 * the folder are saves, a modification is writing, a deletion and a rename away are gone; the folder's own
 * deletion, move or unmount ends the watch.
 * Depends on: log (error word), watch.cpp (news), Linux inotify.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include "base/log.h"
#include "base/platform/watch-os.h"

/* ---- internal functions ---- */

static void _SYS_WatchEvent(SYS_Watch_p watch, const struct inotify_event *event, uint32 now) {
    if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        watch->lost = true;
        return;
    }
    if (event->mask & IN_Q_OVERFLOW) {
        watch->missed = true;
        return;
    }
    if (event->len == 0) return;
    if (event->mask & (IN_MOVED_FROM | IN_DELETE)) {
        _SYS_WatchNote(watch, event->name, SYS_WATCH_GONE, now);
        return;
    }
    if (event->mask & IN_MODIFY) _SYS_WatchNote(watch, event->name, SYS_WATCH_WRITTEN, now);
    if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) _SYS_WatchNote(watch, event->name, SYS_WATCH_SAVED, now);
}

/* ---- platform part ---- */

int32 _SYS_WatchSysOpen(SYS_Watch_p watch, const char *dir) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        errSetLastError(ERR_UNSUPPORTED);
        return -1;
    }
    uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF |
                    IN_MOVE_SELF | IN_ONLYDIR;
    if (inotify_add_watch(fd, dir, mask) < 0) {
        close(fd);
        errSetLastError(ERR_NOT_FOUND);
        return -1;
    }
    watch->handle = fd;
    return 0;
}

void _SYS_WatchSysRead(SYS_Watch_p watch, uint32 now) {
    alignas(struct inotify_event) char buffer[8192];
    while (!watch->lost) {
        ssize_t got = read((int)watch->handle, buffer, sizeof(buffer));
        if (got <= 0) return;  // nothing more (EAGAIN), or an error: try again next time
        for (ssize_t at = 0; at + (ssize_t)sizeof(struct inotify_event) <= got && !watch->lost;) {
            const struct inotify_event *event = (const struct inotify_event *)(buffer + at);
            at += (ssize_t)sizeof(struct inotify_event) + event->len;
            if (at > got) break;
            _SYS_WatchEvent(watch, event, now);
        }
    }
}

void _SYS_WatchSysClose(SYS_Watch_p watch) { close((int)watch->handle); }
