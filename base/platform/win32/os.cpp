/*
 * win32/os.cpp: the operating-system services on Windows.
 * Depends on: kernel32 (GetVersionExA, GlobalMemoryStatusEx, FindFirstFileA, GetModuleFileNameW),
 * shell32 (the desktop folder).
 */
#include "base/platform/os.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <direct.h>

#include "base/thread.h"

// Answers the operating-system services with Win32 calls and turns their failures into plain
// values such as false, 0.0 or an empty string. Paths handed out as strings pass through
// forwardSlashes, so callers see "/" between levels; those from the wide-character calls go
// through utf8 first. The functions keep no data of their own, but osChangeDir moves the working
// folder of the whole process, which decides what relative paths mean to the others.
static std::string forwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Converts in two calls, the first only to learn the size. With -1 as the input length that size
// includes the terminator: "ab" gives 3, the string is made 3 long, filled, then cut to 2. A size
// of 1 is an empty text and 0 a failure; both return "".
static std::string utf8(const wchar_t *text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return "";
    std::string out((size_t)size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize((size_t)size - 1);
    return out;
}

/* ---- threads ---- */

uint32 osThreadId(void) { return (uint32)GetCurrentThreadId(); }

void osThreadPriority(int32 priority) {
    int level;
    switch (priority) {
        case SYS_PRIO_BELOW: level = THREAD_PRIORITY_BELOW_NORMAL; break;
        case SYS_PRIO_NORMAL: level = THREAD_PRIORITY_NORMAL; break;
        case SYS_PRIO_ABOVE: level = THREAD_PRIORITY_ABOVE_NORMAL; break;
        case SYS_PRIO_HIGHEST: level = THREAD_PRIORITY_HIGHEST; break;
        // A code outside these four leaves the thread's priority alone.
        default: return;
    }
    SetThreadPriority(GetCurrentThread(), level);
}

void osYield(void) { SwitchToThread(); }

/* ---- clock and memory ---- */

double osClock(void) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    // The counter runs in ticks of the system's own frequency: 25000000 ticks at 10000000 per
    // second are 2500.0 ms. Dividing as double keeps the fractions.
    return (double)now.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

// Kernel and user time of the calling thread, counted by the system in 100 ns steps.
double osThreadCpuTime(void) {
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0.0;
    ULARGE_INTEGER k, u;
    // A FILETIME is two 32-bit halves; joining them through ULARGE_INTEGER allows the sum in 64
    // bits.
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    // 10000 steps of 100 ns make a millisecond, so a sum of 250000 steps is 25.0 ms.
    return (double)(k.QuadPart + u.QuadPart) / 10000.0;
}

void osSleep(uint32 milliseconds) { Sleep(milliseconds); }

void osLocalTime(time_t when, struct tm *local) { localtime_s(local, &when); }

bool osMemory(uint64 *total, uint64 *avail) {
    MEMORYSTATUSEX status;
    // The call fails unless the record states its own size first.
    status.dwLength = sizeof(status);
    *total = *avail = 0;
    if (!GlobalMemoryStatusEx(&status)) return false;
    *total = status.ullTotalPhys;
    *avail = status.ullAvailPhys;
    return true;
}

void osSystemNames(std::string *type, std::string *distrib, std::string *kernel) {
    *type = "Windows";
    *distrib = "unknown";
    *kernel = "unknown";
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof(version));
    // Set after the zeroing, which would wipe it; GetVersionExA tells by this size which form of
    // the record it was given.
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL known = GetVersionExA(&version);
#pragma GCC diagnostic pop
    if (!known) return;
    char text[256];
    // The blank before the service pack is written only if there is one: version 6.1 with "Service
    // Pack 1" gives "Windows NT 6.1 Service Pack 1", without it "Windows NT 6.1".
    snprintf(text, sizeof(text), "Windows NT %lu.%lu%s%s", version.dwMajorVersion, version.dwMinorVersion,
             version.szCSDVersion[0] != '\0' ? " " : "", version.szCSDVersion);
    *distrib = text;
    snprintf(text, sizeof(text), "%lu.%lu.%lu", version.dwMajorVersion, version.dwMinorVersion,
             version.dwBuildNumber);
    *kernel = text;
}

