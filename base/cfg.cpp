/*
 * cfg.cpp: the argument list and the joined option tables. Every option of the program (framework switches,
 * presentation options) is looked up here by name: an argument starting with "-" or "/" whose rest equals the
 * name, ignoring case. The modules' tables say which options exist, what values they take and where those go.
 * Depends on: mem, log.
 */
#include "base/cfg.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "base/log.h"
#include "base/mem.h"

/* ---- state ---- */

static struct CfgState {
    // Counts the filled entries of argItems. Indexes 0 to argCount - 1 are valid, and SYS_CfgAdd
    // raises it last, once the new array is in place.
    int32 argCount = 0;
    char **argItems = nullptr;                      // tracked array of tracked copies
    const SYS_Option_t *tables[SYS_CFG_TABLES] = {};  // the joined tables, in the order joined
    int32 tableCount = 0;
} cfg;

/* ---- internal ---- */

static bool isOption(const char *item, const char *name) {
    // Skips a single lead character, so "-Seed" and "/seed" both match the name "seed" while
    // "--seed" does not.
    return item != nullptr && (item[0] == '-' || item[0] == '/') && strcasecmp(item + 1, name) == 0;
}

// Where the option first stands in the command line, or -1.
static int32 findOption(int32 count, char **items, const char *name) {
    // The first match wins, so a repeated option takes its value from its earliest place in the
    // line.
    for (int32 i = 0; i < count; i++)
        if (isOption(items[i], name)) return i;
    return -1;
}

// True when strtol consumes the text to its end: "12" and "-3" pass, while "12x" stops at the "x"
// and fails. An empty text also leaves end at a terminator, hence the separate test of text[0].
static bool isWholeNumber(const char *text) {
    char *end = nullptr;
    strtol(text, &end, 10);
    return text[0] != '\0' && *end == '\0';
}

static void appendListed(std::string &list, const std::string &item) {
    list += list.empty() ? "" : ", ";
    list += item;
}

// A list longer than the buffer is cut to size - 1 characters and still terminated. A null buffer
// or a size of 0 means the caller does not want that list.
static void copyOut(const std::string &text, char *out, size_t size) {
    if (out != nullptr && size > 0) snprintf(out, size, "%s", text.c_str());
}

/* ---- public ---- */

void SYS_CfgAdd(const char *text) {
    errClear();
    if (text == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return;
    }
    char *copy = SYS_StrDup(text);
    // The array grows by one entry per call. Copy and array are both obtained before cfg is
    // touched, so a failed allocation leaves the old list intact.
    char **items = (char **)SYS_MemGet(sizeof(char *) * (cfg.argCount + 1), "SYS_CfgAdd: items");
    if (copy == nullptr || items == nullptr) {
        SYS_MemFree(&copy);
        SYS_MemFree(&items);
        errSetLastError(ERR_NO_MEMORY);
        return;
    }
    // Just the pointers move to the new array. The strings keep their addresses, so values handed
    // out earlier by SYS_CfgGet or SYS_CfgItem stay valid while the list grows.
    for (int32 i = 0; i < cfg.argCount; i++) items[i] = cfg.argItems[i];
    items[cfg.argCount] = copy;
    SYS_MemFree(&cfg.argItems);
    cfg.argItems = items;
    cfg.argCount++;
}

intptr_t SYS_CfgGet(const char *name, int32 kind) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    int32 i = findOption(cfg.argCount, cfg.argItems, name);
    // An option that is not given yields 0 with the error word clear, which separates it from the
    // -1 of a missing value.
    if (i < 0 || kind < SYS_CFG_PRESENCE || kind > SYS_CFG_REAL) return 0;  // unknown kind: no match counts
    if (kind == SYS_CFG_PRESENCE) return 1;
    if (i + 1 >= cfg.argCount) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    const char *value = cfg.argItems[i + 1];
    // The pointer refers to the list's own copy, so it must not be freed and ends with
    // SYS_CfgDone.
    if (kind == SYS_CFG_STRING) return (intptr_t)value;
    // Lenient, unlike SYS_CfgReadArgs: "12abc" gives 12 and "abc" gives 0, with no error set.
    if (kind == SYS_CFG_INT) return (int32)strtol(value, nullptr, 10);
    return (int32)strtod(value, nullptr);  // conversion truncates toward zero
}

const char *SYS_CfgString(const char *name) {
    // SYS_CfgGet clears the error word, or sets it for a missing value.
    intptr_t value = SYS_CfgGet(name, SYS_CFG_STRING);
    // Folds "not given" (0) and "value missing" (-1) into null; the error word still tells them
    // apart.
    if (value == 0 || value == -1) return nullptr;
    return (const char *)value;
}

void SYS_CfgInit(int32 count, char **items) {
    errClear();
    if (count < 0 || (items == nullptr && count > 0)) {
        errSetLastError(ERR_INVALID_ARG);
        return;
    }
    // Appends to whatever the list already holds. A null item is left out and the loop goes on;
    // lack of memory ends it, keeping the items added so far.
    for (int32 i = 0; i < count; i++) {
        SYS_CfgAdd(items[i]);
        if (errPeekLastError() == ERR_NO_MEMORY) return;
    }
}

