/*
 * file.cpp: the virtual file layer. A name is served by the first handler of a fixed chain (regular file
 * system, mounted directories, mounted pack archives) that reports having it; the open file record copies
 * that handler's routines, and every open record sits in a process-wide list until it is closed. Text
 * readers take whole lines through SYS_FileGetLine, the same for every handler.
 * Depends on: log, mem, list; the handlers in file-regularfile, file-dir and file-pack.
 */
#include "base/file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/base_int.h"
#include "base/log.h"
#include "base/mem.h"

/* ---- state ---- */

// The chain, in the order a name is looked up.
static const SYS_FileHandler_t *const handlerChain[] = {
    &SYS_FileHandler_reg,   // loose files win
    &SYS_FileHandler_dir,   // then mounted directories
    &SYS_FileHandler_pack,  // then mounted pack archives
    nullptr,
};

static SYS_List_p openFiles = nullptr;  // every open record, newest first

/* ---- internal ---- */

// The handler that has name, or null: then the error word is ERR_NO_MEMORY when a handler ran out of memory
// while looking (whether the name exists is unknown), else ERR_NOT_FOUND.
static const SYS_FileHandler_t *findHandler(const char *name) {
    for (int32 i = 0; handlerChain[i] != nullptr; i++) {
        errClear();
        if (handlerChain[i]->exist(name) == 0) return handlerChain[i];
        if (errPeekLastError() == ERR_NO_MEMORY) return nullptr;
    }
    errSetLastError(ERR_NOT_FOUND);
    return nullptr;
}

static bool lookupRanOutOfMemory(void) { return errPeekLastError() == ERR_NO_MEMORY; }

// Builds the record, runs the handler's open and lists the record; reports failures with the name.
static SYS_File_p openWith(const SYS_FileHandler_t *handler, const char *name, int32 mode) {
    SYS_File_p file = (SYS_File_p)SYS_MemGet(sizeof(SYS_File_t), "SYS_FileOpen");
    char *copy = file != nullptr ? SYS_StrDup(name) : nullptr;
    if (copy == nullptr) {
        SYS_MemFree(&file);
        errSetLastErrorEx(ERR_NO_MEMORY, name);
        return nullptr;
    }
    file->name = copy;
    file->mode = mode;
    file->size = -1;
    file->handler = handler;
    file->seek = handler->seek;
    file->read = handler->read;
    file->getstr = handler->getstr;
    file->putstr = handler->putstr;
    file->write = handler->write;
    file->eof = handler->eof;
    file->tell = handler->tell;
    file->close = handler->close;
    file->exist = handler->exist;
    file->sizeOf = handler->size;
    errClear();
    if (handler->open(file) == 0) {
        SYS_List_p list = SYS_ListAddFirst(openFiles, file);
        if (list != nullptr) {
            openFiles = list;
            errClear();
            return file;
        }
        file->close(file);
        errSetLastError(ERR_NO_MEMORY);
    }
    int32 code = errGetLastError();
    if (code == ERR_NONE) code = ERR_NOT_FOUND;  // a handler that gave no reason: the file cannot be opened
    SYS_MemFree(&file->name);
    SYS_MemFree(&file);
    errSetLastErrorEx(code, name);
    return nullptr;
}

/* ---- public ---- */

SYS_File_p SYS_FileOpen(const char *name, int32 mode) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    SYS_MSG(2 * SYS_dbgFile, "file", "opening %s...\n", name);
    const SYS_FileHandler_t *handler = findHandler(name);
    if (handler == nullptr && lookupRanOutOfMemory()) {
        errSetLastErrorEx(ERR_NO_MEMORY, name);
        return nullptr;
    }
    if (handler == nullptr && (mode & SYS_FILE_WRITE)) handler = &SYS_FileHandler_reg;
    if (handler == nullptr) {
        errSetLastErrorEx(ERR_UNSUPPORTED, name);
        return nullptr;
    }
    return openWith(handler, name, mode);
}

