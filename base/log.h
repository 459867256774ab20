/*
 * log.h: the error word and the process-wide log.
 *
 * The error word is one int32 code with read-and-clear access and an optional callback that receives a
 * code and a text. The log writes one line per call to a file (opened and closed per line) and, when
 * asked, to standard output; module lines carry the tag "[module][file:line:function()] ".
 * Depends on: thread (mutexes), mem (the stored file name), cfg (the options read at start-up).
 */
#ifndef VELTROM_BASE_LOG_H
#define VELTROM_BASE_LOG_H

#include "base/cfg.h"
#include "base/types.h"

/* ---- error codes shared by every subsystem ---- */
enum {
    ERR_NONE = 0,
    ERR_NOT_FOUND = 1,       // file, entry or item not found, or it cannot be opened
    ERR_NO_MEMORY = 5,       // a tracked allocation failed
    ERR_COMP_LEVEL = 6,      // compression level out of range
    ERR_COMPRESSION = 8,     // compressing or uncompressing failed
    ERR_CREATE_FILE = 9,     // a file could not be created for writing
    ERR_INVALID_ARG = 10,    // null pointer, zero length, unknown kind or missing option value
    ERR_UNSUPPORTED = 11,    // no handler can serve the request, or the operation is not supported
    ERR_NOT_A_PACK = 12,     // wrong pack archive signature
    ERR_FONT_INIT = 13,      // the font library could not be initialised
    ERR_NO_SUCH_ITEM = 14,   // no item with the given name or number
    ERR_NO_CPUID = 100,      // the processor has no CPUID instruction
    ERR_DL_NOT_FOUND = 200,  // module file not found
    ERR_DL_LOAD = 201,       // module could not be loaded for another reason
    ERR_DL_NO_HANDLE = 202,  // no module handle
    ERR_DL_RELEASE = 203,    // module could not be released
};

/* ---- error word ---- */
typedef int32 (*errCallback_t)(int32 code, const char *text);

void errClear(void);
void errSetLastError(int32 code);
int32 errGetLastError(void);   // returns the code and clears it
int32 errPeekLastError(void);  // returns the code and leaves it in place
int32 errSetLastErrorEx(int32 code, const char *text);
void errSetCallback(errCallback_t callback);
errCallback_t errGetCallback(void);  // the callback in place, so a caller can set it back

/* ---- log ---- */
enum {
    SYS_DBG_ON = 1,      // logging on
    SYS_DBG_STDOUT = 2,  // every line is also written to standard output
    SYS_DBG_STAMP = 4,   // every line is preceded by a time stamp and a blank
};

int32 SYS_DbgSetFlag(int32 flags);
int32 SYS_DbgGetFlag(void);
int32 SYS_DbgLogFile(const char *name);
void SYS_DbgPrintf(int32 stamp, const char *format, ...) __attribute__((format(printf, 2, 3)));
void SYS_DbgLog(const char *text);
void SYS_DbgMessage(int32 level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void SYS_DbgInit(void);
void SYS_DbgDone(void);

// A new tracked string "YYYYMMDD hhmmss" of the local time; the caller releases it.
char *SYS_TimeStamp(void);

// The log's options ("v", "c", "debug-log", the module switches ...), read by SYS_DbgInit.
extern const SYS_Option_t SYS_DbgOptions[];

// Module switches read at start-up: 0 or 1 each.
extern int32 SYS_dbgAll;
extern int32 SYS_dbgFile;
extern int32 SYS_dbgDl;
extern int32 SYS_dbgInfo;
extern int32 SYS_dbgCpu;
extern int32 SYS_dbgBase;
extern int32 SYS_dbgXml;
extern int32 SYS_dbgDlSymbols;

// One module line: "[tag][file:line:function()] text" at the given level.
#define SYS_MSG(level, tag, fmt, ...) \
    SYS_DbgMessage((level), "[" tag "][%s:%d:%s()] " fmt, SYS_SRC, __LINE__, __func__, ##__VA_ARGS__)

#endif
