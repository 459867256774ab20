/*
 * dlgbg.cpp: draws the background pictures of the two dialogs in the look of the presentation: a dark violet
 * night over the glowing floor grid (rings and spokes seen at a slant), a few red shards in the corners, the
 * production's name lit from behind, and darkened glass panels with a thin lilac rim where the dialog places
 * its groups of choices. Written as 24-bit TGA files, top row first.
 *   veltrom-dlgbg OUTDIR BOLD.ttf REGULAR.ttf   writes OUTDIR/cfgbg.tga (600 x 440) and OUTDIR/msgbg.tga (520 x 220)
 * The panel rectangles follow the widget positions in assets/dialogs/cfg.xml and msgbox.xml.
 * Depends on: FreeType 2, the tools' picture writers.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/imgwrite.h"

/* ---- types ---- */

struct Picture {
    int width, height;
    std::vector<float> rgb;  // linear 0..1 (above 1 clips when written), top row first
    Picture(int w, int h) : width(w), height(h), rgb((size_t)w * h * 3, 0.0f) {}
    float *at(int x, int y) { return &rgb[((size_t)y * width + x) * 3]; }
};

struct Rect {
    int x, y, width, height;
};

struct Shard {
    float corners[3][2];
};

struct Caption {
    const char *text;
    FT_Face face;
    int size;
    int baseline;
    int left;  // -1: centred
    float colour[3];
    float glow[3];  // colour of the halo behind the letters (zero: none)
};

struct Design {
    int width, height;
    float floorX, floorY, floorScale;  // centre and ring spacing of the floor grid
    int horizon;                       // row of the glowing horizon line (0: none)
    std::vector<Rect> panels;
    std::vector<Shard> shards;
    std::vector<Caption> captions;
};

/* ---- internal functions ---- */

static float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

static bool writeTga(const std::string &path, const Picture &picture) {
    std::vector<uint8_t> rgb = imgLinearToBytes(picture.rgb.data(), picture.rgb.size());
    return imgWriteTga(path.c_str(), picture.width, picture.height, rgb.data());
}

// Night sky: deep violet at the top, a little warmer towards the floor.
static void paintSky(Picture &picture) {
    for (int y = 0; y < picture.height; y++) {
        float t = (float)y / (float)picture.height;
        for (int x = 0; x < picture.width; x++) {
            float *p = picture.at(x, y);
            p[0] = 0.025f + 0.045f * t;
            p[1] = 0.012f + 0.010f * t;
            p[2] = 0.055f + 0.050f * t;
        }
    }
}

// A soft line profile: 1 on the line, falling off over about `width` pixels.
static float glowLine(float distance, float width) { return expf(-(distance * distance) / (width * width)); }

// The floor grid of the presentation: concentric rings (red-magenta) and twelve spokes (blue-violet) on a plane
// seen at a slant, brightest near its centre, plus the horizon line above it.
static void paintFloor(Picture &picture, const Design &design) {
    const float slant = 0.34f;  // vertical squash of the rings
    const float spokeStep = 6.2831853f / 12.0f;
    for (int y = 0; y < picture.height; y++) {
        // The floor lies below the horizon; it fades in over the first rows under it.
        float above = design.horizon > 0 ? clamp01((float)(y - design.horizon) / 40.0f) : 1.0f;
        for (int x = 0; x < picture.width; x++) {
            float dx = (float)x - design.floorX, dy = ((float)y - design.floorY) / slant;
            float radius = sqrtf(dx * dx + dy * dy);
            float fade = expf(-radius / (design.floorScale * 5.5f));
            float ringPhase = fmodf(radius, design.floorScale);
            float ringDistance = fminf(ringPhase, design.floorScale - ringPhase);
            float ring = glowLine(ringDistance, 1.6f) + 0.35f * glowLine(ringDistance, 6.0f);
            float angle = atan2f(dy, dx) + 3.1415927f;
            float spokePhase = fmodf(angle, spokeStep);
            float spokeDistance = fminf(spokePhase, spokeStep - spokePhase) * radius * slant;
            float spoke = glowLine(spokeDistance, 1.4f) + 0.3f * glowLine(spokeDistance, 7.0f);
            float core = expf(-radius / (design.floorScale * 1.2f));
            fade *= above;
            core *= above;
            float *p = picture.at(x, y);
            p[0] += fade * (0.55f * ring + 0.30f * spoke) + 0.35f * core;
            p[1] += fade * (0.10f * ring + 0.12f * spoke) + 0.10f * core;
            p[2] += fade * (0.50f * ring + 0.65f * spoke) + 0.45f * core;
        }
    }
    if (design.horizon <= 0) return;
    for (int y = 0; y < picture.height; y++) {
        float line = glowLine((float)(y - design.horizon), 1.2f) + 0.4f * glowLine((float)(y - design.horizon), 9.0f);
        for (int x = 0; x < picture.width; x++) {
            float across = (float)x / (float)picture.width - 0.5f;
            float strength = line * expf(-across * across * 5.0f);
            float *p = picture.at(x, y);
            p[0] += 0.55f * strength;
            p[1] += 0.30f * strength;
            p[2] += 0.70f * strength;
        }
    }
}

