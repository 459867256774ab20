/*
 * cfg.cpp: the argument list. Every option of the program (framework switches, presentation options) is
 * looked up here by name: an argument starting with "-" or "/" whose rest equals the name, ignoring case.
 * Depends on: mem, log.
 */
#include "base/cfg.h"

#include <cstdlib>
#include <strings.h>

#include "base/log.h"
#include "base/mem.h"

/* ---- state ---- */

static int32 argCount = 0;
static char **argItems = nullptr;  // tracked array of tracked copies

/* ---- internal ---- */

static bool isOption(const char *item, const char *name) {
    return (item[0] == '-' || item[0] == '/') && strcasecmp(item + 1, name) == 0;
}

/* ---- public ---- */

void SYS_CfgAdd(const char *text) {
    if (text == nullptr) return;
    char *copy = SYS_StrDup(text);
    char **items = (char **)SYS_MemGet(sizeof(char *) * (argCount + 1), "SYS_CfgAdd: items");
    if (copy == nullptr || items == nullptr) {
        SYS_MemFree(&copy);
        SYS_MemFree(&items);
        errSetLastError(ERR_NO_MEMORY);
        return;
    }
    for (int32 i = 0; i < argCount; i++) items[i] = argItems[i];
    items[argCount] = copy;
    SYS_MemFree(&argItems);
    argItems = items;
    argCount++;
}

intptr_t SYS_CfgGet(const char *name, int32 kind) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    for (int32 i = 0; i < argCount; i++) {
        if (!isOption(argItems[i], name)) continue;
        if (kind == SYS_CFG_PRESENCE) return 1;
        if (kind < SYS_CFG_PRESENCE || kind > SYS_CFG_REAL) continue;  // unknown kind: the walk goes on
        if (i + 1 >= argCount) {
            errSetLastError(ERR_INVALID_ARG);
            return -1;
        }
        const char *value = argItems[i + 1];
        if (kind == SYS_CFG_STRING) return (intptr_t)value;
        if (kind == SYS_CFG_INT) return (int32)strtol(value, nullptr, 10);
        return (int32)strtod(value, nullptr);  // conversion truncates toward zero
    }
    return 0;
}

const char *SYS_CfgString(const char *name) {
    intptr_t value = SYS_CfgGet(name, SYS_CFG_STRING);
    if (value == 0 || value == -1) return nullptr;
    return (const char *)value;
}

void SYS_CfgInit(int32 count, char **items) {
    if (items == nullptr) return;
    for (int32 i = 0; i < count; i++) SYS_CfgAdd(items[i]);
}

void SYS_CfgDone(void) {
    for (int32 i = 0; i < argCount; i++) SYS_MemFree(&argItems[i]);
    SYS_MemFree(&argItems);
    argCount = 0;
}

int32 SYS_CfgCount(void) { return argCount; }

const char *SYS_CfgItem(int32 index) {
    if (index < 0 || index >= argCount) return nullptr;
    return argItems[index];
}
