/*
 * file-dir.cpp: the "Dir pack handler": directories mounted like packs. Mounting takes a snapshot of every
 * regular file below the directory (relative name with "/" between levels, size); names are then matched
 * exactly against the snapshot, newest mount first, and opened with the regular handler's routines. A mount's
 * snapshot can be taken again (SYS_FileDirRescan) to see files added since.
 * Depends on: log, mem, list, file (regular routines), path (SYS_Glob).
 */
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/base_int.h"
#include "base/list.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/platform/os.h"
#include "base/path.h"

/* ---- types ---- */

typedef struct {
    char *name;   // relative to the mounted directory
    int32 size;   // at mount time
} DirMapEntry_t;

typedef struct {
    char *path;             // the mounted directory as given
    int32 count;            // mapped files
    int32 capacity;         // slots in map
    DirMapEntry_t **map;
} DirMount_t;

/* ---- state ---- */

static SYS_List_p mounts = nullptr;  // DirMount_t, newest first

/* ---- internal ---- */

static int32 addMapEntry(DirMount_t *mount, const char *name, int32 size) {
    if (mount->count == mount->capacity) {
        int32 capacity = mount->capacity ? mount->capacity * 2 : 16;
        if (SYS_MemRealloc(&mount->map, (size_t)capacity * sizeof(DirMapEntry_t *), "SYS_FileMapDir: map") ==
            nullptr) {
            return -1;
        }
        mount->capacity = capacity;
    }
    DirMapEntry_t *entry = (DirMapEntry_t *)SYS_MemGet(sizeof(DirMapEntry_t), "SYS_FileMapDir: entry");
    if (entry == nullptr) return -1;
    entry->name = SYS_StrDup(name);
    if (entry->name == nullptr) {
        SYS_MemFree(&entry);
        return -1;
    }
    entry->size = size;
    mount->map[mount->count++] = entry;
    return 0;
}

