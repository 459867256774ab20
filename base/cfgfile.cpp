/*
 * cfgfile.cpp: configuration files (name = "value" lines read into and written from the variables of a
 * caller's table) and paths (standard directories, directory chains, wildcard listings).
 * Depends on: log, mem, cfg (argument item 0), main (starting directory), file (configuration files are
 * read and written through the file layer).
 */
#include "base/path.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/cfg.h"
#include "base/file.h"
#include "base/log.h"
#include "base/main.h"
#include "base/mem.h"
#include "base/platform/os.h"

/* ---- types ---- */

#define CFG_LINE_SIZE 2048

/* ---- state ---- */

static const char *homeBase = ".quill";  // per-user framework directory; the caller owns the string

/* ---- configuration files: internal ---- */

// Splits "name = "value"" in place: comment gone, tabs as blanks. False for an empty line.
static bool parseLine(char *line, char **name, char **value) {
    // The comment is cut before quotes are looked at, so a "#" inside a quoted value ends the line
    // too. That is why storable refuses such values.
    char *hash = strchr(line, '#');
    if (hash != nullptr) *hash = '\0';
    for (char *c = line; *c != '\0'; c++) {
        if (*c == '\t') *c = ' ';
    }
    while (*line == ' ') line++;
    // Blank lines and lines holding just a comment end here, leaving name and value unset.
    if (*line == '\0') return false;
    // Value: between the first two double quotes after the first "=", before any further "=".
    static char empty[1] = "";
    *value = empty;
    char *equals = strchr(line, '=');
    if (equals != nullptr) {
        *equals = '\0';
        // The text is cut at a second "=" before the quotes are searched. For a = "x=y" the
        // closing quote is lost with the cut, so the value comes out empty; size = "12" gives the
        // name size and the value 12.
        char *after = equals + 1;
        char *next = strchr(after, '=');
        if (next != nullptr) *next = '\0';
        char *open = strchr(after, '"');
        char *close = open != nullptr ? strchr(open + 1, '"') : nullptr;
        // Without both quotes the value stays the static empty string. Otherwise it points into
        // the caller's line buffer and lasts until the next line is read.
        if (close != nullptr) {
            *close = '\0';
            *value = open + 1;
        }
    }
    // The name ends at its first blank, which also removes the blanks before the "=". A name with
    // a blank inside would be matched by its first word.
    char *blank = strchr(line, ' ');
    if (blank != nullptr) *blank = '\0';
    *name = line;
    return true;
}

static int32 parseInt(const char *text) {
    // Clamps instead of wrapping: where long has 64 bits, "3000000000" becomes 2147483647. Text
    // that does not start with a number gives 0.
    long value = strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return (int32)value;
}

// Stores one value; false when a string's copy cannot be had (the load then fails with code 5 rather than
// report success without the value).
static bool storeValue(const SYS_CFG_t *entry, const char *value) {
    // The entry's type decides how address is read, so a type that does not fit the variable
    // behind it would write the wrong number of bytes or the wrong kind of value.
    switch (entry->type) {
        case SYS_CFGTYPE_BOOL:
            *(int32 *)entry->address =
                strcmp(value, "yes") == 0 || strcmp(value, "true") == 0 || strcmp(value, "1") == 0;
            break;
        // Overwrites the pointer without freeing the old string. SYS_CfgLoad releases a copy from
        // an earlier line of the same load before it calls this.
        case SYS_CFGTYPE_STRING:
            *(char **)entry->address = SYS_StrDup(value);
            return *(char **)entry->address != nullptr;
        case SYS_CFGTYPE_INT:
            *(int32 *)entry->address = parseInt(value);
            break;
        case SYS_CFGTYPE_REAL:
            *(float *)entry->address = (float)strtod(value, nullptr);
            break;
        // Here address is a function, not a variable. The text it receives lies in the line buffer
        // of SYS_CfgLoad, so the callback must copy what it wants to keep.
        case SYS_CFGTYPE_PROC:
            ((SYS_CfgProc_t)entry->address)(value);
            break;
        default:
            break;
    }
    return true;
}

