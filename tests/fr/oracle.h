/*
 * oracle.h: the font suite's independent picture of a rendering. It opens the DejaVu file with its own
 * FreeType library, takes each glyph's coverage, bearings and advance straight from FreeType, lays a line
 * out by the renderer's documented rules (first glyph at the origin without its left bearing, kerning
 * moves the pen, baseline maxRows below the origin) and blends it into a pixel buffer by the per-depth
 * colour rules. Tests compare the renderer's bitmaps with these pictures byte for byte.
 */
#ifndef VELTROM_TESTS_FR_ORACLE_H
#define VELTROM_TESTS_FR_ORACLE_H

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace oracle {

const std::string fontDir = "/usr/share/fonts/truetype/dejavu/";
const std::string sansPath = fontDir + "DejaVuSans.ttf";
const std::string serifPath = fontDir + "DejaVuSerif.ttf";

struct Glyph {
    uint32_t code = 0;
    unsigned index = 0;
    int rows = 0, width = 0, top = 0, left = 0, advance = 0;
    std::vector<uint8_t> coverage;  // rows x width, top row first
};

// One glyph placed on the line, relative to the origin (x0, y0).
struct Placed {
    Glyph glyph;
    long x = 0, y = 0;  // top-left corner of the coverage
};

struct Line {
    std::vector<Placed> glyphs;
    long width = 0;   // sum of advances
    int maxRows = 0;
    int minTop = INT_MAX;  // smallest nonzero top
    long height() const { return minTop == INT_MAX ? 0 : 2L * maxRows - minTop; }
};

class Face {
public:
    explicit Face(const std::string &path) {
        if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, path.c_str(), 0, &face_) != 0)
            throw std::runtime_error("oracle: cannot open " + path);
    }
    ~Face() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    Face(const Face &) = delete;
    Face &operator=(const Face &) = delete;

    bool hasGlyph(uint32_t code) const { return FT_Get_Char_Index(face_, code) != 0; }

    Glyph glyph(uint32_t code, int size) {
        FT_Set_Char_Size(face_, 0, size * 64, 0, 0);
        Glyph g;
        g.code = code;
        g.index = FT_Get_Char_Index(face_, code);
        if (FT_Load_Glyph(face_, g.index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
            throw std::runtime_error("oracle: glyph does not load");
        FT_GlyphSlot slot = face_->glyph;
        g.rows = (int)slot->bitmap.rows;
        g.width = (int)slot->bitmap.width;
        g.top = slot->bitmap_top;
        g.left = slot->bitmap_left;
        g.advance = (int)(slot->advance.x >> 6);
        for (int r = 0; r < g.rows; r++)
            for (int c = 0; c < g.width; c++) g.coverage.push_back(slot->bitmap.buffer[r * slot->bitmap.pitch + c]);
        return g;
    }

    // Kerning between two characters in whole pixels, rounded as the renderer rounds it.
    int kerning(uint32_t first, uint32_t second, int size) {
        FT_Set_Char_Size(face_, 0, size * 64, 0, 0);
        FT_Vector k = {0, 0};
        FT_Get_Kerning(face_, FT_Get_Char_Index(face_, first), FT_Get_Char_Index(face_, second), FT_KERNING_DEFAULT,
                       &k);
        return (int)((k.x + 32) >> 6);
    }

    // Height of the line box: the face's bounding box scaled by the pixels per em of the line.
    int lineHeight(int size) {
        TT_OS2 *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(face_, FT_SFNT_OS2);
        long h = (long)(size * 0.7654320987654321) + 1;
        long ppem = (long)face_->units_per_EM * h / ((long)os2->usWinAscent + os2->usWinDescent);
        float scale = (float)ppem / (float)face_->units_per_EM;
        return (int)(face_->bbox.yMax * scale + 1) - (int)(face_->bbox.yMin * scale - 1) + 5;
    }

    Line layout(const std::vector<uint32_t> &codes, int size, bool kern = true) {
        Line line;
        long pen = 0;
        for (size_t j = 0; j < codes.size(); j++) {
            Placed p;
            p.glyph = glyph(codes[j], size);
            if (j > 0) {
                int k = kern && codes[j] != 0 && codes[j - 1] != 0 ? kerning(codes[j - 1], codes[j], size) : 0;
                pen += k + p.glyph.left;
            }
            p.x = pen;
            pen += p.glyph.advance - p.glyph.left;
            line.width += p.glyph.advance;
            if (p.glyph.rows > line.maxRows) line.maxRows = p.glyph.rows;
            if (p.glyph.top != 0 && p.glyph.top < line.minTop) line.minTop = p.glyph.top;
            line.glyphs.push_back(p);
        }
        for (Placed &p : line.glyphs) p.y = line.maxRows - p.glyph.top;
        return line;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Blends the line with its origin at (x0, y0) into pixels of a width x height image of bytes per pixel
// b, clipping at the image's edges.
inline void paint(std::vector<uint8_t> &pixels, int width, int height, int b, const Line &line, long x0, long y0,
                  uint32_t color) {
    uint32_t c[3] = {(color >> 24) & 0xFF, (color >> 16) & 0xFF, (color >> 8) & 0xFF}, alpha = color & 0xFF;
    for (const Placed &p : line.glyphs) {
        for (int r = 0; r < p.glyph.rows; r++) {
            for (int col = 0; col < p.glyph.width; col++) {
                long x = x0 + p.x + col, y = y0 + p.y + r;
                uint32_t coverage = p.glyph.coverage[r * p.glyph.width + col];
                if (x < 0 || y < 0 || x >= width || y >= height || coverage == 0) continue;
                uint32_t n = coverage * alpha / 255, m = 255 - n;
                uint8_t *px = &pixels[((size_t)y * width + x) * b];
                for (int k = 0; k < (b == 1 ? 1 : 3); k++) px[k] = (uint8_t)((c[k] * n + px[k] * m) / 255);
                if (b == 4) px[3] = (uint8_t)((px[3] * m + n * 255) / 255);
            }
        }
    }
}

inline std::vector<uint32_t> codesOf(const std::string &ascii) {
    return std::vector<uint32_t>(ascii.begin(), ascii.end());
}

}  // namespace oracle

#endif