// Maps every regular file below directory; names are relative to root. Linked directories are not
// followed, so a link back up the tree cannot make the walk endless.
static int32 SYS_FileMapDir(const char *root, const char *directory, DirMount_t *mount) {
    size_t patternSize = strlen(directory) + 3;
    char *pattern = (char *)SYS_MemGet(patternSize, "SYS_FileMapDir: pattern");
    if (pattern == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    snprintf(pattern, patternSize, "%s/*", directory);
    SYS_Glob_p found = nullptr;
    int32 result = SYS_Glob(pattern, &found);
    SYS_MemFree(&pattern);
    if (result != 0) return -1;
    size_t rootLength = strlen(root);
    for (int32 i = 0; i < found->count && result == 0; i++) {
        const char *path = found->names[i];
        int64 bytes = 0;
        int32 kind = osPathKind(path, &bytes);
        if (kind == OS_PATH_DIR) {
            if (!osIsLink(path)) result = SYS_FileMapDir(root, path, mount);
        } else if (kind == OS_PATH_FILE) {
            const char *relative = path + rootLength;
            while (*relative == '/') relative++;
            int32 size = bytes <= INT32_MAX ? (int32)bytes : -1;
            if (addMapEntry(mount, relative, size) != 0) {
                errSetLastError(ERR_NO_MEMORY);
                result = -1;
            }
        }
    }
    SYS_GlobFree(&found);
    return result;
}

static void releaseMount(DirMount_t *mount) {
    for (int32 i = 0; i < mount->count; i++) {
        SYS_MemFree(&mount->map[i]->name);
        SYS_MemFree(&mount->map[i]);
    }
    SYS_MemFree(&mount->map);
    SYS_MemFree(&mount->path);
    SYS_MemFree(&mount);
}

// The mount and entry that have name, newest mount first.
static int32 findEntry(const char *name, DirMount_t **mountOut, DirMapEntry_t **entryOut) {
    for (SYS_List_p node = mounts; node != nullptr; node = node->next) {
        DirMount_t *mount = (DirMount_t *)node->data;
        for (int32 i = 0; i < mount->count; i++) {
            if (strcmp(mount->map[i]->name, name) == 0) {
                *mountOut = mount;
                *entryOut = mount->map[i];
                return 0;
            }
        }
    }
    return -1;
}

// "mount/relative" of the entry that has name (tracked, "SYS_FileFind"), or null with ERR_NOT_FOUND or
// ERR_NO_MEMORY.
static char *buildPath(const char *name) {
    DirMount_t *mount;
    DirMapEntry_t *entry;
    if (findEntry(name, &mount, &entry) != 0) {
        errSetLastError(ERR_NOT_FOUND);
        return nullptr;
    }
    size_t size = strlen(mount->path) + strlen(entry->name) + 2;
    char *path = (char *)SYS_MemGet(size, "SYS_FileFind");
    if (path == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    snprintf(path, size, "%s/%s", mount->path, entry->name);
    return path;
}

/* ---- handler routines ---- */

int32 SYS_FilePackOpen_dir(const char *name) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (osPathKind(name, nullptr) != OS_PATH_DIR) {
        errSetLastError(ERR_NOT_FOUND);  // no directory of that name to mount
        return -1;
    }
    for (SYS_List_p node = mounts; node != nullptr; node = node->next) {
        if (strcmp(((DirMount_t *)node->data)->path, name) == 0) return 0;
    }
    SYS_MSG(2 * SYS_dbgFile, "file-dir", "open new pack: %s\n", name);
    DirMount_t *mount = (DirMount_t *)SYS_MemGet(sizeof(DirMount_t), "SYS_FilePackOpen_dir: mount");
    if (mount == nullptr || (mount->path = SYS_StrDup(name)) == nullptr) {
        if (mount != nullptr) SYS_MemFree(&mount);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    if (SYS_FileMapDir(name, name, mount) != 0) {
        releaseMount(mount);  // releasing memory keeps the error word
        return -1;
    }
    SYS_List_p list = SYS_ListAddFirst(mounts, mount);
    if (list == nullptr) {
        releaseMount(mount);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    mounts = list;
    return 0;
}

int32 SYS_FileDirRescan(const char *name) {
    errClear();
    DirMount_t *mount = nullptr;
    for (SYS_List_p node = mounts; node != nullptr && name != nullptr; node = node->next) {
        if (strcmp(((DirMount_t *)node->data)->path, name) == 0) mount = (DirMount_t *)node->data;
    }
    if (mount == nullptr) {
        errSetLastError(ERR_NOT_FOUND);
        return -1;
    }
    // The new map is built aside, so a failure leaves the old snapshot in place.
    DirMount_t *fresh = (DirMount_t *)SYS_MemGet(sizeof(DirMount_t), "SYS_FileDirRescan: mount");
    if (fresh == nullptr || (fresh->path = SYS_StrDup(name)) == nullptr) {
        if (fresh != nullptr) SYS_MemFree(&fresh);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    if (SYS_FileMapDir(name, name, fresh) != 0) {
        releaseMount(fresh);
        return -1;
    }
    DirMount_t old = *mount;
    mount->count = fresh->count;
    mount->capacity = fresh->capacity;
    mount->map = fresh->map;
    fresh->count = old.count;
    fresh->capacity = old.capacity;
    fresh->map = old.map;
    releaseMount(fresh);
    return 0;
}

static int32 openDir(SYS_File_p file) {
    char *path = buildPath(file->name);
    SYS_MSG(2 * SYS_dbgFile, "file-dir", "[SYS_FileOpen_dir] open : %s -> %s\n", file->name,
            path != nullptr ? path : "(null)");
    if (path == nullptr) return -1;  // the reason is set
    // The regular open works on the record's name; it keeps the name it was opened with afterwards.
    char *given = file->name;
    file->name = path;
    int32 result = _SYS_FileOpen_reg(file);
    file->name = given;
    SYS_MemFree(&path);
    return result;
}

static int32 existDir(const char *name) {
    DirMount_t *mount;
    DirMapEntry_t *entry;
    return findEntry(name, &mount, &entry);
}

static int32 sizeDir(const char *name) {
    char *path = buildPath(name);
    if (path == nullptr) return -1;
    int64 bytes = 0;
    int32 size = osPathKind(path, &bytes) != OS_PATH_NONE && bytes <= INT32_MAX ? (int32)bytes : -1;
    SYS_MemFree(&path);
    return size;
}

/* ---- the handler ---- */

const SYS_FileHandler_t SYS_FileHandler_dir = {
    "Dir pack handler",
    SYS_FilePackOpen_dir,
    openDir,
    _SYS_FileSeek_reg,
    _SYS_FileRead_reg,
    _SYS_FileGetStr_reg,
    _SYS_FilePutStr_reg,
    _SYS_FileWrite_reg,
    _SYS_FileEof_reg,
    _SYS_FileTell_reg,
    _SYS_FileClose_reg,
    existDir,
    sizeDir,
};

void _SYS_DirForget(void) { mounts = nullptr; }

void _SYS_DirDone(void) {
    for (SYS_List_p node = mounts; node != nullptr; node = node->next) releaseMount((DirMount_t *)node->data);
    if (mounts != nullptr) SYS_ListRemove(mounts);
    mounts = nullptr;
}