// True when a string value reads back as written: no quote, "=", "#" or line end inside it, and its
// line fits the reader's buffer. Anything else would change or add variables on the next load.
static bool storable(const char *name, const char *value) {
    // The 6 stands for the characters writeEntry adds around name and value: blank, "=", blank,
    // two quotes and the line end. The strict "<" leaves room for the terminator.
    return strpbrk(value, "\"=#\r\n") == nullptr && strlen(name) + strlen(value) + 6 < CFG_LINE_SIZE;
}

// Writes one entry; false when the entry writes nothing.
static bool writeEntry(SYS_File_p file, const SYS_CFG_t *entry) {
    // Values are written in quotes because parseLine accepts nothing else as a value.
    switch (entry->type) {
        case SYS_CFGTYPE_BOOL:
            SYS_FilePutStr(file, "%s = \"%s\"\n", entry->name, *(int32 *)entry->address ? "true" : "false");
            return true;
        case SYS_CFGTYPE_STRING:
            // A null string writes no line, so the next load leaves that variable as it is instead
            // of setting it to an empty string.
            if (*(char **)entry->address == nullptr) return false;
            SYS_FilePutStr(file, "%s = \"%s\"\n", entry->name, *(char **)entry->address);
            return true;
        case SYS_CFGTYPE_INT:
            SYS_FilePutStr(file, "%s = \"%d\"\n", entry->name, *(int32 *)entry->address);
            return true;
        // "%f" keeps six decimals, so 0.1234567 is stored as 0.123457.
        case SYS_CFGTYPE_REAL:
            SYS_FilePutStr(file, "%s = \"%f\"\n", entry->name, (double)*(float *)entry->address);
            return true;
        // Callback entries end up here: they can be loaded, but there is no variable to save.
        default:
            return false;
    }
}

/* ---- configuration files: public ---- */

