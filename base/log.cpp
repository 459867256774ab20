/*
 * log.cpp: the error word and the process-wide log.
 *
 * The error word is guarded by a lock that lives as long as the process, so it works before start-up and after
 * shutdown alike. Log lines are formatted on the caller's stack (no tracked allocation ever happens inside a
 * log line), copied to standard output when asked, and appended to the log file, which is opened and closed
 * for every line so that a crash never loses what was written before it.
 * Depends on: thread (log mutex), mem (stored file name), cfg (options), main (start directory).
 */
#include "base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/cfg.h"
#include "base/info.h"
#include "base/main.h"
#include "base/mem.h"
#include "base/platform/os.h"
#include "base/thread.h"

/* ---- state ---- */

#define LOG_LINE_SIZE 4096  // a line holds at most 4095 characters; a longer one is cut with a mark
#define LOG_DEFAULT_FILE "debug.log"

static struct LogState {
    // The error word.
    std::mutex errLock;  // guards errCode; lives until the process ends
    int32 errCode = 0;
    std::atomic<errCallback_t> errCallback{nullptr};

    // The log.
    std::atomic<int32> flags{0};
    char *fileName = nullptr;  // tracked copy; null means the default name
    std::atomic<SYS_Thread_Mutex_p> mutex{nullptr};
} logState;

int32 SYS_dbgAll = 0;
int32 SYS_dbgFile = 0;
int32 SYS_dbgDl = 0;
int32 SYS_dbgInfo = 0;
int32 SYS_dbgCpu = 0;
int32 SYS_dbgBase = 0;
int32 SYS_dbgXml = 0;
int32 SYS_dbgDlSymbols = 0;

/* ---- error word ---- */

void errClear(void) {
    std::lock_guard<std::mutex> hold(logState.errLock);
    logState.errCode = 0;
}

void errSetLastError(int32 code) {
    std::lock_guard<std::mutex> hold(logState.errLock);
    logState.errCode = code;
}

int32 errGetLastError(void) {
    std::lock_guard<std::mutex> hold(logState.errLock);
    int32 code = logState.errCode;
    logState.errCode = 0;
    return code;
}

int32 errPeekLastError(void) {
    std::lock_guard<std::mutex> hold(logState.errLock);
    return logState.errCode;
}

int32 errSetLastErrorEx(int32 code, const char *text) {
    errSetLastError(code);
    errCallback_t callback = logState.errCallback.load();
    if (text != nullptr && callback != nullptr) return callback(code, text);
    return 0;
}

void errSetCallback(errCallback_t callback) { logState.errCallback.store(callback); }

errCallback_t errGetCallback(void) { return logState.errCallback.load(); }

/* ---- internal ---- */

