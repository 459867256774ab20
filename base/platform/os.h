/*
 * os.h: the small operating-system services that differ between platforms, behind one interface. Each
 * platform has one source file (posix/os.cpp, win32/os.cpp); the build picks the folder for its target.
 * Internal to base: callers above base reach these services through base's public functions.
 * Paths passed in and out use "/" between levels; the Windows file accepts and turns "\" into "/".
 * Depends on: nothing but the system.
 */
#ifndef VELTROM_BASE_OS_H
#define VELTROM_BASE_OS_H

#include <ctime>
#include <string>
#include <vector>

#include "base/types.h"

/* ---- threads ---- */
uint32 osThreadId(void);                   // the calling thread's system id
void osThreadPriority(int32 priority);     // a SYS_PRIO_* code; a refusal leaves the thread as it is
void osYield(void);                        // gives the processor to another thread

/* ---- clock and memory ---- */

double osClock(void);                      // a steady clock in milliseconds (fractions kept); never goes back
double osThreadCpuTime(void);              // the calling thread's processor time in milliseconds; 0 when unknown
void osSleep(uint32 milliseconds);         // at least that long, an interruption resumed
void osLocalTime(time_t when, struct tm *local);
// Physical memory in bytes (counted in 64 bits): total and available; false when unknown.
bool osMemory(uint64 *total, uint64 *avail);
// The system's names: OS type ("Linux", "Windows"), distribution or edition, kernel or build version.
void osSystemNames(std::string *type, std::string *distrib, std::string *kernel);

/* ---- files and folders ---- */

enum { OS_PATH_NONE = 0, OS_PATH_FILE = 1, OS_PATH_DIR = 2, OS_PATH_OTHER = 3 };
// What a path names (OS_PATH_*) and the size the system gives it in bytes (a file's length; what a folder
// reports differs between systems); OS_PATH_NONE when nothing is there.
int32 osPathKind(const char *path, int64 *size);
bool osReadable(const char *path);         // an existing file or folder the process may read
bool osChangeDir(const char *path);        // makes the folder the working folder; false when it cannot
// Names in folder dir (empty: the working folder) matching a "*"/"?" wildcard mask, "." and ".." as the
// system lists them; false when the folder cannot be read.
bool osListDir(const std::string &dir, const std::string &mask, std::vector<std::string> *names);
// Creates one folder: 0 made, 1 its parent is missing, -1 another failure (it exists, no right, ...).
int32 osMakeDir(const char *path);
bool osIsLink(const char *path);           // a symbolic link or another redirection of the system
bool osIsAbsolute(const char *path);       // "/x", and on Windows "C:/x", "C:\x", "\\server\x"
const char *osSeparators(void);            // the characters between a path's levels: "/"; on Windows "/" and "\"
std::string osWorkingDir(void);            // "" when unknown
// The absolute form of a path that exists, "." and ".." resolved (and links, where the system has them);
// "" when it does not exist.
std::string osRealPath(const char *path);
std::string osProgramPath(void);           // the running program file, "" when unknown
std::string osDesktopDir(void);            // the user's desktop folder, "" when unknown

/* ---- the user's screen ---- */
bool osHasDisplay(void);                   // whether windows and message boxes can be shown
bool osErrorIsTerminal(void);              // whether standard error goes to a terminal (not a file or pipe)

#endif
