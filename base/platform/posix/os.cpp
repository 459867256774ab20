/*
 * posix/os.cpp: the operating-system services on Linux and other POSIX systems.
 * Depends on: uname, sysinfo, /etc/os-release, /proc/self/exe.
 */
#include "base/platform/os.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include "base/base_int.h"
#include "base/thread.h"

// Answers each service with a libc or kernel call and turns a failure into a plain value such as
// 0.0, false, an empty string or OS_PATH_NONE, so callers need not look at errno. The functions
// keep no data between calls, but osChangeDir moves the working folder of the whole process, and
// with it the meaning of every relative path given to the others. The two clock functions share
// milliseconds, and osSystemNames takes the distribution's name from prettyName.
#define OS_RELEASE_FILE "/etc/os-release"

/* ---- threads ---- */

uint32 osThreadId(void) { return (uint32)gettid(); }

// Linux keeps a nice value per thread; a refusal for lack of privilege leaves the thread as it is.
void osThreadPriority(int32 priority) {
    // ok starts at 0, so the nice value is applied only if _SYS_ThreadNice reports that it has one
    // for this priority.
    int32 ok = 0;
    int32 nice = _SYS_ThreadNice(priority, &ok);
    if (ok) setpriority(PRIO_PROCESS, (id_t)gettid(), nice);
}

void osYield(void) { sched_yield(); }

/* ---- clock and memory ---- */

static double milliseconds(clockid_t clock) {
    struct timespec now;
    if (clock_gettime(clock, &now) != 0) return 0.0;
    // Seconds and nanoseconds are joined into one figure: 5 s and 250000000 ns give 5000.0 + 250.0
    // = 5250.0 ms.
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

double osClock(void) { return milliseconds(CLOCK_MONOTONIC); }
double osThreadCpuTime(void) { return milliseconds(CLOCK_THREAD_CPUTIME_ID); }

void osSleep(uint32 ms) {
    // nanosleep rejects a nanosecond part of a full second or more, hence the split: 2500 ms
    // becomes 2 s and 500000000 ns.
    struct timespec wait = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    // On an interruption nanosleep writes the time still to wait back into wait, so the next round
    // sleeps only the remainder and not the whole period again.
    while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
    }
}

void osLocalTime(time_t when, struct tm *local) { localtime_r(&when, local); }

bool osMemory(uint64 *total, uint64 *avail) {
    struct sysinfo memory;
    *total = *avail = 0;
    if (sysinfo(&memory) != 0) return false;
    *total = (uint64)memory.totalram * memory.mem_unit;
    *avail = (uint64)(memory.freeram + memory.bufferram) * memory.mem_unit;
    return true;
}

// The value of PRETTY_NAME in an os-release text, without its quotes; false when the file or key is missing.
static bool prettyName(const char *fileName, std::string *out) {
    FILE *file = fopen(fileName, "r");
    if (file == nullptr) return false;
    static const char key[] = "PRETTY_NAME=";
    char line[512];
    bool found = false;
    while (!found && fgets(line, sizeof(line), file) != nullptr) {
        // sizeof counts the terminator, so 12 characters are compared, and the value starts right
        // after the "=".
        if (strncmp(line, key, sizeof(key) - 1) != 0) continue;
        const char *value = line + sizeof(key) - 1;
        // Remembers and steps over an opening quote. Without one, quote is '\0' and the value runs
        // to the end of the line.
        char quote = (*value == '"' || *value == '\'') ? *value++ : '\0';
        out->clear();
        for (; *value != '\0' && *value != '\n' && *value != quote && out->size() < 255; value++) {
            // Inside double quotes a backslash is dropped and the character after it is taken as
            // it is, so "A \"B\" C" yields A "B" C and the inner quotes do not end the value.
            // Between single quotes a backslash stays an ordinary character.
            if (*value == '\\' && quote == '"' && value[1] != '\0' && value[1] != '\n') value++;
            out->push_back(*value);
        }
        // An empty value does not count as found; the search goes on with the next line.
        found = !out->empty();
    }
    fclose(file);
    return found;
}

void osSystemNames(std::string *type, std::string *distrib, std::string *kernel) {
    struct utsname names;
    bool named = uname(&names) == 0;
    *type = named ? names.sysname : "Linux";
    if (!prettyName(OS_RELEASE_FILE, distrib)) *distrib = "unknown";
    *kernel = named ? names.release : "unknown";
}

/* ---- files and folders ---- */

int32 osPathKind(const char *path, int64 *size) {
    struct stat info;
    if (size != nullptr) *size = 0;
    // stat follows links, so a link to a folder is reported as a folder and a dangling link as
    // nothing. osIsLink uses lstat to see the link itself.
    if (stat(path, &info) != 0) return OS_PATH_NONE;
    if (size != nullptr) *size = (int64)info.st_size;
    if (S_ISDIR(info.st_mode)) return OS_PATH_DIR;
    return S_ISREG(info.st_mode) ? OS_PATH_FILE : OS_PATH_OTHER;
}

bool osReadable(const char *path) { return access(path, R_OK) == 0; }

bool osChangeDir(const char *path) { return chdir(path) == 0; }

bool osListDir(const std::string &dir, const std::string &mask, std::vector<std::string> *names) {
    // Matches are appended to names in the order readdir gives them: nothing is cleared or sorted
    // here. With no fnmatch flags, "*" also matches names that begin with a dot.
    DIR *listing = opendir(dir.empty() ? "." : dir.c_str());
    if (listing == nullptr) return false;
    for (struct dirent *item = readdir(listing); item != nullptr; item = readdir(listing))
        if (fnmatch(mask.c_str(), item->d_name, 0) == 0) names->push_back(item->d_name);
    closedir(listing);
    return true;
}

int32 osMakeDir(const char *path) {
    if (mkdir(path, 0777) == 0) return 0;
    // ENOTDIR means that some level above is there but is not a folder; it is reported like a
    // missing parent. An existing path gives EEXIST and so -1.
    return (errno == ENOENT || errno == ENOTDIR) ? 1 : -1;
}

bool osIsLink(const char *path) {
    struct stat link;
    return lstat(path, &link) == 0 && S_ISLNK(link.st_mode);
}

bool osIsAbsolute(const char *path) { return path[0] == '/'; }

std::string osWorkingDir(void) {
    char dir[PATH_MAX];
    return getcwd(dir, sizeof(dir)) != nullptr ? dir : "";
}

const char *osSeparators(void) { return "/"; }

std::string osRealPath(const char *path) {
    // With a null buffer realpath allocates the result, which is copied and then freed here. On
    // failure it is null, which free accepts.
    char *resolved = realpath(path, nullptr);
    std::string result = resolved != nullptr ? resolved : "";
    free(resolved);
    return result;
}

std::string osProgramPath(void) {
    char exe[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0) return "";
    // readlink writes no terminator, so the string is built from the returned length.
    return std::string(exe, (size_t)length);
}

std::string osDesktopDir(void) {
    const char *value = getenv("XDG_DESKTOP_DIR");
    return value != nullptr ? value : "";
}

/* ---- the user's screen ---- */

bool osHasDisplay(void) { return getenv("DISPLAY") != nullptr || getenv("WAYLAND_DISPLAY") != nullptr; }

bool osErrorIsTerminal(void) { return isatty(STDERR_FILENO) == 1; }
