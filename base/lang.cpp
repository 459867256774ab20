/*
 * lang.cpp: phrase files. A phrase file lies in the program's directory and holds lines of key = "text";
 * the phrases are kept in file order and found by the CRC-32 of their key.
 * Depends on: log, mem, list, file, path (program directory), str, file-pack (SYS_ZCrc32).
 */
#include "base/lang.h"

#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/path.h"
#include "base/str.h"

/* ---- types ---- */

#define LANG_LINE_SIZE 4096

/* ---- internal ---- */

static void releaseItem(SYS_LangItem_p item) {
    SYS_MemFree(&item->key);
    SYS_MemFree(&item->text);
    SYS_MemFree(&item);
}

// An item from a line "key = "text"" (comment already cut), or null when out of memory.
static SYS_LangItem_p makeItem(char *line) {
    const char *text = "";
    char *equals = strchr(line, '=');
    // The key stands before the first '=', the text between the next two quotes: greet = "Hi"
    // gives key greet and text Hi. There are no escapes. Without an '=' or a closing quote the
    // text stays empty, yet the item is still made.
    if (equals != nullptr) {
        *equals = '\0';
        char *open = strchr(equals + 1, '"');
        char *close = open != nullptr ? strchr(open + 1, '"') : nullptr;
        if (close != nullptr) {
            *close = '\0';
            text = open + 1;
        }
    }
    // The '=' is already a terminator here, so blanks inside the text survive.
    SYS_StrSwap(line, ' ', '\0');  // the key ends at its first blank
    SYS_LangItem_p item = (SYS_LangItem_p)SYS_MemGet(sizeof(SYS_LangItem_t), "SYS_LangSetFile: new item");
    if (item == nullptr) return nullptr;
    item->key = SYS_StrDup(line);
    item->text = SYS_StrDup(text);
    if (item->key == nullptr || item->text == nullptr) {
        releaseItem(item);
        return nullptr;
    }
    // SYS_LangGetPhrase hashes by the same rule, 0 for an empty key included; change both together
    // or lookups miss.
    item->hash = line[0] != '\0' ? SYS_ZCrc32(line, (uint32)strlen(line)) : 0;
    return item;
}

/* ---- public ---- */

SYS_List_p SYS_LangSetFile(const char *fileName) {
    errClear();
    if (fileName == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    char *path = SYS_PathGet(system_dir, fileName);
    if (path == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    SYS_MSG(2, "lang", "language file: %s...\n", path);
    if (SYS_FileExist(path) != 0) {
        // errGetLastError empties the error word as it reads it, so the code is held and set again
        // before returning.
        int32 code = errGetLastError() == ERR_NO_MEMORY ? ERR_NO_MEMORY : ERR_NOT_FOUND;
        SYS_MSG(2, "lang", "...%s.\n", code == ERR_NO_MEMORY ? "out of memory" : "not found");
        SYS_MemFree(&path);
        errSetLastError(code);
        return nullptr;
    }
    SYS_File_p file = SYS_FileOpen(path, SYS_FILE_TEXT);
    SYS_MemFree(&path);
    if (file == nullptr) {
        int32 code = errGetLastError() == ERR_NO_MEMORY ? ERR_NO_MEMORY : 2;
        SYS_MSG(2, "lang", "...open error.\n");
        errSetLastError(code);
        return nullptr;
    }
    char *line = (char *)SYS_MemGet(LANG_LINE_SIZE, "SYS_LangSetFile: temp buffer");
    if (line == nullptr) {
        SYS_FileClose(file);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    SYS_List_p list = nullptr;
    int32 items = 0;
    while (SYS_FileGetLine(file, line, LANG_LINE_SIZE) != nullptr) {
        if (line[0] == '\0') continue;
        SYS_TrimLeft(line);
        // The cut comes before quotes are looked at, so a '#' ends the line even inside a phrase.
        SYS_StrSwap(line, '#', '\0');
        if (line[0] == '\0') continue;
        SYS_LangItem_p item = makeItem(line);
        // On failure SYS_ListAddLast returns null and leaves the list as it was; list is kept
        // apart from grown so that the phrases loaded so far can still be released.
        SYS_List_p grown = item != nullptr ? SYS_ListAddLast(list, item) : nullptr;
        if (grown == nullptr) {
            if (item != nullptr) releaseItem(item);
            SYS_LangDestroy(list);
            SYS_MemFree(&line);
            SYS_FileClose(file);
            // Set last, because SYS_LangDestroy and SYS_FileClose clear the error word.
            errSetLastError(ERR_NO_MEMORY);
            return nullptr;
        }
        list = grown;
        items++;
    }
    SYS_MSG(2, "lang", "...added %d items.\n", items);
    SYS_MemFree(&line);
    SYS_FileClose(file);
    // A file without phrases also returns null; the cleared error word tells it from a failure.
    errClear();
    return list;
}

// Compares hashes only, not key strings; of two lines with the same key the first in the file
// wins. The result is the item's text, valid until SYS_LangDestroy, or for an unknown key the
// caller's own pointer. A null list gives null, not the key.
const char *SYS_LangGetPhrase(SYS_List_p list, const char *key) {
    errClear();
    if (list == nullptr || key == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    uint32 hash = key[0] != '\0' ? SYS_ZCrc32(key, (uint32)strlen(key)) : 0;
    errClear();
    for (SYS_List_p node = list; node != nullptr; node = node->next) {
        SYS_LangItem_p item = (SYS_LangItem_p)node->data;
        if (item->hash == hash) return item->text;
    }
    SYS_MSG(2, "lang", "unknown phrase: '%s'\n", key);
    return key;
}

// Items go first because the nodes hold the pointers to them. A null list is accepted: a load that
// fails on its first phrase passes one.
int32 SYS_LangDestroy(SYS_List_p list) {
    errClear();
    for (SYS_List_p node = list; node != nullptr; node = node->next) releaseItem((SYS_LangItem_p)node->data);
    if (list != nullptr) SYS_ListRemove(list);
    return 0;
}
