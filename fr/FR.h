/*
 * FR.h: the font renderer: a line of text drawn with anti-aliased glyphs straight into the pixels of a
 * bitmap record, blended in a colour and placed by alignment inside the bitmap.
 *
 * The generic level (the ft... calls) keeps the list of loaded font faces, makes font records that name a
 * face and carry size, colour, encoding and alignment, and hands the drawing to the back-end that accepted
 * the face. The one back-end, "TTF", is built on FreeType (ttf.h). Main thread only.
 * Depends on: base (error word, log, options, tracked memory, lists, file layer, code-set conversion),
 * tl (the bitmap record).
 */
#ifndef VELTROM_FR_FR_H
#define VELTROM_FR_FR_H

#include "base/cfg.h"
#include "base/types.h"
#include "tl/TL.h"

/* ---- types ---- */

struct FT_FaceRec_;  // FreeType's face record (FT_Face is a pointer to it)

// Encodings of the text bytes.
enum {
    FT_ENC_ISO8859_1 = 1,
    FT_ENC_ISO8859_2 = 2,
    FT_ENC_UTF8 = 20,   // malformed sequences draw U+FFFD
    FT_ENC_UCS2 = 30,   // 16-bit units, high byte first (a leading byte-order mark may say otherwise);
                        // the text ends with a zero unit (two zero bytes)
};

// Horizontal alignment (`halign`); FT_ALIGN_POSITION (-1) places the text at the font's x.
enum {
    FT_HALIGN_LEFT = 0,
    FT_HALIGN_RIGHT = 1,
    FT_HALIGN_CENTER = 2,
};

// Vertical alignment (`valign`); FT_ALIGN_POSITION (-1) places the text at the font's y.
enum {
    FT_VALIGN_MIDDLE = 2,
    FT_VALIGN_TOP = 3,
    FT_VALIGN_BOTTOM = 4,
};

#define FT_ALIGN_POSITION (-1)
#define FT_DEFAULT_SIZE 10

// Error code: the bitmap's kind cannot be drawn into (compressed blocks, palette indices, odd depths).
#define FT_ERR_BITMAP_KIND 1005

struct ft_font_s;

// Drawing operation of a back-end; the same arguments as ftRender.
typedef int32 (*ft_render_f)(struct ft_font_s *font, pxBitmap bitmap, const char *text, int32 *width,
                             int32 *height);

// One loaded font face (tracked, "new font face").
typedef struct ft_face_s {
    char *name;                  // key: the path it was loaded from, or the name given
    int32 bold;                  // style flags of the face
    int32 italic;
    int32 scalable;              // scalable outlines
    int32 kerning;               // has kerning data
    uint8 *data;                 // the whole font file; lives as long as the face
    int32 data_size;
    struct FT_FaceRec_ *ftface;  // opened on data
    ft_render_f render;          // set by the back-end that accepted the face
} ft_face_t, *ft_face_p;

// A font: a face with size, colour, encoding and placement (tracked, "new font").
typedef struct ft_font_s {
    ft_face_t *face;  // chosen by ftSetFont, or null
    int32 encoding;   // FT_ENC_*
    uint32 color;     // bits 24-31 first pixel byte, 16-23 second, 8-15 third, 0-7 opacity
    int32 halign;     // FT_HALIGN_*, or -1: use x
    int32 valign;     // FT_VALIGN_*, or -1: use y
    int32 x, y;       // position used when the alignment is -1
    char *face_name;  // the name given to ftSetFont
    int32 size;       // em square in pixels
    int32 weight;     // requested weight (stored only)
    int32 italic;     // requested slant (stored only)
} ft_font_t, *ft_font_p;

// One back-end: its name and four operations, each 0 or -1.
typedef struct ft_handler_s {
    const char *name;
    int32 (*init)(void);
    int32 (*done)(void);
    int32 (*add_face)(ft_face_t *face);
    ft_render_f render;
} ft_handler_t;

/* ---- public ---- */

int32 ftInit(void);
// The font renderer's option "debug-fr", read by ftInit.
extern const SYS_Option_t ftOptionTable[];
int32 ftDone(void);

ft_face_t *ftFindFace(const char *name);
// Adds a face under the name from a copy of the data (the caller keeps its buffer). A face of that name
// already present: 0, nothing changes. No back-end accepts the data: code 11.
int32 ftAddFace(const char *name, const uint8 *data, int32 size);
// Reads the file through the file layer and adds it with the path as its name.
int32 ftLoadFace(const char *path);

ft_font_t *ftNewFont(int32 encoding, uint32 color, int32 halign, int32 valign);
int32 ftFreeFont(ft_font_t *font);
int32 ftSetFont(ft_font_t *font, const char *name, int32 size, int32 weight, int32 italic);
int32 ftSetSize(ft_font_t *font, int32 size);
int32 ftSetEncoding(ft_font_t *font, int32 encoding);
int32 ftSetHAlign(ft_font_t *font, int32 halign);
int32 ftSetVAlign(ft_font_t *font, int32 valign);
int32 ftSetPosition(ft_font_t *font, int32 x, int32 y);
int32 ftSetColor(ft_font_t *font, uint32 color);
int32 ftSetWeight(ft_font_t *font, int32 weight);
int32 ftSetItalic(ft_font_t *font, int32 italic);

// Draws the text into level 0 of the bitmap; the measured text width and height go to the optional outputs.
int32 ftRender(ft_font_t *font, pxBitmap bitmap, const char *text, int32 *width, int32 *height);

// How ftUtf8Next treats a malformed sequence (an overlong form, a surrogate, a code point above U+10FFFF, a
// sequence cut short, a stray continuation or invalid byte).
enum {
    FT_UTF8_LENIENT = 0,  // U+FFFD; *at moves past the sequence's longest valid beginning (at least one byte)
    FT_UTF8_STRICT = 1,   // -1 with ERR_INVALID_ARG; *at stays
};
// The code point of the UTF-8 sequence at text[*at] of n bytes, moving *at past it. The text drawn with
// FT_ENC_UTF8 is read leniently. -1 with ERR_INVALID_ARG also for a null argument or *at not below n.
int32 ftUtf8Next(const uint8 *text, size_t n, size_t *at, int32 mode);

// The face list (items ft_face_t *, newest first), for tools and tests.
struct SYS_List_s *ftGetFaceList(void);

#endif
