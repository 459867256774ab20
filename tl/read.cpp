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

static SYS_File_p txFile = nullptr;
static int32 txFileSize = 0;
static char *txFileName = nullptr;

/* ---- internal ---- */

static int32 txIClose(void) {
    SYS_MemFree(&txFileName);
    if (txFile != nullptr) SYS_FileClose(txFile);
    txFile = nullptr;
    txFileSize = 0;
    return 0;
}

static int32 txIOpen(const char *name) {
    if (txFile != nullptr) txIClose();
    int32 size = name != nullptr ? SYS_FileSize(name) : -1;
    SYS_File_p file = size >= 0 ? SYS_FileOpen(name, SYS_FILE_READ) : nullptr;
    if (file == nullptr) {
        errSetLastError(errGetLastError() == ERR_NO_MEMORY ? ERR_NO_MEMORY : ERR_NOT_FOUND);
        return -1;
    }
    txFile = file;
    txFileSize = size;
    txFileName = SYS_StrDup(name);
    return 0;
}

// The whole file in a buffer of twice its size (zero-filled past the data).
static uint8 *txIRead(void) {
    if (txFile == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    uint64 capacity = (uint64)txFileSize * 2;
    uint8 *buffer = capacity <= TX_MAX_BYTES ? (uint8 *)TX_ALLOC(capacity, "txIRead") : nullptr;
    if (buffer == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    errno = 0;
    int32 got = txFileSize > 0 ? SYS_FileRead(txFile, buffer, txFileSize) : 0;
    if (got < txFileSize) {
        printf("! %s\n", strerror(errno));
        SYS_MemFree(&buffer);
        errSetLastError(TX_ERR_READ);
        return nullptr;
    }
    return buffer;
}

static int32 txIFSize(void) { return txFileSize; }

static int32 txISize(const char *name) { return name != nullptr ? SYS_FileSize(name) : -1; }

/* ---- public ---- */

const txFunctions txDefaultFunctions = {txIOpen, txIRead, txIFSize, txIClose, txISize};
