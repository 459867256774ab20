/*
 * ttf.cpp: the "TTF" back-end of the font renderer, on FreeType: opening faces from memory, the pixels
 * per em of the line box, and drawing a line of text into an 8-, 24- or 32-bit bitmap with the font's
 * colour, opacity, alignment and the face's kerning.
 * Depends on: FR (font records, text decoding, debug switch), base (error word, log, tracked memory),
 * tl (the bitmap record), FreeType 2.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>

#include "fr/fr_int.h"

/* ---- types ---- */

// Work entry of one glyph during a rendering.
typedef struct {
    int32 left;       // left bearing of the glyph image (pixels)
    int32 kerning;    // kerning to the previous glyph (pixels)
    int32 top;        // rows of the image above the baseline
    int32 advance;    // advance minus left bearing (pixels)
    FT_Glyph glyph;   // the glyph image (a bitmap glyph)
    uint32 code;      // the character drawn
} ttf_glyph_t;

// The pixel-format facts of a drawable bitmap.
typedef struct {
    uint8 *pixels;  // level 0
    int64 width, height;
    int32 bytes;    // per pixel: 1, 3 or 4
} ttf_target_t;

/* ---- state ---- */

static FT_Library ttfLibrary = nullptr;

// Bits of FreeType's face and style flags the renderer reads.
enum {
    TTF_STYLE_ITALIC = 1 << 0,   // style flags
    TTF_STYLE_BOLD = 1 << 1,     // style flags
    TTF_FACE_SCALABLE = 1 << 0,  // face flags
    TTF_FACE_FIXED = 1 << 2,     // face flags
    TTF_FACE_KERNING = 1 << 6,   // face flags
};

// Largest size in pixels a text is rendered at. Every glyph of a text is rendered and held before drawing, so
// a size from a damaged dialog file (thousands of pixels) would take seconds and gigabytes.
#define TTF_MAX_PIXEL_SIZE 512

/* ---- internal functions ---- */

// A float truncated toward zero, held inside the int32 range.
static int32 _Trunc(double value) {
    if (!(value == value)) return 0;
    if (value >= (double)INT32_MAX) return INT32_MAX;
    if (value <= (double)INT32_MIN) return INT32_MIN;
    return (int32)value;
}

static int32 _Clamp32(int64 value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : (int32)value;
}

static void _ReleaseGlyphs(ttf_glyph_t *glyphs, int32 count) {
    for (int32 i = 0; i < count; i++) {
        if (glyphs[i].glyph != nullptr) FT_Done_Glyph(glyphs[i].glyph);
        glyphs[i].glyph = nullptr;
    }
}

// Checks that the bitmap can be drawn into and that its level 0 really holds width x height pixels.
// 1005 for kinds without drawable pixels, 10 for an inconsistent record.
static int32 _Target(pxBitmap bitmap, ttf_target_t *target) {
    if (bitmap->type > 3 || bitmap->subtype > 3) return FT_ERR_BITMAP_KIND;
    if (bitmap->bits != 8 && bitmap->bits != 24 && bitmap->bits != 32) return FT_ERR_BITMAP_KIND;
    target->bytes = bitmap->bits / 8;
    target->width = bitmap->width;
    target->height = bitmap->height;
    target->pixels = bitmap->image[0];
    if (target->width < 0 || target->height < 0) return ERR_INVALID_ARG;
    uint64 needed = (uint64)target->width * (uint64)target->height * (uint64)target->bytes;
    if (needed > 0 && (target->pixels == nullptr || needed > bitmap->imagesize[0])) return ERR_INVALID_ARG;
    return 0;
}

