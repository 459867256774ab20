/*
 * os.h: the small operating-system services that differ between platforms, behind one interface. Each
 * platform has one source file (os-posix.cpp, os-win32.cpp); the build picks the one for its target.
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
void osLocalTime(time_t when, struct tm *local);
// Physical memory in bytes (counted in 64 bits): total and available; false when unknown.
bool osMemory(uint64 *total, uint64 *avail);
// The system's names: OS type ("Linux", "Windows"), distribution or edition, kernel or build version.
void osSystemNames(std::string *type, std::string *distrib, std::string *kernel);

/* ---- files and folders ---- */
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

#endif
