/*
 * read.cpp: the texture library's default file input: whole files read through the framework file layer
 * (so texture names resolve in mounted directories and pack archives too). At most one file is open.
 * Depends on: base (file layer, tracked memory, error word).
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tl/tl_int.h"

/* ---- state ---- */

static struct TxReadState {
    SYS_File_p file;
    int32 fileSize;
    char *fileName;
} txRead;

/* ---- internal ---- */

static int32 txIClose(void) {
    SYS_MemFree(&txRead.fileName);
    if (txRead.file != nullptr) SYS_FileClose(txRead.file);
    txRead.file = nullptr;
    txRead.fileSize = 0;
    return 0;
}

static int32 txIOpen(const char *name) {
    if (txRead.file != nullptr) txIClose();
    int32 size = name != nullptr ? SYS_FileSize(name) : -1;
    SYS_File_p file = size >= 0 ? SYS_FileOpen(name, SYS_FILE_READ) : nullptr;
    if (file == nullptr) {
        errSetLastError(errGetLastError() == ERR_NO_MEMORY ? ERR_NO_MEMORY : ERR_NOT_FOUND);
        return -1;
    }
    txRead.file = file;
    txRead.fileSize = size;
    txRead.fileName = SYS_StrDup(name);
    return 0;
}

// The whole file in a buffer of twice its size (zero-filled past the data).
static uint8 *txIRead(void) {
    if (txRead.file == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    uint64 capacity = (uint64)txRead.fileSize * 2;
    uint8 *buffer = capacity <= TX_MAX_BYTES ? (uint8 *)TX_ALLOC(capacity, "txIRead") : nullptr;
    if (buffer == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    errno = 0;
    int32 got = txRead.fileSize > 0 ? SYS_FileRead(txRead.file, buffer, txRead.fileSize) : 0;
    if (got < txRead.fileSize) {
        printf("! %s\n", strerror(errno));
        SYS_MemFree(&buffer);
        errSetLastError(TX_ERR_READ);
        return nullptr;
    }
    return buffer;
}

static int32 txIFSize(void) { return txRead.fileSize; }

static int32 txISize(const char *name) { return name != nullptr ? SYS_FileSize(name) : -1; }

/* ---- public ---- */

const txFunctions txDefaultFunctions = {txIOpen, txIRead, txIFSize, txIClose, txISize};