// Coverage (0-255) of column c in one row of a glyph image.
static uint32 _Coverage(const FT_Bitmap *image, const uint8 *row, uint32 c) {
    if (image->pixel_mode == FT_PIXEL_MODE_MONO) return (row[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0;
    if (image->num_grays == 256 || image->num_grays < 2) return row[c];
    return (uint32)row[c] * 255 / (uint32)(image->num_grays - 1);
}

// Blends a glyph image with its top-left corner at (x, y) of the target; what lies outside is skipped.
static void _DrawGlyph(const ttf_target_t *target, const FT_Bitmap *image, int64 x, int64 y, uint32 color) {
    if (image->pixel_mode != FT_PIXEL_MODE_GRAY && image->pixel_mode != FT_PIXEL_MODE_MONO) return;
    // A glyph of a bitmap font may come without bitmap data (an empty glyph, or rows the font does not
    // hold): nothing to draw. Rows shorter than the width claims are not read either.
    uint32 rowBytes = image->pixel_mode == FT_PIXEL_MODE_MONO ? (image->width + 7) / 8 : image->width;
    if (image->buffer == nullptr || image->rows == 0 || image->width == 0) return;
    if ((uint32)(image->pitch < 0 ? -(int64)image->pitch : image->pitch) < rowBytes) return;
    uint32 c0 = (color >> 24) & 0xFF, c1 = (color >> 16) & 0xFF, c2 = (color >> 8) & 0xFF, alpha = color & 0xFF;
    int32 b = target->bytes;
    int64 firstColumn = x < 0 ? -x : 0;
    int64 endColumn = std::min<int64>((int64)image->width, target->width - x);
    uint32 stride = (uint32)(image->pitch < 0 ? -image->pitch : image->pitch);
    for (uint32 r = 0; r < image->rows; r++) {
        int64 ty = y + r;
        if (ty < 0 || ty >= target->height) continue;
        // A negative pitch stores the bottom row first.
        const uint8 *row = image->buffer + (size_t)(image->pitch < 0 ? image->rows - 1 - r : r) * stride;
        uint8 *line = target->pixels + (size_t)ty * (size_t)target->width * b;
        for (int64 c = firstColumn; c < endColumn; c++) {
            uint32 coverage = _Coverage(image, row, (uint32)c);
            if (coverage == 0) continue;
            uint32 n = coverage * alpha / 255, m = 255 - n;
            uint8 *pixel = line + (size_t)(x + c) * b;
            pixel[0] = (uint8)((c0 * n + pixel[0] * m) / 255);
            if (b == 1) continue;
            pixel[1] = (uint8)((c1 * n + pixel[1] * m) / 255);
            pixel[2] = (uint8)((c2 * n + pixel[2] * m) / 255);
            if (b == 4) pixel[3] = (uint8)((pixel[3] * m + n * 255) / 255);  // the text's coverage joins the alpha
        }
    }
}

// Loads and renders the glyph of one character into entry j. false: FreeType could not load or render it
// (code 10).
static bool _LoadGlyph(FT_Face face, const ft_face_t *owner, ttf_glyph_t *entry, int32 j, FT_UInt previous,
                       uint32 previousCode, FT_UInt *index, uint8 textByte) {
    *index = FT_Get_Char_Index(face, entry->code);
    // A glyph that does not load means damaged font data; drawing on would leave it out silently.
    if (FT_Load_Glyph(face, *index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) {
        FR_MSG("[fr][ttf]", " ! FT_Load_Glyph 0x%04x (char '%c') failed.\n", entry->code, textByte);
        return false;
    }
    if (owner->kerning && j > 0 && entry->code != 0 && previousCode != 0) {
        FT_Vector kerning = {0, 0};
        FT_Get_Kerning(face, previous, *index, FT_KERNING_DEFAULT, &kerning);
        entry->kerning = (int32)((kerning.x + 32) >> 6);
    }
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        FR_MSG("[fr][ttf]", " ! FT_Render_Glyph 0x%04x (char '%c') failed.\n", entry->code, textByte);
        return false;
    }
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(slot, &glyph) != 0) return false;
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(glyph);
        return false;
    }
    FT_BitmapGlyph image = (FT_BitmapGlyph)glyph;
    entry->glyph = glyph;
    entry->left = image->left;
    entry->top = image->top;
    entry->advance = (int32)(slot->advance.x >> 6) - image->left;
    return true;
}

/* ---- back-end operations ---- */

int32 FR_Init(void) {
    errClear();
    if (ttfLibrary != nullptr) return 0;  // already running: the open faces stay valid
    if (FT_Init_FreeType(&ttfLibrary) != 0) {
        ttfLibrary = nullptr;
        errSetLastError(ERR_FONT_INIT);
        return -1;
    }
    return 0;
}

