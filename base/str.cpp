/*
 * str.cpp: string helpers for the framework's line formats: trimming, character swaps, case, field cuts,
 * pattern replacement and percent-encoding. They work in place unless a result is allocated.
 * Depends on: log (error word), mem (copies).
 */
#include "base/str.h"

#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/mem.h"

/* ---- internal ---- */

static const char hexDigits[] = "0123456789ABCDEF";

static int32 hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static bool uriPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

/* ---- public ---- */

// A null text is a bad argument (code 10); the caller gets null back, or the count 0.
static bool given(const void *text) {
    if (text != nullptr) return true;
    errSetLastError(ERR_INVALID_ARG);
    return false;
}

char *SYS_TrimLeft(char *text) {
    errClear();
    if (!given(text)) return nullptr;
    size_t skip = 0;
    while (text[skip] == ' ') skip++;
    if (skip > 0) memmove(text, text + skip, strlen(text + skip) + 1);
    return text;
}

char *SYS_Trim(char *text) {
    if (SYS_TrimLeft(text) == nullptr) return nullptr;  // clears the error word, or sets it
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
    return text;
}

char *SYS_StrSwap(char *text, char from, char to) {
    errClear();
    if (!given(text)) return nullptr;
    for (char *c = text; *c != '\0'; c++) {
        if (*c != from) continue;
        *c = to;
        if (to == '\0') break;
    }
    return text;
}

char *SYS_StrLwr(char *text) {
    errClear();
    if (!given(text)) return nullptr;
    for (char *c = text; *c != '\0'; c++) {
        if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
    }
    return text;
}

char *SYS_StrUpr(char *text) {
    errClear();
    if (!given(text)) return nullptr;
    for (char *c = text; *c != '\0'; c++) {
        if (*c >= 'a' && *c <= 'z') *c = (char)(*c - 'a' + 'A');
    }
    return text;
}

int32 SYS_Items(const char *text, char character) {
    errClear();
    if (!given(text)) return 0;
    int32 count = 0;
    for (const char *c = text; *c != '\0'; c++) {
        if (*c == character) count++;
    }
    return count;
}

char *SYS_Cut(const char *source, char *target, char separator, int32 index) {
    errClear();
    if (source == nullptr || target == nullptr || separator == '\0') {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    // The write position never passes the read position, so target may be source.
    int32 seen = 0;
    size_t out = 0;
    for (size_t i = 0; source[i] != '\0'; i++) {
        if (source[i] == separator) seen++;
        if (seen < index) continue;
        if (source[i] != separator) target[out++] = source[i];
        if (source[i + 1] == separator) break;
    }
    target[out] = '\0';
    return target;
}

// The field as a tracked copy ("StrDup: " and the source), or null; separator 0 keeps the whole source.
static char *cutCopy(const char *source, char separator, int32 index) {
    char *copy = SYS_StrDup(source);
    if (copy != nullptr && separator != '\0') SYS_Cut(copy, copy, separator, index);
    return copy;
}

// The field read as a number by parse; 0 when there is no source or no memory for the copy.
template <typename Number, typename Parse>
static Number cutNumber(const char *source, char separator, int32 index, Parse parse) {
    errClear();
    if (!given(source)) return 0;
    char *field = cutCopy(source, separator, index);
    if (field == nullptr) return 0;
    Number value = parse(field);
    SYS_MemFree(&field);
    return value;
}

int32 SYS_Cuti(const char *source, char separator, int32 index) {
    return cutNumber<int32>(source, separator, index,
                            [](const char *field) { return (int32)strtol(field, nullptr, 10); });
}

uint32 SYS_Cutu(const char *source, char separator, int32 index) {
    return cutNumber<uint32>(source, separator, index,
                             [](const char *field) { return (uint32)strtoul(field, nullptr, 10); });
}

float SYS_Cutf(const char *source, char separator, int32 index) {
    return cutNumber<float>(source, separator, index, [](const char *field) { return (float)atof(field); });
}

char *SYS_StrRep(const char *text, const char *pattern, const char *replacement) {
    errClear();
    if (text == nullptr || pattern == nullptr || replacement == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    size_t patternLength = strlen(pattern), replacementLength = strlen(replacement);
    // An empty pattern occurs nowhere: the result is a copy.
    size_t hits = 0;
    if (patternLength > 0) {
        for (const char *at = strstr(text, pattern); at != nullptr; at = strstr(at + patternLength, pattern)) hits++;
    }
    size_t size = strlen(text) - hits * patternLength + hits * replacementLength + 1;
    char *result = (char *)SYS_MemGet(size, "SYS_StrRep: new buffer");
    if (result == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    char *out = result;
    const char *from = text;
    for (size_t i = 0; i < hits; i++) {
        const char *at = strstr(from, pattern);
        memcpy(out, from, (size_t)(at - from));
        out += at - from;
        memcpy(out, replacement, replacementLength);
        out += replacementLength;
        from = at + patternLength;
    }
    strcpy(out, from);
    return result;
}

char *SYS_Str2Uri(const char *text, char *target) {
    errClear();
    if (!given(text) || !given(target)) return nullptr;
    char *out = target;
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0'; c++) {
        if (uriPlain(*c)) {
            *out++ = (char)*c;
        } else {
            *out++ = '%';
            *out++ = hexDigits[*c >> 4];
            *out++ = hexDigits[*c & 15];
        }
    }
    *out = '\0';
    return target;
}

char *SYS_Uri2Str(char *text, char *target) {
    errClear();
    if (!given(text) || !given(target)) return nullptr;
    if (text[0] == '\0') return text;
    // Reading stays ahead of writing, so target may be text.
    size_t out = 0;
    for (size_t i = 0; text[i] != '\0'; i++) {
        if (text[i] == '%' && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            target[out++] = (char)(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            target[out++] = text[i];
        }
    }
    target[out] = '\0';
    return target;
}