void SYS_CfgDone(void) {
    errClear();
    // The strings go before the array that holds their addresses. The joined tables are left in
    // place, since they belong to the modules.
    for (int32 i = 0; i < cfg.argCount; i++) SYS_MemFree(&cfg.argItems[i]);
    SYS_MemFree(&cfg.argItems);
    cfg.argCount = 0;
}

int32 SYS_CfgCount(void) {
    errClear();
    return cfg.argCount;
}

const char *SYS_CfgItem(int32 index) {
    errClear();
    if (index < 0 || index >= cfg.argCount) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    return cfg.argItems[index];
}

/* ---- option tables ---- */

void SYS_CfgReadArgs(int32 count, char **items, const SYS_Option_t *table) {
    errClear();
    if (table == nullptr) return;
    for (const SYS_Option_t *option = table; option->name != nullptr; option++) {
        // A null items array counts as "nothing given": switches become 0 and other values keep
        // their defaults.
        int32 at = items != nullptr ? findOption(count, items, option->name) : -1;
        if (option->given != nullptr) *option->given = at >= 0;
        if (option->kind == SYS_CFG_PRESENCE) {
            // Written in both cases, so a switch has no default that survives this call.
            if (option->value != nullptr) *(int32 *)option->value = at >= 0;
            continue;
        }
        if (at < 0) continue;
        // The last value stands at index at + values, which must be below count. With count 4, an
        // option at 2 and two values, 4 >= 4 reports a missing value, yet the loop below still
        // stores the first one from index 3.
        if (at + option->values >= count) errSetLastError(ERR_INVALID_ARG);
        if (option->value == nullptr) continue;
        for (int32 n = 0; n < option->values; n++) {
            const char *value = at + 1 + n < count ? items[at + 1 + n] : nullptr;
            if (option->kind == SYS_CFG_STRING) ((const char **)option->value)[n] = value;
            else if (value != nullptr && isWholeNumber(value)) ((int32 *)option->value)[n] = (int32)strtol(value, nullptr, 10);
        }
    }
}

void SYS_CfgRead(const SYS_Option_t *table) {
    SYS_CfgReadArgs(cfg.argCount, cfg.argItems, table);  // clears the error word, or sets it
}

int32 SYS_CfgJoin(const SYS_Option_t *table) {
    errClear();
    if (table == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // Tables are compared by address. This runs before the test for a full set, so joining a known
    // table again succeeds even with all 16 places taken.
    for (int32 i = 0; i < cfg.tableCount; i++)
        if (cfg.tables[i] == table) return 0;
    if (cfg.tableCount == SYS_CFG_TABLES) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // Keeps the pointer, not a copy, so the table has to outlive its use here.
    cfg.tables[cfg.tableCount++] = table;
    return 0;
}

const SYS_Option_t *SYS_CfgFind(const char *name) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    // When two tables hold the same name, the row of the table joined first is returned.
    for (int32 i = 0; i < cfg.tableCount; i++)
        for (const SYS_Option_t *option = cfg.tables[i]; option->name != nullptr; option++)
            if (strcasecmp(option->name, name) == 0) return option;
    return nullptr;
}

void SYS_CfgUsage(FILE *out) {
    errClear();
    if (out == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return;
    }
    for (int32 i = 0; i < cfg.tableCount; i++) {
        for (const SYS_Option_t *option = cfg.tables[i]; option->name != nullptr; option++) {
            // Name and usage are cut at 39 characters. Shorter text is padded to 20 columns, and
            // anything longer pushes the help text to the right.
            char left[40];
            snprintf(left, sizeof(left), "-%s%s%s", option->name, option->usage ? " " : "",
                     option->usage ? option->usage : "");
            fprintf(out, "  %-20s %s\n", left, option->help);
        }
    }
}

int32 SYS_CfgCheck(int32 count, char **items, char *unknown, size_t unknownSize, char *badValues, size_t badSize) {
    errClear();
    if (count < 0 || (items == nullptr && count > 0)) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // Starts at 1 because item 0 is the program itself. The whole list is tested for nulls first,
    // so a broken one is refused before either output buffer is written.
    for (int32 i = 1; i < count; i++) {
        if (items[i] == nullptr) {
            errSetLastError(ERR_INVALID_ARG);
            return -1;
        }
    }
    std::string unknownList, badList;
    int32 findings = 0;
    for (int32 i = 1; i < count; i++) {
        const char *item = items[i];
        const SYS_Option_t *option = nullptr;
        // A lone "-" or "/" carries no name and is listed as unknown.
        if ((item[0] == '-' || item[0] == '/') && item[1] != '\0') option = SYS_CfgFind(item + 1);
        if (option == nullptr) {
            appendListed(unknownList, item);
            findings++;
            continue;
        }
        // Steps over the option's values so they are not judged as options themselves. With an
        // integer option "seed" of one value, "prog -seed abc foo" lists "-seed abc" as bad and
        // "foo" as unknown, and returns 2. Values missing at the end of the line are not counted.
        for (int32 n = 0; n < option->values && i + 1 < count; n++) {
            const char *value = items[++i];
            if (option->kind != SYS_CFG_INT || isWholeNumber(value)) continue;
            appendListed(badList, std::string(item) + " " + value);
            findings++;
        }
    }
    copyOut(unknownList, unknown, unknownSize);
    copyOut(badList, badValues, badSize);
    // Counts the findings themselves, so the number holds even when a buffer was too small for its
    // list.
    return findings;
}