int32 FR_Done(void) {
    errClear();
    // Closing the library closes every face opened on it.
    if (ttfLibrary != nullptr) FT_Done_FreeType(ttfLibrary);
    ttfLibrary = nullptr;
    return 0;
}

int32 FR_AddFontFace(ft_face_t *face) {
    errClear();
    if (face == nullptr || face->data == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    FT_Face ftface = nullptr;
    FT_Error error = FT_New_Memory_Face(ttfLibrary, face->data, face->data_size, 0, &ftface);
    if (error != 0) {
        FR_MSG("[fr][ttf]", " ! FreeType refused '%s' (error 0x%02x)\n", face->name, error);
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    face->ftface = ftface;
    face->render = FR_Render;
    face->bold = (ftface->style_flags & TTF_STYLE_BOLD) ? 1 : 0;
    face->italic = (ftface->style_flags & TTF_STYLE_ITALIC) ? 1 : 0;
    face->scalable = (ftface->face_flags & TTF_FACE_SCALABLE) ? 1 : 0;
    face->kerning = (ftface->face_flags & TTF_FACE_KERNING) ? 1 : 0;
    FR_MSG("[fr][ttf]", "New font: '%s' (b: %d i: %d s: %d k: %d)\n", face->name, face->bold, face->italic,
           face->scalable, face->kerning);
    if (ftface->face_flags & TTF_FACE_FIXED) FR_MSG("[fr][ttf]", " ! added font is fixed width\n");
    FR_MSG("[fr][ttf]", " - encodings:\n");
    for (FT_Int i = 0; i < ftface->num_charmaps; i++) {
        char tag[4];  // the encoding tag's bytes as they lie in memory
        FT_Encoding encoding = ftface->charmaps[i]->encoding;
        memcpy(tag, &encoding, sizeof(tag));
        FR_MSG("[fr][ttf]", "   - %.4s\n", tag);
    }
    FT_Select_Charmap(ftface, FT_ENCODING_UNICODE);
    return 0;
}

float calc_ppem_for_height(const ft_font_t *font) {
    FT_Face face = font->face->ftface;
    int64 h = (int64)(font->size * 0.7654320987654321) + 1;  // 62/81 of the nominal size
    TT_OS2 *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
    TT_HoriHeader *hori = (TT_HoriHeader *)FT_Get_Sfnt_Table(face, FT_SFNT_HHEA);
    if (os2 == nullptr) FR_MSG("[fr][ttf]", " ! Warning: pOS2 table is NULL.\n");
    if (hori == nullptr) FR_MSG("[fr][ttf]", " ! Warning: pHori table is NULL.\n");
    if (os2 == nullptr || hori == nullptr) return 1.0f;
    if (h == 0) h = 16;
    if (h < 0) return (float)-h;
    int64 winHeight = (int64)os2->usWinAscent + os2->usWinDescent;
    int64 divisor = winHeight != 0 ? winHeight : (int64)hori->Ascender - hori->Descender;
    if (divisor == 0) return (float)h;  // a face without vertical metrics: one em per line
    return (float)((int64)face->units_per_EM * h / divisor);
}

int32 FR_Render(ft_font_t *font, pxBitmap bitmap, const char *text, int32 *widthOut, int32 *heightOut) {
    errClear();
    if (font == nullptr || bitmap == nullptr || text == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (font->face == nullptr || font->face->ftface == nullptr) {
        errSetLastError(ERR_UNSUPPORTED);
        return -1;
    }
    if (font->size > TTF_MAX_PIXEL_SIZE) {
        FR_MSG("[fr][ttf]", " ! size %d above %d pixels: not rendered.\n", font->size, TTF_MAX_PIXEL_SIZE);
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    ttf_target_t target;
    int32 refused = _Target(bitmap, &target);
    if (refused != 0) {
        errSetLastError(refused);
        return -1;
    }
    FR_MSG("[fr][ttf]", " - rendering: %s...\n", text);
    FT_Face face = font->face->ftface;

    // 1. Size and line box.
    if (font->face->scalable) FT_Set_Char_Size(face, 0, (FT_F26Dot6)font->size * 64, 0, 0);
    else FR_MSG("[fr][ttf]", "!!!! WARNING : unable to set font size.\n");
    float ppem = calc_ppem_for_height(font);
    float scale = face->units_per_EM != 0 ? ppem / (float)face->units_per_EM : 0.0f;
    int64 lineHeight = (int64)_Trunc(face->bbox.yMax * scale + 1) - _Trunc(face->bbox.yMin * scale - 1) + 5;

    // 2. Work buffers, sized from the text.
    size_t n = ftTextLength(font->encoding, text);
    if (n == 0) return 0;
    if (n > (size_t)(INT32_MAX / sizeof(ttf_glyph_t))) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    uint8 *units = (uint8 *)SYS_MemGet(2 * n + 1, "temp str");
    if (units == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    ttf_glyph_t *glyphs = (ttf_glyph_t *)SYS_MemGet(n * sizeof(ttf_glyph_t), "cache");
    if (glyphs == nullptr) {
        SYS_MemFree(&units);
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }

    // 3. Characters to glyph images, measuring as we go.
    int32 unitCount = ftTextToUnits(font->encoding, (const uint8 *)text, n, units);
    bool byteAligned = font->encoding == FT_ENC_ISO8859_1 || font->encoding == FT_ENC_ISO8859_2;
    int32 count = 0, maxRows = 0, minTop = INT32_MAX;
    int64 totalWidth = 0;
    FT_UInt previous = 0;
    uint32 previousCode = 0;
    for (int32 at = 0; at < unitCount; count++) {
        int32 start = at;
        ttf_glyph_t *entry = &glyphs[count];
        entry->code = ftNextCode(units, unitCount, &at);
        uint8 textByte = byteAligned ? (uint8)text[start] : (uint8)(entry->code < 0x80 ? entry->code : '?');
        FT_UInt index = 0;
        if (!_LoadGlyph(face, font->face, entry, count, previous, previousCode, &index, textByte)) {
            _ReleaseGlyphs(glyphs, count);
            SYS_MemFree(&units);
            SYS_MemFree(&glyphs);
            errSetLastError(ERR_INVALID_ARG);
            return -1;
        }
        int32 rows = (int32)((FT_BitmapGlyph)entry->glyph)->bitmap.rows;
        if (rows > maxRows) maxRows = rows;
        if (entry->top != 0 && entry->top < minTop) minTop = entry->top;
        totalWidth += entry->advance + entry->left;
        previous = index;
        previousCode = entry->code;
    }

    // 4. Measured size: a text without any glyph above or below the baseline (blanks only) is 0 high.
    int32 textWidth = _Clamp32(totalWidth);
    int32 textHeight = minTop == INT32_MAX ? 0 : _Clamp32(2 * (int64)maxRows - minTop);
    if (widthOut != nullptr) *widthOut = textWidth;
    if (heightOut != nullptr) *heightOut = textHeight;
    FR_MSG("[fr][ttf]", " - bitmap size: %dx%d, top: %d\n", textWidth, textHeight, minTop);

    // 5. Origin by alignment; the baseline lies maxRows below it.
    int64 x0, y0;
    switch (font->halign) {
        case FT_HALIGN_LEFT: x0 = 0; break;
        case FT_HALIGN_RIGHT: x0 = target.width - totalWidth; break;
        case FT_HALIGN_CENTER: x0 = (target.width - totalWidth) / 2; break;
        default: x0 = font->x; break;
    }
    switch (font->valign) {
        case FT_VALIGN_TOP: y0 = 0; break;
        case FT_VALIGN_BOTTOM: y0 = target.height - lineHeight; break;
        case FT_VALIGN_MIDDLE: y0 = (target.height - lineHeight) / 2; break;
        default: y0 = font->y; break;
    }
    int64 baseline = y0 + maxRows;

    // 6. Drawing: the first glyph starts at x0 without its left bearing.
    int64 pen = 0;
    for (int32 j = 0; j < count; j++) {
        ttf_glyph_t *entry = &glyphs[j];
        if (j > 0) pen += entry->kerning + entry->left;
        _DrawGlyph(&target, &((FT_BitmapGlyph)entry->glyph)->bitmap, x0 + pen, baseline - entry->top, font->color);
        pen += entry->advance;
        FT_Done_Glyph(entry->glyph);
        entry->glyph = nullptr;
    }
    SYS_MemFree(&units);
    SYS_MemFree(&glyphs);
    return 0;
}