SYS_File_p SYS_FileOpenHandler(const SYS_FileHandler_t *handler, const char *name, int32 mode) {
    errClear();
    if (handler == nullptr || name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    return openWith(handler, name, mode);
}

SYS_List_p SYS_FileGetOpenList(void) {
    errClear();
    return openFiles;
}

void SYS_FileDone(void) {
    errClear();
    _SYS_PackDone();
    _SYS_DirDone();
    while (openFiles != nullptr) SYS_FileClose((SYS_File_p)openFiles->data);
}

void _SYS_FileForget(void) {
    openFiles = nullptr;
    _SYS_DirForget();
    _SYS_PackForget();
}

// A file record that can be used: what SYS_FileOpen returned on success and not yet closed. A null record
// (SYS_FileOpen's failure) or one without its system handle is refused with code 10.
static bool usable(SYS_File_p file) {
    if (file != nullptr && file->handle != nullptr) return true;
    errSetLastError(ERR_INVALID_ARG);
    return false;
}

int32 SYS_FileSeek(SYS_File_p file, int32 offset) {
    errClear();
    if (!usable(file)) return -1;
    return file->seek(file, offset);
}

int32 SYS_FileRead(SYS_File_p file, void *buffer, int32 length) {
    errClear();
    if (!usable(file)) return -1;
    if (buffer == nullptr && length > 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    return file->read(file, buffer, length);
}

char *SYS_FileGetStr(SYS_File_p file, char *buffer, int32 size) {
    errClear();
    if (!usable(file)) return nullptr;
    if (buffer == nullptr || size <= 0) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    return file->getstr(file, buffer, size);
}

int32 SYS_FilePutStr(SYS_File_p file, const char *format, ...) {
    errClear();
    if (file == nullptr || format == nullptr || file->handle == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return file->putstr(file, text);
}

int32 SYS_FileWrite(SYS_File_p file, const void *buffer, int32 length) {
    errClear();
    if (!usable(file)) return -1;
    if (length < 0 || (buffer == nullptr && length > 0)) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    return file->write(file, buffer, length);
}

int32 SYS_FileEof(SYS_File_p file) {
    errClear();
    if (!usable(file)) return -1;
    return file->eof(file);
}

int32 SYS_FileTell(SYS_File_p file) {
    errClear();
    if (!usable(file)) return -1;
    return file->tell(file);
}

int32 SYS_FileClose(SYS_File_p file) {
    errClear();
    if (file == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    openFiles = SYS_ListDelItem(openFiles, file);
    file->close(file);
    SYS_MemFree(&file->name);
    SYS_MemFree(&file);
    errClear();
    return 0;
}

int32 SYS_FileExist(const char *name) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_NOT_FOUND);
        return -1;
    }
    if (findHandler(name) != nullptr) {
        errClear();
        return 0;
    }
    errSetLastError(lookupRanOutOfMemory() ? ERR_NO_MEMORY : ERR_NOT_FOUND);
    return -1;
}

int32 SYS_FileSize(const char *name) {
    errClear();
    const SYS_FileHandler_t *handler = name != nullptr ? findHandler(name) : nullptr;
    if (handler == nullptr) {
        errSetLastError(name != nullptr && lookupRanOutOfMemory() ? ERR_NO_MEMORY : ERR_NOT_FOUND);
        return -1;
    }
    errClear();
    return handler->size(name);
}

int32 SYS_FilePackOpen(const char *name) {
    errClear();
    bool outOfMemory = false;  // a handler that ran out of memory may have been the one to serve it
    for (int32 i = 0; handlerChain[i] != nullptr; i++) {
        if (handlerChain[i]->mount == nullptr) continue;
        errClear();
        if (handlerChain[i]->mount(name) == 0) {
            errClear();
            return 0;
        }
        if (errGetLastError() == ERR_NO_MEMORY) outOfMemory = true;
    }
    errSetLastError(outOfMemory ? ERR_NO_MEMORY : ERR_UNSUPPORTED);
    return -1;
}

char *SYS_FileGetLine(SYS_File_p file, char *buffer, int32 size) {
    errClear();
    if (!usable(file)) return nullptr;
    if (buffer == nullptr || size <= 1) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    if (file->getstr(file, buffer, size) == nullptr) return nullptr;
    size_t length = strlen(buffer);
    bool cut = length == (size_t)size - 1 && buffer[length - 1] != '\n';
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) buffer[--length] = '\0';
    while (cut) {
        char rest[256];
        if (file->getstr(file, rest, sizeof(rest)) == nullptr) break;
        size_t n = strlen(rest);
        cut = n == sizeof(rest) - 1 && rest[n - 1] != '\n';
    }
    return buffer;
}