static float edgeDistance(float px, float py, const float *a, const float *b) {
    float ex = b[0] - a[0], ey = b[1] - a[1];
    float t = ((px - a[0]) * ex + (py - a[1]) * ey) / (ex * ex + ey * ey);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    float qx = a[0] + t * ex - px, qy = a[1] + t * ey - py;
    return sqrtf(qx * qx + qy * qy);
}

static bool inside(float px, float py, const Shard &shard) {
    const float *a = shard.corners[0], *b = shard.corners[1], *c = shard.corners[2];
    float d1 = (px - b[0]) * (a[1] - b[1]) - (a[0] - b[0]) * (py - b[1]);
    float d2 = (px - c[0]) * (b[1] - c[1]) - (b[0] - c[0]) * (py - c[1]);
    float d3 = (px - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (py - a[1]);
    bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// The red shards of the shatter effects: a translucent body and a bright rim with a halo.
static void paintShards(Picture &picture, const std::vector<Shard> &shards) {
    for (const Shard &shard : shards) {
        for (int y = 0; y < picture.height; y++) {
            for (int x = 0; x < picture.width; x++) {
                float px = (float)x + 0.5f, py = (float)y + 0.5f;
                float edge = 1e9f;
                for (int i = 0; i < 3; i++)
                    edge = fminf(edge, edgeDistance(px, py, shard.corners[i], shard.corners[(i + 1) % 3]));
                float rim = glowLine(edge, 1.0f) + 0.35f * glowLine(edge, 5.0f);
                float body = inside(px, py, shard) ? 0.28f : 0.0f;
                float *p = picture.at(x, y);
                p[0] += 1.00f * (rim + body);
                p[1] += 0.32f * (rim + body);
                p[2] += 0.18f * (rim + body);
            }
        }
    }
}

// Glass panels: the floor shows through darkened, with a one-pixel lilac rim and a lighter top edge.
static void paintPanels(Picture &picture, const std::vector<Rect> &panels) {
    for (const Rect &panel : panels) {
        for (int y = panel.y; y < panel.y + panel.height && y < picture.height; y++) {
            for (int x = panel.x; x < panel.x + panel.width && x < picture.width; x++) {
                float *p = picture.at(x, y);
                bool rim = x == panel.x || y == panel.y || x == panel.x + panel.width - 1 ||
                           y == panel.y + panel.height - 1;
                if (rim) {
                    float top = y == panel.y ? 1.0f : 0.7f;
                    p[0] = 0.50f * top;
                    p[1] = 0.36f * top;
                    p[2] = 0.78f * top;
                } else {
                    p[0] = p[0] * 0.38f + 0.030f;
                    p[1] = p[1] * 0.38f + 0.020f;
                    p[2] = p[2] * 0.38f + 0.060f;
                }
            }
        }
    }
}

// Letters of one caption into a coverage mask (0..1); false when the font cannot draw them.
static bool drawCaption(std::vector<float> &mask, int width, int height, const Caption &caption) {
    FT_Face face = caption.face;
    if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)caption.size) != 0) return false;
    int spacing = caption.size / 14;  // a little air between capitals
    int textWidth = 0;
    for (const char *c = caption.text; *c; c++) {
        if (FT_Load_Char(face, (unsigned char)*c, FT_LOAD_DEFAULT) != 0) return false;
        textWidth += (int)(face->glyph->advance.x >> 6) + spacing;
    }
    int pen = caption.left >= 0 ? caption.left : (width - textWidth) / 2;
    for (const char *c = caption.text; *c; c++) {
        if (FT_Load_Char(face, (unsigned char)*c, FT_LOAD_RENDER) != 0) return false;
        FT_GlyphSlot glyph = face->glyph;
        for (unsigned int row = 0; row < glyph->bitmap.rows; row++) {
            for (unsigned int column = 0; column < glyph->bitmap.width; column++) {
                int x = pen + glyph->bitmap_left + (int)column;
                int y = caption.baseline - glyph->bitmap_top + (int)row;
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                float coverage = glyph->bitmap.buffer[row * glyph->bitmap.pitch + column] / 255.0f;
                float &m = mask[(size_t)y * width + x];
                m = fmaxf(m, coverage);
            }
        }
        pen += (int)(glyph->advance.x >> 6) + spacing;
    }
    return true;
}

