/*
 * xml.cpp: the callback-driven XML reader. The document is held whole in memory and scanned once from "<"
 * to ">": closing tags report their name, processing instructions are skipped, self-closing tags report a
 * start and an end, opening tags report a start and the text up to the next "<". Everything a tag yields
 * is parsed from a terminated copy of that one tag, so damaged input cannot lead a scan past its end.
 * Depends on: log, mem, file.
 */
#include "base/xml.h"

#include <cstring>

#include "base/base_int.h"
#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"

/* ---- state ---- */

// The readers whose parse is under way, innermost first (a callback may parse another document).
static SYS_XML_p parsesUnderWay = nullptr;

/* ---- internal ---- */

static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static void releaseAttributes(SYS_XML_p xml) {
    for (int32 i = 0; i < xml->count; i++) {
        SYS_MemFree(&xml->names[i]);
        SYS_MemFree(&xml->values[i]);
    }
    SYS_MemFree(&xml->names);
    SYS_MemFree(&xml->values);
    xml->count = 0;
}

static void releaseScratch(SYS_XML_p xml) {
    for (char *&buffer : xml->scratch) SYS_MemFree(&buffer);
}

static void releaseReader(SYS_XML_p xml) {
    releaseAttributes(xml);
    releaseScratch(xml);
    SYS_MemFree(&xml->text);
    SYS_MemFree(&xml->fileName);
    SYS_MemFree(&xml);
}

// A tracked copy of length characters from text.
static char *copyText(const char *text, size_t length, const char *label) {
    char *copy = (char *)SYS_MemGet(length + 1, label);
    if (copy != nullptr) memcpy(copy, text, length);
    return copy;
}

// Reads the attributes that follow the name, until "/" or ">" or an attribute without "=" or quoted value.
static int32 parseAttributes(SYS_XML_p xml, const char *at) {
    int32 slots = 0;
    for (const char *c = at; *c != '\0'; c++) {
        if (*c == '=') slots++;
    }
    if (slots == 0) return 0;
    xml->names = (char **)SYS_MemGet((size_t)slots * sizeof(char *), "XML attrs");
    xml->values = (char **)SYS_MemGet((size_t)slots * sizeof(char *), "XML values");
    if (xml->names == nullptr || xml->values == nullptr) return -1;
    while (xml->count < slots) {
        while (isSpace(*at)) at++;
        if (*at == '\0' || *at == '/' || *at == '>') break;
        const char *equals = strchr(at, '=');
        const char *open = equals != nullptr ? strchr(equals + 1, '"') : nullptr;
        const char *close = open != nullptr ? strchr(open + 1, '"') : nullptr;
        if (close == nullptr) break;  // no "=", or no complete quoted value: the list ends here
        // The name: tabs and line ends as blanks, blanks trimmed on both sides.
        const char *first = at, *last = equals;
        while (first < last && isSpace(*first)) first++;
        while (last > first && isSpace(last[-1])) last--;
        char *name = copyText(first, (size_t)(last - first), "XML attrs");
        char *value = copyText(open + 1, (size_t)(close - open - 1), "XML values");
        if (name == nullptr || value == nullptr) {
            SYS_MemFree(&name);
            SYS_MemFree(&value);
            return -1;
        }
        for (char *c = name; *c != '\0'; c++) {
            if (isSpace(*c)) *c = ' ';
        }
        xml->names[xml->count] = name;
        xml->values[xml->count] = value;
        xml->count++;
        at = close + 1;
    }
    return 0;
}