int32 SYS_CfgLoad(const char *fileName, SYS_PCFG_t table) {
    errClear();
    if (fileName == nullptr || table == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // strtod and "%f" follow LC_NUMERIC. Under a locale with a decimal comma, "1.5" would be read
    // as 1. The setting holds for the whole process, so each way out below sets it back from the
    // environment.
    setlocale(LC_NUMERIC, "C");
    SYS_File_p file = SYS_FileOpen(fileName, SYS_FILE_TEXT);
    if (file == nullptr) {
        setlocale(LC_NUMERIC, "");
        return -1;
    }
    SYS_MSG(2, "cfg", "load config file: %s...\n", fileName);
    char line[CFG_LINE_SIZE];
    int32 lines = 0;
    std::vector<void *> stored;  // string variables this load has given a copy
    while (SYS_FileGetLine(file, line, sizeof(line)) != nullptr) {
        char *name, *value;
        if (!parseLine(line, &name, &value)) continue;
        // Counts the lines that were parsed, including those whose name is not in the table.
        lines++;
        // The search goes on after a match, so several entries may share a name and each receives
        // the value. Names the table does not hold are passed over.
        for (SYS_PCFG_t entry = table; entry->name != nullptr; entry++) {
            if (entry->address == nullptr || strcmp(entry->name, name) != 0) continue;
            if (entry->type == SYS_CFGTYPE_STRING) {
                // A name given twice: the copy made for its first line is released, not lost.
                if (std::find(stored.begin(), stored.end(), entry->address) != stored.end())
                    SYS_MemFree((char **)entry->address);
                else
                    stored.push_back(entry->address);
            }
            // Out of memory ends the load midway. Variables set by earlier lines keep their new
            // values, and the error code is set last so that closing the file cannot replace it.
            if (!storeValue(entry, value)) {
                SYS_FileClose(file);
                setlocale(LC_NUMERIC, "");
                errSetLastError(ERR_NO_MEMORY);
                return -1;
            }
        }
    }
    SYS_FileClose(file);
    SYS_MSG(2, "cfg", "...%d variables loaded.\n", lines);
    setlocale(LC_NUMERIC, "");
    errClear();
    return 0;
}

int32 SYS_CfgSave(const char *fileName, SYS_PCFG_t table) {
    errClear();
    if (fileName == nullptr || table == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // Reals must be written with a decimal point, since SYS_CfgLoad reads them back under the "C"
    // locale.
    setlocale(LC_NUMERIC, "C");
    SYS_File_p file = SYS_FileOpen(fileName, SYS_FILE_WRITE | SYS_FILE_TEXT);
    if (file == nullptr) {
        setlocale(LC_NUMERIC, "");
        return -1;
    }
    SYS_MSG(2, "cfg", "save config file: %s...\n", fileName);
    int32 saved = 0, refused = 0;
    for (SYS_PCFG_t entry = table; entry->name != nullptr; entry++) {
        // An entry without a condition is saved; one with a condition is saved when the variable
        // it points to is not 0.
        if (entry->condition != nullptr && *entry->condition == 0) continue;
        if (entry->address == nullptr) continue;
        // The null test comes first because storable reads the string. A refused value does not
        // stop the save: the other entries are still written, and the call returns -1 at the end.
        if (entry->type == SYS_CFGTYPE_STRING && *(char **)entry->address != nullptr &&
            !storable(entry->name, *(char **)entry->address)) {
            SYS_MSG(2, "cfg", "value of %s cannot be stored in a config file, not saved\n", entry->name);
            refused++;
            continue;
        }
        if (writeEntry(file, entry)) saved++;
    }
    SYS_FileClose(file);
    SYS_MSG(2, "cfg", "... saved %d variable.\n", saved);
    setlocale(LC_NUMERIC, "");
    errClear();
    if (refused > 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    return 0;
}

/* ---- paths: internal ---- */

// The program's directory without a trailing "/": argument item 0 (made absolute against the starting
// directory) up to its last "/", or the directory of the running program file.
static std::string programDir(void) {
    const char *item = SYS_CfgItem(0);
    // An item without a "/" says nothing about the directory, so that case falls through to the
    // path of the running program file.
    if (item != nullptr && strchr(item, '/') != nullptr) {
        char path[4096];
        SYS_StartPath(item, path, sizeof(path));
        std::string dir(path);
        // "/opt/app/prog" gives "/opt/app". A program directly under the root gives an empty
        // string, which still joins correctly, as callers add "/" and the name.
        return dir.substr(0, dir.rfind('/'));
    }
    std::string exe = osProgramPath();
    if (exe.empty()) return ".";
    return exe.substr(0, exe.rfind('/'));
}

static std::string homeDir(void) {
    static const char *const variables[] = {
        "HOME",         // POSIX home
        "HOMEDRIVE",    // the Windows home variables, honoured when set
        "HOMEPATH",
        "USERPROFILE",
        nullptr,
    };
    // The first variable that is set and not just a root directory wins, in table order. If none
    // qualifies, the program's directory serves as home.
    for (int32 i = 0; variables[i] != nullptr; i++) {
        const char *value = getenv(variables[i]);
        if (value != nullptr && strcmp(value, "/") != 0 && strcmp(value, "\\") != 0) return value;
    }
    return programDir();
}

static std::string tempDir(void) {
    // TEMP takes precedence over TMPDIR, and "/tmp" is the last resort.
    const char *value = getenv("TEMP");
    if (value == nullptr) value = getenv("TMPDIR");
    return value != nullptr ? value : "/tmp";
}

static std::string desktopDir(void) {
    std::string desktop = osDesktopDir();
    return !desktop.empty() ? desktop : homeDir() + "/Desktop";
}

/* ---- paths: public ---- */

char *SYS_PathGet(int32 kind, const char *name) {
    // Builds the path as text and neither creates it nor checks that it exists. The result is a
    // fresh copy for the caller to release; a null name gives the directory with its trailing "/".
    errClear();
    if (name == nullptr) name = "";
    std::string path;
    switch (kind) {
        // Kind 0 returns null with the error word clear, unlike an unknown kind.
        case 0:
            return nullptr;
        case system_dir:
            path = programDir() + "/" + name;
            break;
        case home_dir:
            path = homeDir() + "/" + name;
            break;
        case home_cfgdir:
            // With HOME set to "/home/u", the default base and the name "a.cfg", this gives
            // "/home/u/.quill/config/a.cfg".
            path = homeDir() + "/" + homeBase + "/config/" + name;
            break;
        case desktop_dir:
            path = desktopDir() + "/" + name;
            break;
        case tmp:
            path = tempDir() + "/" + name;
            break;
        default:
            errSetLastError(ERR_INVALID_ARG);
            return nullptr;
    }
    // Applies to the whole path, so backslashes in the caller's name are turned as well.
    std::replace(path.begin(), path.end(), '\\', '/');
    char *result = SYS_StrDup(path.c_str());
    if (result == nullptr) errSetLastError(ERR_NO_MEMORY);
    return result;
}

void SYS_PathSetHomeBase(const char *name) {
    errClear();
    // Keeps the pointer, so the string must stay valid and unchanged for as long as home_cfgdir
    // paths are asked for. Null keeps the current base.
    if (name != nullptr) homeBase = name;
}

// Returns 0 on success and 1 on failure, not the -1 used by most functions here. Missing parents
// are created by recursion: for "a/b/c" where just "a" exists, the first attempt fails, the call
// for "a/b" succeeds, and the second attempt makes "c".
int32 SYS_MkDir(const char *path) {
    errClear();
    if (path == nullptr || path[0] == '\0') {
        errSetLastError(ERR_INVALID_ARG);
        return 1;
    }
    std::string dir(path);
    const char *separators = osSeparators();  // a path given by the user may use either on Windows
    while (dir.size() > 1 && strchr(separators, dir.back()) != nullptr) dir.pop_back();  // "a/b/" is "a/b"
    int32 made = osMakeDir(dir.c_str());
    // 0 is success and a negative result is final. A positive one leads on to creating the parent
    // and trying again.
    if (made <= 0) return made == 0 ? 0 : 1;
    // The part before the last separator is shorter than dir, so the recursion comes to an end.
    size_t cut = dir.find_last_of(separators);
    if (cut == std::string::npos || cut == 0) return 1;  // no parent left to create
    if (SYS_MkDir(dir.substr(0, cut).c_str()) != 0) return 1;
    return osMakeDir(dir.c_str()) == 0 ? 0 : 1;
}

int32 SYS_PathType(const char *path) {
    errClear();
    if (path == nullptr || path[0] == '\0') {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // The platform's value is returned below without translation, which holds as long as the two
    // enumerations agree. A change to one of them stops the build here.
    static_assert((int)SYS_PATHTYPE_FILE == (int)OS_PATH_FILE && (int)SYS_PATHTYPE_DIR == (int)OS_PATH_DIR &&
                      (int)SYS_PATHTYPE_OTHER == (int)OS_PATH_OTHER && (int)SYS_PATHTYPE_NONE == (int)OS_PATH_NONE,
                  "the public path types are the platform's");
    int32 type = osPathKind(path, nullptr);
    if (type == OS_PATH_NONE) errSetLastError(ERR_NOT_FOUND);
    return type;
}

// Three results: 1 for readable, 0 for not readable and -1 for a missing path argument, so a plain
// truth test would take the error for a yes.
int32 SYS_PathReadable(const char *path) {
    errClear();
    if (path == nullptr || path[0] == '\0') {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (osReadable(path)) return 1;
    errSetLastError(ERR_NOT_FOUND);
    return 0;
}

char *SYS_PathResolve(const char *path) {
    errClear();
    if (path == nullptr || path[0] == '\0') {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    std::string resolved = osRealPath(path);
    // An empty string is how osRealPath reports failure, and it is passed on as ERR_NOT_FOUND.
    if (resolved.empty()) {
        errSetLastError(ERR_NOT_FOUND);
        return nullptr;
    }
    char *copy = SYS_StrDup(resolved.c_str());
    if (copy == nullptr) errSetLastError(ERR_NO_MEMORY);
    return copy;
}

int32 SYS_ChDir(const char *path) {
    errClear();
    if (path == nullptr || path[0] == '\0') {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (osChangeDir(path)) return 0;
    // Whatever made the change fail, the caller sees ERR_NOT_FOUND.
    errSetLastError(ERR_NOT_FOUND);
    return -1;
}

int32 SYS_Glob(const char *pattern, SYS_Glob_p *result) {
    errClear();
    if (pattern == nullptr || result == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    *result = nullptr;
    if (pattern[0] == '\0') {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // Nothing below gives count or names a starting value, so the block has to come zeroed from
    // SYS_MemGet.
    SYS_Glob_p glob = (SYS_Glob_p)SYS_MemGet(sizeof(SYS_Glob_t), "SYS_Glob: struct");
    if (glob == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    *result = glob;
    std::string filter(pattern);
    std::replace(filter.begin(), filter.end(), '\\', '/');
    SYS_MSG(2 * SYS_dbgFile, "file", "[glob] filter: %s\n", filter.c_str());
    size_t slash = filter.rfind('/');
    std::string base = slash == std::string::npos ? "" : filter.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? filter : filter.substr(slash + 1);
    // One listing, sorted by byte value so results do not depend on the file system's order.
    std::vector<std::string> listed, found;
    osListDir(base, mask, &listed);
    for (const std::string &name : listed)
        if (name != "." && name != "..") found.push_back(name);
    // No match is a success: the caller gets 0 and a listing with no names, which still has to be
    // released with SYS_GlobFree. The same holds when just "." and ".." were listed.
    if (listed.empty()) {
        SYS_MSG(2 * SYS_dbgFile, "file", "[glob] !!! FindFirstFile returned with NULL.\n");
        return 0;
    }
    std::sort(found.begin(), found.end());
    SYS_MSG(2 * SYS_dbgFile, "file", "[glob] %d file(s) found.\n", (int32)found.size());
    if (found.empty()) return 0;
    glob->names = (char **)SYS_MemGet(found.size() * sizeof(char *), "SYS_Glob: names");
    if (glob->names == nullptr) {
        // SYS_GlobFree clears the error word and sets the caller's pointer to null, so the code is
        // set after it.
        SYS_GlobFree(result);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    SYS_MSG(2 * SYS_dbgFile, "file", "[glob] base: %s\n", base.c_str());
    for (size_t i = 0; i < found.size(); i++) {
        std::string full = base + found[i];
        glob->names[i] = SYS_StrDup(full.c_str());
        if (glob->names[i] == nullptr) {
            SYS_GlobFree(result);
            errSetLastError(ERR_NO_MEMORY);
            return -1;
        }
        // Raised once the copy is stored, so count covers exactly the filled entries. If the copy
        // for index 3 fails, count is 3 and SYS_GlobFree releases entries 0 to 2.
        glob->count++;
        SYS_MSG(2 * SYS_dbgFile, "file", "[glob] entry %d: %s\n", (int32)i, glob->names[i]);
    }
    return 0;
}

int32 SYS_GlobFree(SYS_Glob_p *result) {
    errClear();
    if (result == nullptr || *result == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    SYS_Glob_p glob = *result;
    // The names go first, then the array that holds them, then the struct. The caller's pointer is
    // nulled last, so a second call with it returns -1 instead of releasing the blocks twice.
    for (int32 i = 0; i < glob->count; i++) SYS_MemFree(&glob->names[i]);
    SYS_MemFree(&glob->names);
    SYS_MemFree(&glob);
    *result = nullptr;
    return 0;
}