/* ---- files and folders ---- */

int32 osPathKind(const char *path, int64 *size) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (size != nullptr) *size = 0;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info)) return OS_PATH_NONE;
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
    // and low 5 make 4294967301 bytes.
    if (size != nullptr) *size = (int64)(((uint64)info.nFileSizeHigh << 32) | info.nFileSizeLow);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return OS_PATH_DIR;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) ? OS_PATH_OTHER : OS_PATH_FILE;
}

bool osReadable(const char *path) {
    if (osPathKind(path, nullptr) == OS_PATH_DIR) return true;  // as a folder's listing may be read
    // Tries a real open and closes it again. Sharing read, write and delete lets the attempt
    // succeed beside other programs that already have the file open for writing.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool osChangeDir(const char *path) { return SetCurrentDirectoryA(path) != 0; }

bool osListDir(const std::string &dir, const std::string &mask, std::vector<std::string> *names) {
    std::string pattern = (dir.empty() ? std::string("./") : dir + "/") + mask;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // No match is an empty listing; a folder that is not there is a failure.
        DWORD attributes = GetFileAttributesA(dir.empty() ? "." : dir.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    // FindFirstFileA has already delivered the first match, so it is stored before the next is
    // asked for. Names are appended to what the vector holds.
    do {
        names->push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

int32 osMakeDir(const char *path) {
    if (_mkdir(path) == 0) return 0;
    // _mkdir gives ENOENT when a level above is missing; an existing folder gives another code and
    // so -1.
    return errno == ENOENT ? 1 : -1;
}

bool osIsLink(const char *path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool osIsAbsolute(const char *path) {
    if (path[0] == '/' || path[0] == '\\') return true;
    // The tests run left to right and stop at the first mismatch, so a short path is not read past
    // its terminator. "C:x" is relative to the drive's current folder and yields false.
    return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
           (path[2] == '/' || path[2] == '\\');
}

std::string osWorkingDir(void) {
    wchar_t dir[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, dir);
    // If the buffer is too small the call returns the size it needs, which is above MAX_PATH, and
    // dir holds no usable path.
    if (length == 0 || length > MAX_PATH) return "";
    return forwardSlashes(utf8(dir));
}

const char *osSeparators(void) { return "/\\"; }

std::string osRealPath(const char *path) {
    // The two buffers take 128 KB of the calling thread's stack.
    wchar_t wide[32768], full[32768];
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 32768) == 0) return "";
    DWORD length = GetFullPathNameW(wide, 32768, full, nullptr);
    // GetFullPathNameW works on the text alone and also accepts paths that do not exist, so the
    // attributes are asked for to prove that something is there. Links are not resolved.
    if (length == 0 || length >= 32768 || GetFileAttributesW(full) == INVALID_FILE_ATTRIBUTES) return "";
    return forwardSlashes(utf8(full));
}

std::string osProgramPath(void) {
    wchar_t path[32768];
    DWORD length = GetModuleFileNameW(nullptr, path, sizeof(path) / sizeof(path[0]));
    // A result as long as the buffer means the path was cut off.
    if (length == 0 || length >= sizeof(path) / sizeof(path[0])) return "";
    return forwardSlashes(utf8(path));
}

std::string osDesktopDir(void) {
    char path[MAX_PATH];
    // FALSE asks the system not to create the folder if it is missing.
    if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) return "";
    return forwardSlashes(path);
}

/* ---- the user's screen ---- */

bool osHasDisplay(void) { return true; }

bool osErrorIsTerminal(void) {
    DWORD mode;
    // The call succeeds only for a console handle, so a file or pipe yields false; the mode itself
    // is not used.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
