/*
 * file-regularfile.cpp: the "Regular file handler": files of the real file system, opened by name (either
 * separator accepted) through the C library's streams. The directory handler reuses these routines.
 * Depends on: log, mem, file.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/base_int.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/platform/os.h"

/* ---- internal ---- */

// The name with every "\" turned into the platform's "/"; a new tracked string, or null with ERR_NO_MEMORY.
static char *platformName(const char *name) {
    char *copy = SYS_StrDup(name);
    if (copy == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    for (char *c = copy; *c != '\0'; c++) {
        if (*c == '\\') *c = '/';
    }
    return copy;
}

// What the name is (OS_PATH_*) and its size; -1 when the name could not be copied (code set).
static int32 kindOfName(const char *name, int64 *size) {
    char *path = platformName(name);
    if (path == nullptr) return -1;
    int32 kind = osPathKind(path, size);
    SYS_MemFree(&path);
    return kind;
}

static int32 sizeOrFail(int64 size) { return size <= INT32_MAX ? (int32)size : -1; }

static void streamMode(int32 mode, char *out) {
    int32 n = 0;
    if (mode & SYS_FILE_WRITE) out[n++] = 'w';
    else if (mode & SYS_FILE_APPEND) out[n++] = 'a';
    else out[n++] = 'r';
    out[n++] = (mode & SYS_FILE_TEXT) ? 't' : 'b';
    if (mode & SYS_FILE_WRITE) out[n++] = '+';
    out[n] = '\0';
}

/* ---- handler routines (shared with the directory handler) ---- */

int32 _SYS_FileOpen_reg(SYS_File_p file) {
    char *path = platformName(file->name);
    if (path == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    SYS_MSG(2 * SYS_dbgFile, "file-regularfile", "[SYS_FileOpen_reg] open : %s -> %s\n", file->name, path);
    char mode[4];
    streamMode(file->mode, mode);
    // The C library knows no "t"; text and binary are the same here.
    char libMode[4];
    int32 n = 0;
    for (const char *m = mode; *m != '\0'; m++) {
        if (*m != 't') libMode[n++] = *m;
    }
    libMode[n] = '\0';
    FILE *stream = nullptr;
    if (osPathKind(path, nullptr) == OS_PATH_DIR) errno = EISDIR;  // a directory is no file to open
    else stream = fopen(path, libMode);
    if (stream == nullptr) {
        int32 reason = errno;
        SYS_MSG(2 * SYS_dbgFile, "file-regularfile", "file open error: %s (%s) -> %s (%d)\n", file->name, mode,
                strerror(reason), reason);
        SYS_MemFree(&path);
        return -1;
    }
    file->handle = stream;
    int64 size = 0;
    file->size = osPathKind(path, &size) != OS_PATH_NONE ? sizeOrFail(size) : -1;
    SYS_MemFree(&path);
    return 0;
}

int32 _SYS_FileSeek_reg(SYS_File_p file, int32 offset) { return fseek((FILE *)file->handle, offset, SEEK_SET); }

int32 _SYS_FileRead_reg(SYS_File_p file, void *buffer, int32 length) {
    if (length <= 0) return 0;
    return (int32)fread(buffer, 1, (size_t)length, (FILE *)file->handle);
}

char *_SYS_FileGetStr_reg(SYS_File_p file, char *buffer, int32 size) {
    if (buffer == nullptr || size <= 0) return nullptr;
    if (fgets(buffer, size, (FILE *)file->handle) == nullptr) return nullptr;
    // Drop the line end: "\n", "\r\n" and "\n\r" all go.
    size_t length = strlen(buffer);
    for (int32 i = 0; i < 2 && length > 0; i++) {
        if (buffer[length - 1] != '\n' && buffer[length - 1] != '\r') break;
        buffer[--length] = '\0';
    }
    return buffer;
}

int32 _SYS_FilePutStr_reg(SYS_File_p file, const char *text) {
    fputs(text, (FILE *)file->handle);
    return 0;
}

int32 _SYS_FileWrite_reg(SYS_File_p file, const void *buffer, int32 length) {
    if (length < 0) return -1;
    if (length == 0) return 0;
    return fwrite(buffer, 1, (size_t)length, (FILE *)file->handle) == (size_t)length ? 0 : -1;
}

int32 _SYS_FileEof_reg(SYS_File_p file) { return feof((FILE *)file->handle); }

int32 _SYS_FileTell_reg(SYS_File_p file) { return (int32)ftell((FILE *)file->handle); }

int32 _SYS_FileClose_reg(SYS_File_p file) {
    if (file->handle != nullptr) fclose((FILE *)file->handle);
    file->handle = nullptr;
    return 0;
}

static int32 existReg(const char *name) {
    int32 kind = kindOfName(name, nullptr);
    return kind == -1 || kind == OS_PATH_NONE ? -1 : 0;
}

static int32 sizeReg(const char *name) {
    int64 size = 0;
    int32 kind = kindOfName(name, &size);
    return kind == -1 || kind == OS_PATH_NONE ? -1 : sizeOrFail(size);
}

/* ---- the handler ---- */

const SYS_FileHandler_t SYS_FileHandler_reg = {
    "Regular file handler",
    nullptr,  // mounts nothing
    _SYS_FileOpen_reg,
    _SYS_FileSeek_reg,
    _SYS_FileRead_reg,
    _SYS_FileGetStr_reg,
    _SYS_FilePutStr_reg,
    _SYS_FileWrite_reg,
    _SYS_FileEof_reg,
    _SYS_FileTell_reg,
    _SYS_FileClose_reg,
    existReg,
    sizeReg,
};