// Parses one terminated tag ("<...>") into name (a buffer as long as the tag) and the attribute arrays.
static int32 parseTag(SYS_XML_p xml, const char *tag, char *name) {
    size_t out = 0;
    const char *at = tag;
    while (*at != '\0' && !isSpace(*at) && *at != '>') {
        if (*at != '<' && *at != '/') name[out++] = *at;
        at++;
    }
    name[out] = '\0';
    releaseAttributes(xml);
    if (parseAttributes(xml, at) != 0) {
        releaseAttributes(xml);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    return 0;
}

/* ---- public ---- */

SYS_XML_p SYS_XMLOpen(int32 kind, const char *source) {
    errClear();
    if ((kind != SYS_XML_TEXT && kind != SYS_XML_FILE) || source == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    if (kind == SYS_XML_TEXT) {
        SYS_MSG(2 * SYS_dbgXml, "xml", "open input buffer: 0x%lx\n", (unsigned long)(uintptr_t)source);
        SYS_XML_p xml = (SYS_XML_p)SYS_MemGet(sizeof(SYS_XML_t), "new xml handle");
        if (xml != nullptr) {
            xml->kind = kind;
            xml->text = SYS_StrDup(source);
            if (xml->text == nullptr) SYS_MemFree(&xml);
        }
        if (xml == nullptr) errSetLastError(ERR_NO_MEMORY);
        return xml;
    }
    // The file first: a failed open may reach the error callback, which can end the program there, and then
    // nothing of this reader must be held yet.
    SYS_MSG(2 * SYS_dbgXml, "xml", "open input file: %s\n", source);
    SYS_File_p file = SYS_FileOpen(source, SYS_FILE_TEXT);
    int32 size = file != nullptr ? SYS_FileSize(source) : -1;
    if (file == nullptr || size < 0) {
        int32 code = errGetLastError();
        if (file != nullptr && code != ERR_NO_MEMORY) code = ERR_NOT_FOUND;
        if (file != nullptr) SYS_FileClose(file);
        errSetLastError(code);
        return nullptr;
    }
    SYS_XML_p xml = (SYS_XML_p)SYS_MemGet(sizeof(SYS_XML_t), "new xml handle");
    if (xml == nullptr) {
        SYS_FileClose(file);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    xml->kind = kind;
    xml->fileName = SYS_StrDup(source);
    xml->text = (char *)SYS_MemGet((size_t)size + 1, "xml: text");
    if (xml->fileName == nullptr || xml->text == nullptr) {
        SYS_FileClose(file);
        SYS_XMLClose(xml);
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    // The text ends where the data really end, whatever size was announced.
    int32 got = SYS_FileRead(file, xml->text, size);
    xml->text[got > 0 ? got : 0] = '\0';
    SYS_FileClose(file);
    errClear();
    return xml;
}

int32 SYS_XMLSetCB(SYS_XML_p xml, SYS_XMLStart_t start, SYS_XMLData_t data, SYS_XMLEnd_t end, void *user) {
    errClear();
    if (xml == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    xml->start = start;
    xml->data = data;
    xml->end = end;
    xml->user = user;
    return 0;
}

int32 SYS_XMLParse(SYS_XML_p xml) {
    errClear();
    if (xml == nullptr || xml->text == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    size_t length = strlen(xml->text);
    char *tag = xml->scratch[0] = (char *)SYS_MemGet(length + 1, "xml: tag buffer");
    char *text = xml->scratch[1] = (char *)SYS_MemGet(length + 1, "xml: text buffer");
    char *name = xml->scratch[2] = (char *)SYS_MemGet(length + 1, "xml: name buffer");
    int32 result = 0;
    if (tag == nullptr || text == nullptr || name == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        result = -1;
    }
    xml->outer = parsesUnderWay;
    parsesUnderWay = xml;
    const char *at = xml->text;
    while (result == 0) {
        const char *open = strchr(at, '<');
        const char *close = open != nullptr ? strchr(open, '>') : nullptr;
        if (close == nullptr) break;  // no further complete tag
        size_t tagLength = (size_t)(close - open) + 1;
        memcpy(tag, open, tagLength);
        tag[tagLength] = '\0';
        at = close + 1;
        if (tag[1] == '/') {  // closing tag
            if (xml->end != nullptr) {
                if ((result = parseTag(xml, tag, name)) != 0) break;
                xml->end(xml, name);
            }
        } else if (tag[1] == '?') {  // processing instruction
            continue;
        } else if (tag[tagLength - 2] == '/') {  // self-closing tag
            if ((result = parseTag(xml, tag, name)) != 0) break;
            if (xml->start != nullptr) xml->start(xml, name, xml->count, xml->names, xml->values);
            if (xml->end != nullptr) xml->end(xml, name);
        } else {  // opening tag, then its text up to the next "<"
            if ((result = parseTag(xml, tag, name)) != 0) break;
            if (xml->start != nullptr) xml->start(xml, name, xml->count, xml->names, xml->values);
            const char *next = strchr(at, '<');
            if (next == nullptr) break;
            memcpy(text, at, (size_t)(next - at));
            text[next - at] = '\0';
            if (xml->data != nullptr) xml->data(xml, name, xml->count, xml->names, xml->values, text);
            at = next;
        }
    }
    parsesUnderWay = xml->outer;
    xml->outer = nullptr;
    releaseScratch(xml);
    return result;
}

int32 SYS_XMLClose(SYS_XML_p xml) {
    errClear();
    if (xml == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    releaseReader(xml);
    return 0;
}

void _SYS_XMLForgetParses(void) {
    while (parsesUnderWay != nullptr) {
        SYS_XML_p xml = parsesUnderWay;
        parsesUnderWay = xml->outer;
        releaseReader(xml);
    }
}