// "YYYYMMDD hhmmss"; out holds at least 40 bytes, more than any date needs.
static void formatTimeStamp(char *out, size_t size) {
    time_t now = time(nullptr);
    struct tm local;
    osLocalTime(now, &local);
    snprintf(out, size, "%d%02d%02d %02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec);
}

// Writes one finished line to standard output and the log file; the caller holds the log mutex.
static void writeLine(const char *line, bool withStamp) {
    char stamp[48] = "";
    int32 flags = logState.flags.load();
    if (withStamp && (flags & SYS_DBG_STAMP)) {
        formatTimeStamp(stamp, sizeof(stamp));
        strcat(stamp, " ");
    }
    if (flags & SYS_DBG_STDOUT) {
        fputs(stamp, stdout);
        fputs(line, stdout);
        fflush(stdout);
    }
    FILE *file = fopen(logState.fileName ? logState.fileName : LOG_DEFAULT_FILE, "a+");
    if (file == nullptr) return;
    fputs(stamp, file);
    fputs(line, file);
    fclose(file);
}

// A line longer than the buffer is cut so that it still ends with its own line end, behind a mark that says
// how long it was: the next record never runs on from a cut one. `length` is the whole line's length.
static void markCut(char *line, size_t size, int length) {
    char mark[64];
    int markLength = snprintf(mark, sizeof(mark), " [... cut: %d characters]\n", length);
    size_t at = size - 1 - (size_t)markLength;
    while (at > 0 && ((uint8)line[at] & 0xC0) == 0x80) at--;  // not inside a UTF-8 sequence
    memcpy(line + at, mark, (size_t)markLength + 1);
}

static const char *levelPrefix(int32 level) {
    switch (level) {
        case 1: return "[wrn]";
        case 3: return "[err]";
        default: return "";
    }
}

/* ---- log ---- */

int32 SYS_DbgSetFlag(int32 flags) {
    errClear();
    logState.flags.store(flags);
    return 0;
}

int32 SYS_DbgGetFlag(void) {
    errClear();
    return logState.flags.load();
}

int32 SYS_DbgLogFile(const char *name) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    char path[4096];
    SYS_StartPath(name, path, sizeof(path));
    char *copy = SYS_StrDup(path);
    if (copy == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    SYS_MutexLock(logState.mutex);
    char *old = logState.fileName;
    logState.fileName = copy;
    SYS_MutexUnlock(logState.mutex);
    SYS_MemFree(&old);
    return 0;
}

// The writers leave the error word as it is: a failure is logged after its code is set, and that code must
// still reach the caller.
void SYS_DbgPrintf(int32 stamp, const char *format, ...) {
    if (!(logState.flags.load() & SYS_DBG_ON)) return;
    char line[LOG_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (length >= (int)sizeof(line)) markCut(line, sizeof(line), length);
    SYS_MutexLock(logState.mutex);
    writeLine(line, stamp != 0);
    SYS_MutexUnlock(logState.mutex);
}

void SYS_DbgLog(const char *text) { SYS_DbgPrintf(1, "%s", text); }

void SYS_DbgMessage(int32 level, const char *format, ...) {
    if (!(logState.flags.load() & SYS_DBG_ON)) return;
    if (level == 0 && !SYS_dbgAll) return;
    char line[LOG_LINE_SIZE];
    size_t prefixLength = strlen(levelPrefix(level));
    memcpy(line, levelPrefix(level), prefixLength + 1);
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line + prefixLength, sizeof(line) - prefixLength, format, args);
    va_end(args);
    if (length >= (int)(sizeof(line) - prefixLength)) markCut(line, sizeof(line), (int)prefixLength + length);
    SYS_MutexLock(logState.mutex);
    writeLine(line, true);
    SYS_MutexUnlock(logState.mutex);
}

char *SYS_TimeStamp(void) {
    errClear();
    char stamp[48];
    formatTimeStamp(stamp, sizeof(stamp));
    char *copy = SYS_StrDup(stamp);
    if (copy == nullptr) errSetLastError(ERR_NO_MEMORY);
    return copy;
}

/* ---- start-up and shutdown ---- */

// What the options ask of the log; read at start-up.
static struct {
    int32 file, console, stamp, append, dlSymbols;
    const char *fileName;
} logAsked;

const SYS_Option_t SYS_DbgOptions[] = {
    {"v", SYS_CFG_PRESENCE, 0, &logAsked.file, nullptr, nullptr, "write the log file (debug.log)"},
    {"c", SYS_CFG_PRESENCE, 0, &logAsked.console, nullptr, nullptr, "write the log file and copy every line to standard output"},
    {"debug-log", SYS_CFG_STRING, 1, &logAsked.fileName, nullptr, "NAME", "log file name instead of debug.log"},
    {"debug-append", SYS_CFG_PRESENCE, 0, &logAsked.append, nullptr, nullptr, "keep the existing log file instead of starting a new one"},
    {"debug-ts", SYS_CFG_PRESENCE, 0, &logAsked.stamp, nullptr, nullptr, "a time stamp in front of every log line"},
    {"debug-all", SYS_CFG_PRESENCE, 0, &SYS_dbgAll, nullptr, nullptr, "also write the lines of modules whose own switch is off"},
    {"debug-file", SYS_CFG_PRESENCE, 0, &SYS_dbgFile, nullptr, nullptr, "log lines of the file layer and packs"},
    {"debug-dl", SYS_CFG_PRESENCE, 0, &SYS_dbgDl, nullptr, nullptr, "log lines of the module loader"},
    {"debug-info", SYS_CFG_PRESENCE, 0, &SYS_dbgInfo, nullptr, nullptr, "log lines of the system information"},
    {"debug-cpu", SYS_CFG_PRESENCE, 0, &SYS_dbgCpu, nullptr, nullptr, "log lines of the processor detection"},
    {"debug-base", SYS_CFG_PRESENCE, 0, &SYS_dbgBase, nullptr, nullptr, "log lines of the framework start-up"},
    {"debug-xml", SYS_CFG_PRESENCE, 0, &SYS_dbgXml, nullptr, nullptr, "log lines of the XML reader"},
    {"debug-dlsymbols", SYS_CFG_PRESENCE, 0, &logAsked.dlSymbols, nullptr, nullptr, "log symbols a module does not export"},
    SYS_CFG_END,
};

void SYS_DbgInit(void) {
    errClear();
    logAsked.fileName = nullptr;
    SYS_CfgRead(SYS_DbgOptions);

    int32 flags = 0;
    if (logAsked.file) flags = SYS_DBG_ON;
    if (logAsked.console) flags = SYS_DBG_ON | SYS_DBG_STDOUT;
    if (flags == 0) return;
    if (logAsked.stamp) flags |= SYS_DBG_STAMP;
    logState.flags.store(flags);

    if (logState.fileName == nullptr) {
        SYS_DbgLogFile(logAsked.fileName ? logAsked.fileName : LOG_DEFAULT_FILE);
        if (!logAsked.append && logState.fileName != nullptr) remove(logState.fileName);
    }
    logState.mutex = SYS_MutexCreate();
    SYS_dbgDlSymbols = logAsked.dlSymbols;

    char stamp[48];
    formatTimeStamp(stamp, sizeof(stamp));
    const char *application = SYS_CfgItem(0);
    SYS_DbgPrintf(0, "\n\n");
    SYS_DbgPrintf(1, "--- quill!tarnvale application framework 0.85\n");
    SYS_DbgPrintf(1, "--- started : %s\n", stamp);
    SYS_DbgPrintf(1, "--- application : %s\n\n", application ? application : "");
    SYS_DetectSystem();
}

void SYS_DbgDone(void) {
    errClear();
    SYS_DbgPrintf(1, "\n--- End of log.\n\n");
    // Nothing is written after the end line: later lines (the leak report's) would otherwise start a stray
    // default log file.
    logState.flags.store(0);
    SYS_Thread_Mutex_p mutex = logState.mutex;
    SYS_MutexLock(mutex);
    char *name = logState.fileName;
    logState.fileName = nullptr;
    logState.mutex = nullptr;
    SYS_MutexUnlock(mutex);
    SYS_MemFree(&name);
    SYS_MutexDestroy(mutex);
}
