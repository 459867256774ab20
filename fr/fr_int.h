/*
 * fr_int.h: what the font renderer's two units share: the debug switch and its log macro, the text
 * decoding helpers of the generic level, and the "TTF" back-end's operations.
 * Depends on: FR.h, base (log).
 */
#ifndef VELTROM_FR_FR_INT_H
#define VELTROM_FR_FR_INT_H

#include "base/sys.h"
#include "fr/FR.h"

/* ---- module state (FR) ---- */

extern int32 ftDebug;  // "debug-fr", read by ftInit

// Every line of the renderer is written (at level 2) only while "debug-fr" is on. prefix is "[fr]" or
// "[fr][ttf]".
#define FR_MSG(prefix, fmt, ...) \
    do { \
        if (ftDebug) \
            SYS_DbgMessage(2, prefix "[%s:%d:%s()] " fmt, SYS_SRC, __LINE__, __func__, ##__VA_ARGS__); \
    } while (0)

/* ---- text decoding (FR) ---- */

// Length in bytes of a text in the encoding: up to the NUL byte, or for UCS-2 up to the first zero unit.
size_t ftTextLength(int32 encoding, const char *text);

// Converts n text bytes into 16-bit units, high byte first, written to out (room for n units). ISO-8859
// texts go through the framework's converters, one unit per byte; UTF-8 is decoded (a malformed sequence
// gives one U+FFFD, characters beyond U+FFFF a surrogate pair); UCS-2 is copied (a byte-order mark picks
// the byte order and is dropped). Returns the number of units.
int32 ftTextToUnits(int32 encoding, const uint8 *text, size_t n, uint8 *out);

// The code point at unit *at of count units (a surrogate pair makes one, an unpaired surrogate U+FFFD);
// advances *at.
uint32 ftNextCode(const uint8 *units, int32 count, int32 *at);

/* ---- "TTF" back-end (ttf) ---- */

int32 FR_Init(void);
int32 FR_Done(void);
int32 FR_AddFontFace(ft_face_t *face);
int32 FR_Render(ft_font_t *font, pxBitmap bitmap, const char *text, int32 *width, int32 *height);
// Pixels per em used for the height of the line box, from the font's size and its face's tables.
float calc_ppem_for_height(const ft_font_t *font);

#endif