// A box blur of the mask in both directions (the halo behind the letters).
static std::vector<float> blur(const std::vector<float> &mask, int width, int height, int radius) {
    std::vector<float> across(mask.size()), result(mask.size());
    float scale = 1.0f / (float)(2 * radius + 1);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            float sum = 0;
            for (int k = -radius; k <= radius; k++)
                if (x + k >= 0 && x + k < width) sum += mask[(size_t)y * width + x + k];
            across[(size_t)y * width + x] = sum * scale;
        }
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            float sum = 0;
            for (int k = -radius; k <= radius; k++)
                if (y + k >= 0 && y + k < height) sum += across[(size_t)(y + k) * width + x];
            result[(size_t)y * width + x] = sum * scale;
        }
    return result;
}

static bool paintCaption(Picture &picture, const Caption &caption) {
    std::vector<float> mask((size_t)picture.width * picture.height, 0.0f);
    if (!drawCaption(mask, picture.width, picture.height, caption)) return false;
    std::vector<float> halo = blur(mask, picture.width, picture.height, caption.size / 5 + 2);
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) {
            float m = mask[(size_t)y * picture.width + x], h = halo[(size_t)y * picture.width + x];
            float *p = picture.at(x, y);
            for (int c = 0; c < 3; c++) p[c] = p[c] * (1.0f - m) + caption.colour[c] * m + caption.glow[c] * h * 1.8f;
        }
    return true;
}

static bool paint(const Design &design, const std::string &path) {
    Picture picture(design.width, design.height);
    paintSky(picture);
    paintFloor(picture, design);
    paintShards(picture, design.shards);
    paintPanels(picture, design.panels);
    for (const Caption &caption : design.captions)
        if (!paintCaption(picture, caption)) return false;
    return writeTga(path, picture);
}

/* ---- main ---- */

static const char *dlgbgUsage =
    "usage: veltrom-dlgbg OUTDIR BOLD.ttf REGULAR.ttf\n"
    "  draws the background pictures of the start-up dialog and the message box:\n"
    "  OUTDIR/cfgbg.tga (600 x 440) and OUTDIR/msgbg.tga (520 x 220), 24-bit TGA;\n"
    "  the production's name is set in BOLD.ttf, the subtitle in REGULAR.ttf\n";

int main(int argc, char **argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(dlgbgUsage, stdout);
        return 0;
    }
    if (argc != 4) {
        fputs(dlgbgUsage, stderr);
        return 2;
    }
    std::string dir = argv[1];
    FT_Library library;
    FT_Face bold, regular;
    if (FT_Init_FreeType(&library) != 0) return 1;
    if (FT_New_Face(library, argv[2], 0, &bold) != 0 || FT_New_Face(library, argv[3], 0, &regular) != 0) {
        fprintf(stderr, "veltrom-dlgbg: cannot open the fonts %s and %s\n", argv[2], argv[3]);
        return 1;
    }
    const float white[3] = {1.0f, 0.97f, 1.0f}, violet[3] = {0.55f, 0.22f, 0.95f};
    const float lilac[3] = {0.80f, 0.70f, 0.95f}, none[3] = {0, 0, 0};

    // Start-up dialog, 600 x 440: name and subtitle above the horizon, three panels (resolution; texture quality;
    // sound, vertical sync and window), the buttons below on the bare floor.
    Design cfg;
    cfg.width = 600;
    cfg.height = 440;
    cfg.floorX = 300;
    cfg.floorY = 360;
    cfg.floorScale = 46;
    cfg.horizon = 112;
    cfg.panels = {{20, 126, 300, 196}, {336, 126, 244, 78}, {336, 214, 244, 108}};
    cfg.shards = {{{{6, 10}, {70, 26}, {24, 84}}},
                  {{{548, 8}, {596, 58}, {520, 70}}},
                  {{{4, 404}, {42, 420}, {12, 438}}},
                  {{{566, 338}, {592, 372}, {540, 366}}}};
    cfg.captions = {{"VELTROM", bold, 50, 68, -1, {white[0], white[1], white[2]}, {violet[0], violet[1], violet[2]}},
                    {"a music-driven presentation", regular, 14, 96, -1, {lilac[0], lilac[1], lilac[2]},
                     {none[0], none[1], none[2]}}};

    // Message box, 520 x 220: the name small at the top, one panel for the lines of the message.
    Design msg;
    msg.width = 520;
    msg.height = 220;
    msg.floorX = 260;
    msg.floorY = 250;
    msg.floorScale = 40;
    msg.horizon = 52;
    msg.panels = {{20, 62, 480, 110}};
    msg.shards = {{{{462, 6}, {512, 14}, {494, 46}}}, {{{6, 176}, {40, 196}, {12, 214}}}};
    msg.captions = {{"VELTROM", bold, 26, 38, 24, {white[0], white[1], white[2]}, {violet[0], violet[1], violet[2]}}};

    bool ok = paint(cfg, dir + "/cfgbg.tga");
    ok = paint(msg, dir + "/msgbg.tga") && ok;
    FT_Done_Face(regular);
    FT_Done_Face(bold);
    FT_Done_FreeType(library);
    if (!ok) fprintf(stderr, "veltrom-dlgbg: writing into %s failed\n", dir.c_str());
    return ok ? 0 : 1;
}
