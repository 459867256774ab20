/*
 * FR.cpp: the generic level of the font renderer: the back-end table, the list of loaded faces, font
 * records and their setters, ftRender's dispatch to the face's back-end, and the decoding of the text
 * encodings into 16-bit units.
 * Depends on: base (error word, log, options, tracked memory, lists, file layer, SYS_IConvToUCS),
 * ttf (the "TTF" back-end).
 */
#include <cstring>

#include "base/iconv.h"
#include "fr/fr_int.h"

/* ---- state ---- */

int32 ftDebug = 0;

// Presence of the "debug-fr" option is what matters; SYS_CfgRead stores the result in ftDebug when
// ftInit runs.
const SYS_Option_t ftOptionTable[] = {
    {"debug-fr", SYS_CFG_PRESENCE, 0, &ftDebug, nullptr, nullptr, "log lines of the font renderer"},
    SYS_CFG_END,
};

// The back-ends in the order they are tried; a null name ends the table.
static const ft_handler_t ftHandlers[] = {
    {"TTF", FR_Init, FR_Done, FR_AddFontFace, FR_Render},  // FreeType
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Owns the face records and, through them, their names and file buffers. Fonts merely point at
// entries here, and an accepted face stays listed until ftDone.
static SYS_List_p ftFaces = nullptr;  // ft_face_t *, newest first

/* ---- internal functions ---- */

static bool _ValidEncoding(int32 encoding) {
    return encoding == FT_ENC_ISO8859_1 || encoding == FT_ENC_ISO8859_2 || encoding == FT_ENC_UTF8 ||
           encoding == FT_ENC_UCS2;
}

// Linear search by exact, case-sensitive name. Two spellings of one path therefore count as two
// faces, and ftLoadFace would load the file twice.
static ft_face_t *_FindFace(const char *name) {
    for (SYS_List_p node = ftFaces; node != nullptr; node = node->next) {
        ft_face_t *face = (ft_face_t *)node->data;
        if (strcmp(face->name, name) == 0) return face;
    }
    return nullptr;
}

// Offers a face made of the name and the buffer to the back-ends. On success the face owns the buffer; on
// failure the caller keeps it and the code is set (5 or 11).
static int32 _AddFace(const char *name, uint8 *buffer, int32 size) {
    ft_face_t *face = (ft_face_t *)SYS_MemGet(sizeof(ft_face_t), "new font face");
    if (face == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    face->name = SYS_StrDup(name);
    // The list node is taken first, so an accepted face can never be left out of the list.
    SYS_List_p list = face->name != nullptr ? SYS_ListAddFirst(ftFaces, face) : nullptr;
    // Covers both failures at once: no copy of the name, or no list node. ftFaces has not been
    // assigned yet, so the old list stays in force.
    if (list == nullptr) {
        SYS_MemFree(&face->name);
        SYS_MemFree(&face);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    ftFaces = list;
    face->data = buffer;
    face->data_size = size;
    // The first back-end returning 0 wins and later ones are not asked. The face is already listed
    // and carries its data by now, since add_face works from the record alone.
    for (const ft_handler_t *handler = ftHandlers; handler->name != nullptr; handler++) {
        if (handler->add_face(face) == 0) {
            errClear();
            return 0;
        }
    }
    // No back-end took the face, so everything done above is undone: the face is unlinked before
    // its record is freed, or the list would keep a dead pointer. The buffer is not freed here,
    // because the caller still owns it.
    ftFaces = SYS_ListDelItem(ftFaces, face);
    face->data = nullptr;
    SYS_MemFree(&face->name);
    SYS_MemFree(&face);
    errSetLastError(ERR_UNSUPPORTED);
    return -1;
}

// Stores one 16-bit unit high byte first, whatever the machine's byte order; ftNextCode reads it
// back the same way. The index counts units, not bytes: unit 0x20AC at index 3 puts 0x20 in out[6]
// and 0xAC in out[7].
static void _PutUnit(uint8 *out, int32 index, uint32 unit) {
    out[2 * index] = (uint8)(unit >> 8);
    out[2 * index + 1] = (uint8)unit;
}

// The code point of the UTF-8 sequence at *at of n bytes (*at below n), or -1 when it is malformed: then *at
// is left past the sequence's longest valid beginning (at least one byte), where the next character starts.
static int32 _Utf8Decode(const uint8 *text, size_t n, size_t *at) {
    size_t i = *at;
    uint8 lead = text[i++];
    if (lead < 0x80) {
        *at = i;
        return lead;
    }
    int32 follow;
    uint32 code;
    uint8 low = 0x80, high = 0xBF;  // allowed range of the next byte
    // Leads 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the
    // malformed branch together with stray continuation bytes (0x80-0xBF) and 0xF5-0xFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2, code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3, code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        *at = i;
        return -1;
    }
    // Each following byte adds six bits. For E2 82 AC the lead leaves 2, then 0x82 gives 0x82 and
    // 0xAC gives 0x20AC. The narrowed low/high range applies to the first following byte alone and
    // is widened again after it.
    for (int32 k = 0; k < follow; k++, i++) {
        // The offending byte is not consumed, so it gets its own chance as a lead: in E2 82 41 the
        // first two bytes are one malformed sequence and 41 is then read as "A".
        if (i >= n || text[i] < low || text[i] > high) {
            *at = i;
            return -1;
        }
        code = (code << 6) | (text[i] & 0x3F);
        low = 0x80, high = 0xBF;
    }
    *at = i;
    return (int32)code;
}

// Writes UTF-16 and returns the number of units. No input byte yields more than one unit (a
// four-byte sequence gives two, a malformed one gives a single U+FFFD), so 2 * n bytes of output
// are enough.
static int32 _Utf8ToUnits(const uint8 *text, size_t n, uint8 *out) {
    int32 count = 0;
    for (size_t at = 0; at < n;) {
        int32 decoded = _Utf8Decode(text, n, &at);
        uint32 code = decoded < 0 ? 0xFFFD : (uint32)decoded;
        if (code > 0xFFFF) {  // four bytes become two units
            // U+1F600 becomes 0xF600 here; its upper ten bits give 0xD83D and its lower ten
            // 0xDE00, a pair that ftNextCode joins again.
            code -= 0x10000;
            _PutUnit(out, count++, 0xD800 | (code >> 10));
            _PutUnit(out, count++, 0xDC00 | (code & 0x3FF));
        } else {
            _PutUnit(out, count++, code);
        }
    }
    return count;
}

// Normalizes the units to high byte first. A byte-order mark selects the input order and is not
// copied to the output; without one, high byte first is assumed.
static int32 _Ucs2ToUnits(const uint8 *text, size_t n, uint8 *out) {
    bool littleEndian = false;
    size_t at = 0;
    if (n >= 2 && text[0] == 0xFF && text[1] == 0xFE) littleEndian = true, at = 2;
    else if (n >= 2 && text[0] == 0xFE && text[1] == 0xFF) at = 2;
    int32 count = 0;
    // An odd byte left at the end is ignored, as it cannot form a unit.
    for (; at + 1 < n; at += 2) {
        uint32 first = text[at], second = text[at + 1];
        uint32 unit = littleEndian ? first | (second << 8) : (first << 8) | second;
        _PutUnit(out, count++, unit);
    }
    return count;
}

/* ---- text decoding, shared with the back-end ---- */

size_t ftTextLength(int32 encoding, const char *text) {
    // The result is in bytes, not characters, and leaves out the terminator. UCS-2 text is scanned
    // two bytes at a time from the start, so the zeros in 01 00 00 41 do not end it: they belong
    // to different units.
    if (encoding != FT_ENC_UCS2) return strlen(text);
    size_t n = 0;
    while (text[n] != '\0' || text[n + 1] != '\0') n += 2;
    return n;
}

// Returns the count of units written to out, which needs room for 2 * n bytes. The ISO encodings
// give one unit per byte, hence n itself is the count there.
int32 ftTextToUnits(int32 encoding, const uint8 *text, size_t n, uint8 *out) {
    if (encoding == FT_ENC_UTF8) return _Utf8ToUnits(text, n, out);
    if (encoding == FT_ENC_UCS2) return _Ucs2ToUnits(text, n, out);
    int32 length = 0;
    // Keeps both n and the 2 * n output bytes within int32; longer text yields no units.
    if (n > (size_t)INT32_MAX / 2) return 0;
    // A failed conversion leaves the units zero (the missing-glyph box is drawn).
    SYS_IConvToUCS(encoding, SYS_ICONV_UCS2, text, (int32)n, out, &length);
    return (int32)n;
}

// Reads one code point and moves *at by one unit, or by two for a surrogate pair. The caller must
// keep *at below count, as the first unit is read unchecked.
uint32 ftNextCode(const uint8 *units, int32 count, int32 *at) {
    int32 i = *at;
    uint32 unit = (uint32)((units[2 * i] << 8) | units[2 * i + 1]);
    *at = i + 1;
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    // A high surrogate counts only with a low one right behind it: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. Otherwise a single unit is consumed and U+FFFD returned, so the
    // unit after it is still read on its own.
    if (unit <= 0xDBFF && i + 1 < count) {
        uint32 next = (uint32)((units[2 * i + 2] << 8) | units[2 * i + 3]);
        if (next >= 0xDC00 && next <= 0xDFFF) {
            *at = i + 2;
            return 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        }
    }
    return 0xFFFD;
}

/* ---- public functions ---- */

int32 ftInit(void) {
    errClear();
    SYS_CfgRead(ftOptionTable);
    for (const ft_handler_t *handler = ftHandlers; handler->name != nullptr; handler++) {
        FR_MSG("[fr]", " - initialize: %s\n", handler->name);
        if (handler->init() != 0) {
            // ftDone clears the error word, so the back-end's code is saved first and put back
            // afterwards.
            int32 code = errGetLastError();
            ftDone();
            errSetLastError(code);
            return -1;
        }
    }
    FR_MSG("[fr]", " ...done.\n");
    errClear();
    return 0;
}

// Closes the back-ends and frees the faces, returning 0 even if a back-end reports an error. Font
// records are not touched: their face pointers are dead afterwards, and a font must go through
// ftSetFont again before it is drawn with.
int32 ftDone(void) {
    errClear();
    for (const ft_handler_t *handler = ftHandlers; handler->name != nullptr; handler++) {
        FR_MSG("[fr]", " - closing: %s\n", handler->name);
        if (handler->done() != 0) FR_MSG("[fr]", "  - error code: %d\n", errPeekLastError());
    }
    // The back-ends have closed their handles on the data; now the buffers can go.
    for (SYS_List_p node = ftFaces; node != nullptr; node = node->next) {
        ft_face_t *face = (ft_face_t *)node->data;
        SYS_MemFree(&face->name);
        SYS_MemFree(&face->data);
        SYS_MemFree(&face);
    }
    if (ftFaces != nullptr) SYS_ListRemove(ftFaces);
    ftFaces = nullptr;
    errClear();
    return 0;
}

ft_face_t *ftFindFace(const char *name) {
    errClear();
    if (name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    ft_face_t *face = _FindFace(name);
    if (face == nullptr) errSetLastError(ERR_NO_SUCH_ITEM);
    return face;
}

int32 ftAddFace(const char *name, const uint8 *data, int32 size) {
    errClear();
    if (name == nullptr || data == nullptr || size <= 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // Checked before copying, so a repeated name costs no allocation; the new data is ignored even
    // if it differs.
    if (_FindFace(name) != nullptr) return 0;
    uint8 *copy = (uint8 *)SYS_MemGet((size_t)size, "font buffer");
    if (copy == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    memcpy(copy, data, (size_t)size);
    if (_AddFace(name, copy, size) != 0) {
        SYS_MemFree(&copy);  // keeps the error word
        return -1;
    }
    return 0;
}

int32 ftLoadFace(const char *path) {
    errClear();
    if (path == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (_FindFace(path) != nullptr) return 0;
    SYS_File_p file = SYS_FileOpen(path, SYS_FILE_READ);
    if (file == nullptr) return -1;
    int32 size = SYS_FileSize(path);
    uint8 *buffer = nullptr;
    int32 code = 0;
    if (size < 0) {
        code = errGetLastError() == ERR_NO_MEMORY ? ERR_NO_MEMORY : ERR_NOT_FOUND;
    } else if ((buffer = (uint8 *)SYS_MemGet(size > 0 ? (size_t)size : 1, "font buffer")) == nullptr) {
        code = ERR_NO_MEMORY;  // an empty file still gets a buffer, so the back-end is the one to refuse it
    } else if (size > 0 && SYS_FileRead(file, buffer, size) != size) {
        code = ERR_NOT_FOUND;
    }
    // The file is closed on success and failure alike, and before the code is set, so closing
    // cannot replace the reported error.
    SYS_FileClose(file);
    if (code != 0) {
        SYS_MemFree(&buffer);
        errSetLastError(code);
        return -1;
    }
    if (_AddFace(path, buffer, size) != 0) {
        SYS_MemFree(&buffer);  // keeps the error word
        return -1;
    }
    return 0;
}

ft_font_t *ftNewFont(int32 encoding, uint32 color, int32 halign, int32 valign) {
    errClear();
    if (!_ValidEncoding(encoding)) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    // The fields not assigned below (face, face_name, x, y, weight, italic) count on SYS_MemGet
    // handing out zeroed memory. Unlike the setters, this function takes halign and valign
    // unchecked, which lets -1 through.
    ft_font_t *font = (ft_font_t *)SYS_MemGet(sizeof(ft_font_t), "new font");
    if (font == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return nullptr;
    }
    font->encoding = encoding;
    font->color = color;
    font->halign = halign;
    font->valign = valign;
    font->size = FT_DEFAULT_SIZE;
    return font;
}

// Frees the record and its own copy of the name; the face belongs to the list and stays loaded for
// other fonts.
int32 ftFreeFont(ft_font_t *font) {
    errClear();
    if (font == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    SYS_MemFree(&font->face_name);
    SYS_MemFree(&font);
    return 0;
}

int32 ftSetFont(ft_font_t *font, const char *name, int32 size, int32 weight, int32 italic) {
    errClear();
    if (font == nullptr || name == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // These three are stored before anything can fail, so they change even when the call returns
    // -1.
    font->size = size;
    font->weight = weight;
    font->italic = italic;
    char *copy = SYS_StrDup(name);
    if (copy == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    SYS_MemFree(&font->face_name);
    font->face_name = copy;
    // The face is looked up once, here. If it is not loaded, the name is kept but the face becomes
    // null and ftRender refuses the font; loading the face later does not help until ftSetFont is
    // called again.
    font->face = _FindFace(name);
    if (font->face == nullptr) {
        errSetLastError(ERR_NO_SUCH_ITEM);
        return -1;
    }
    FR_MSG("[fr]", "! set font: %s (handler: %p)\n", font->face->name, (void *)font->face->render);
    return 0;
}

int32 ftSetSize(ft_font_t *font, int32 size) {
    errClear();
    if (font == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    font->size = size;
    return 0;
}

int32 ftSetEncoding(ft_font_t *font, int32 encoding) {
    errClear();
    if (font == nullptr || !_ValidEncoding(encoding)) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    font->encoding = encoding;
    return 0;
}

int32 ftSetHAlign(ft_font_t *font, int32 halign) {
    errClear();
    // FT_ALIGN_POSITION (-1) is refused here; ftSetPosition is the setter that selects it.
    if (font == nullptr || halign < FT_HALIGN_LEFT || halign > FT_HALIGN_CENTER) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    font->halign = halign;
    return 0;
}

int32 ftSetVAlign(ft_font_t *font, int32 valign) {
    errClear();
    if (font == nullptr || valign < FT_VALIGN_MIDDLE || valign > FT_VALIGN_BOTTOM) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    font->valign = valign;
    return 0;
}

int32 ftSetPosition(ft_font_t *font, int32 x, int32 y) {
    errClear();
    if (font == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // Switches both axes to explicit coordinates. A later ftSetHAlign or ftSetVAlign takes just
    // its own axis back to alignment, leaving the other at x or y.
    font->halign = FT_ALIGN_POSITION;
    font->valign = FT_ALIGN_POSITION;
    font->x = x;
    font->y = y;
    return 0;
}

int32 ftSetColor(ft_font_t *font, uint32 color) {
    errClear();
    if (font == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    font->color = color;
    return 0;
}

int32 ftSetWeight(ft_font_t *font, int32 weight) {
    errClear();
    if (font == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    font->weight = weight;
    return 0;
}

int32 ftSetItalic(ft_font_t *font, int32 italic) {
    errClear();
    if (font == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    font->italic = italic;
    return 0;
}

int32 ftRender(ft_font_t *font, pxBitmap bitmap, const char *text, int32 *width, int32 *height) {
    errClear();
    if (font == nullptr || bitmap == nullptr || text == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // Empty text succeeds even for a font without a face, and leaves *width and *height unwritten.
    if (ftTextLength(font->encoding, text) == 0) return 0;
    if (font->face == nullptr || font->face->render == nullptr) {
        errSetLastError(ERR_UNSUPPORTED);
        return -1;
    }
    return font->face->render(font, bitmap, text, width, height);
}

// Hands out the live list, not a copy: null when no face is loaded, and not to be freed or kept
// across ftDone.
SYS_List_p ftGetFaceList(void) { return ftFaces; }

int32 ftUtf8Next(const uint8 *text, size_t n, size_t *at, int32 mode) {
    errClear();
    if (text == nullptr || at == nullptr || *at >= n || (mode != FT_UTF8_LENIENT && mode != FT_UTF8_STRICT)) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    // _Utf8Decode moves *at even on failure, so strict mode needs the start to restore. For E2 82
    // 41 from 0, lenient mode returns U+FFFD with *at at 2, strict mode -1 with *at back at 0.
    size_t start = *at;
    int32 code = _Utf8Decode(text, n, at);
    if (code >= 0) return code;
    if (mode == FT_UTF8_LENIENT) return 0xFFFD;
    *at = start;
    errSetLastError(ERR_INVALID_ARG);
    return -1;
}
