/*
 * fxgen.cpp: generates the textures of the presentation's interface effects as 24-bit TGA files (white or
 * coloured on black, drawn with additive blending): the red shatter background (a radial web), the blue one (an
 * aurora over stars), four shard shapes, the title and closing (credits) pictures and the production's name for
 * the loading screen, the text set with FreeType from a DejaVu font. With "-ife" it also writes the two shatter
 * effect files (kept in assets/effects).
 *   fxgen OUTDIR FONT.ttf            textures
 *   fxgen -ife OUTDIR                piroshatter.ife and kekhatter.ife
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

struct Image {
    int width = 0, height = 0;
    // Painting may push values above 1; they are clipped only when writeTga turns them into bytes,
    // so layers can be added without checks in between.
    std::vector<float> rgb;  // linear 0..1, top row first
    Image(int w, int h) : width(w), height(h), rgb((size_t)w * h * 3, 0.0f) {}
    // Returns the three floats of one pixel for reading or writing. The coordinates are not
    // checked, so callers keep them inside the picture.
    float *at(int x, int y) { return &rgb[((size_t)y * width + x) * 3]; }
};

/* ---- state ---- */

static uint32_t fxSeed = 20261215u;  // fixed: the generated files are the same on every build

/* ---- internal functions ---- */

static float fxRandom() {
    // The product wraps at 32 bits, which serves as the modulus. Each call moves the shared seed
    // on, so adding, removing or reordering calls changes every value drawn after that point and
    // with it the generated files.
    fxSeed = fxSeed * 1664525u + 1013904223u;
    // The upper 24 bits are kept because a float holds them exactly; divided by 2^24 they give 0
    // up to just below 1, never 1 itself. The star positions rely on this.
    return (float)(fxSeed >> 8) / 16777216.0f;
}

static float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

static bool writeTga(const std::string &path, const Image &image) {
    std::vector<uint8_t> rgb = imgLinearToBytes(image.rgb.data(), image.rgb.size());
    return imgWriteTga(path.c_str(), image.width, image.height, rgb.data());
}

// A shatter background: glowing rays and rings around the centre over a soft plasma, in the given hue.
static Image makeBackground(const float tint[3], const float accent[3], float phase) {
    Image image(512, 256);
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            // u runs from -1 to just under 1 and v from -1.125 to just under 1.125. On the 1280 x
            // 720 rectangle of the effect file, a circle in u and v is therefore an ellipse twice
            // as wide as it is high.
            float u = (x - 256.0f) / 256.0f, v = (y - 128.0f) / 128.0f * 0.5625f * 2.0f;
            float r = sqrtf(u * u + v * v), a = atan2f(v, u);
            // The angle is multiplied by a whole number, so the nine rays join without a seam
            // where atan2f jumps from pi to -pi. Adding r * 3 bends them, the sixth power narrows
            // them, and the last factor brings them to zero at r = 1.25.
            float rays = powf(0.5f + 0.5f * cosf(a * 9.0f + phase + r * 3.0f), 6.0f) * (1.0f - clamp01(r * 0.8f));
            float rings = powf(0.5f + 0.5f * cosf(r * 22.0f - phase), 12.0f) * expf(-r * 1.6f);
            float plasma = 0.5f + 0.25f * sinf(u * 5.0f + phase) + 0.25f * sinf(v * 7.0f + u * 3.0f - phase * 2.0f);
            float glow = expf(-r * r * 2.5f);
            float base = 0.18f * plasma * (1.0f - clamp01(r * 0.7f)) + 0.5f * glow;
            float *p = image.at(x, y);
            // At the centre of the red picture (phase 0) rays, rings and glow are 1 and plasma is
            // 0.5, so base is 0.59. Red becomes 1.14 + 0.85 = 1.99 and clips to 255, while green
            // becomes 0.285 + 0.595 = 0.88, byte 224: the core turns out paler than the tint.
            for (int c = 0; c < 3; c++) p[c] = tint[c] * (base + 0.55f * rays) + accent[c] * (0.6f * rings + 0.25f * glow * glow);
        }
    }
    return image;
}

// The blue shatter background, composed unlike the red one: three luminous bands curving across the picture
// like an aurora, hung with fine vertical curtains, over a field of small stars.
static Image makeAurora(const float tint[3], const float accent[3], float phase) {
    Image image(512, 256);
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            float u = (x - 256.0f) / 256.0f, v = (y - 128.0f) / 128.0f;
            float bands = 0, curtains = 0;
            for (int b = 0; b < 3; b++) {
                // The bands rest at v = -0.45, 0 and 0.45, from the top down, and swing by up to
                // 0.22 around that. Lower bands are wider (0.10, 0.15, 0.20) but weaker (0.8,
                // 0.65, 0.5).
                float centre = -0.45f + 0.45f * b + 0.22f * sinf(u * (2.0f + b) + phase * (1 + b));
                float width = 0.10f + 0.05f * b;
                float band = expf(-(v - centre) * (v - centre) / (width * width));
                bands += band * (0.8f - 0.15f * b);
                // Multiplying by band keeps the curtains inside their own band. The inner sine
                // makes their spacing uneven, and the sixth power leaves thin bright lines with
                // dark gaps.
                curtains += band * powf(0.5f + 0.5f * cosf(u * (38.0f + 9.0f * b) + 3.0f * sinf(u * 4.0f + b)), 6.0f);
            }
            float vignette = 1.0f - clamp01(u * u * 0.6f + v * v * 0.3f);
            float *p = image.at(x, y);
            for (int c = 0; c < 3; c++)
                p[c] = (tint[c] * (0.55f * bands + 0.06f) + accent[c] * 0.5f * curtains) * vignette;
        }
    }
    for (int i = 0; i < 220; i++) {  // stars: a bright pixel with a faint cross
        // fxRandom stays below 1, so x is 2 to 508 and y is 2 to 252. The four neighbours written
        // below therefore lie inside the 512 x 256 picture without a test; a larger factor or a
        // smaller picture would break that.
        int x = 2 + (int)(fxRandom() * 507), y = 2 + (int)(fxRandom() * 251);
        float bright = 0.35f + 0.65f * fxRandom();
        for (int c = 0; c < 3; c++) {
            // Stars are added after the vignette has been applied, so they keep their brightness
            // towards the corners, and overlapping stars add up.
            image.at(x, y)[c] += bright;
            image.at(x - 1, y)[c] += bright * 0.3f;
            image.at(x + 1, y)[c] += bright * 0.3f;
            image.at(x, y - 1)[c] += bright * 0.3f;
            image.at(x, y + 1)[c] += bright * 0.3f;
        }
    }
    return image;
}

static bool insideTriangle(float px, float py, const float *a, const float *b, const float *c) {
    auto side = [](float x0, float y0, float x1, float y1, float x, float y) {
        // Cross product of the edge and the vector to the point: its sign tells on which side of
        // the edge the point lies, and zero means on the line.
        return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    };
    float d1 = side(a[0], a[1], b[0], b[1], px, py), d2 = side(b[0], b[1], c[0], c[1], px, py),
          d3 = side(c[0], c[1], a[0], a[1], px, py);
    bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    // The point is outside only when the signs are mixed. Corners may thus be given in either
    // turning direction, and points on an edge count as inside.
    return !(neg && pos);
}

static float distanceToSegment(float px, float py, const float *a, const float *b) {
    float dx = b[0] - a[0], dy = b[1] - a[1];
    // The clamp holds the nearest point between the two ends, so beyond an end the distance is
    // measured to that corner. The ends must differ, because the squared length of the segment is
    // the divisor.
    float t = clamp01(((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy));
    float ex = a[0] + t * dx - px, ey = a[1] + t * dy - py;
    return sqrtf(ex * ex + ey * ey);
}

// A glass shard: a triangle with a bright rim and a diagonal sheen, white on black (4x supersampled).
static Image makeShard(const float corners[3][2]) {
    Image image(128, 128);
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            float sum = 0;
            for (int s = 0; s < 16; s++) {
                // The samples form a 4 x 4 grid at offsets 0.125, 0.375, 0.625 and 0.875 in the
                // pixel; s = 5, for example, gives 0.375 in both directions.
                float px = x + (s % 4 + 0.5f) / 4.0f, py = y + (s / 4 + 0.5f) / 4.0f;
                // A sample outside adds nothing, yet the sum is still divided by 16, which smooths
                // the outline: a pixel half covered gets half the brightness.
                if (!insideTriangle(px, py, corners[0], corners[1], corners[2])) continue;
                float edge = fminf(distanceToSegment(px, py, corners[0], corners[1]),
                                   fminf(distanceToSegment(px, py, corners[1], corners[2]),
                                         distanceToSegment(px, py, corners[2], corners[0])));
                float rim = expf(-edge / 2.5f);
                float sheen = 0.5f + 0.5f * sinf((px + py) * 0.09f);
                // On the very edge this reaches up to 0.25 + 0.3 + 0.9 = 1.45, which is written as
                // full white; deeper inside the rim term dies away and 0.25 to 0.55 remains.
                sum += 0.25f + 0.3f * sheen + 0.9f * rim;
            }
            float v = sum / 16.0f;
            float *p = image.at(x, y);
            p[0] = p[1] = p[2] = v;
        }
    }
    return image;
}

// Sets text lines into the image, centred; each line: text, pixel size, y of its baseline, brightness.
struct TextLine {
    const char *text;
    int size;
    int baseline;
    // Scales the letters in the mask, and as the glow is blurred from that mask, a dimmer line
    // also gets a dimmer halo.
    float brightness;
};

// Draws into the first channel of mask; image supplies only the size, so both must have the same
// dimensions. The first pass over the text measures it for centring, the second renders it.
static bool drawText(Image &image, FT_Face face, const TextLine &line, Image *mask) {
    if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)line.size) != 0) return false;
    int width = 0;
    for (const char *c = line.text; *c; c++) {
        if (FT_Load_Char(face, (unsigned char)*c, FT_LOAD_DEFAULT) != 0) return false;
        // FreeType gives the advance in 1/64 pixel, hence the shift. The spacing must match the
        // one added to penX below, or the line is no longer centred; size 150 adds 12 pixels per
        // letter, size 28 adds 2.
        width += (int)(face->glyph->advance.x >> 6) + line.size / 12;  // a little letter spacing
    }
    int penX = (image.width - width) / 2;
    for (const char *c = line.text; *c; c++) {
        if (FT_Load_Char(face, (unsigned char)*c, FT_LOAD_RENDER) != 0) return false;
        FT_GlyphSlot g = face->glyph;
        for (unsigned int row = 0; row < g->bitmap.rows; row++) {
            for (unsigned int col = 0; col < g->bitmap.width; col++) {
                // bitmap_top counts upwards from the baseline while rows count downwards, so it is
                // subtracted.
                int x = penX + g->bitmap_left + (int)col, y = line.baseline - g->bitmap_top + (int)row;
                if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
                float coverage = g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f * line.brightness;
                float *p = mask->at(x, y);
                // The larger value is kept instead of the sum, so glyph boxes that overlap neither
                // erase nor brighten each other's edges.
                p[0] = fmaxf(p[0], coverage);
            }
        }
        penX += (int)(g->advance.x >> 6) + line.size / 12;
    }
    return true;
}

// Text picture: white letters with a coloured glow around them (a separable blur of the letter mask).
static bool makeTextPicture(Image &image, FT_Face face, const std::vector<TextLine> &lines, const float glow[3]) {
    Image mask(image.width, image.height);
    // All lines go into one mask before the blur, so their halos merge. If a line fails, the
    // function returns before image is touched.
    for (const TextLine &line : lines)
        if (!drawText(image, face, line, &mask)) return false;
    const int radius = 10;
    std::vector<float> tmp((size_t)image.width * image.height), blur(tmp.size());
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            float sum = 0;
            for (int k = -radius; k <= radius; k++) {
                int xx = x + k;
                if (xx >= 0 && xx < image.width) sum += mask.at(xx, y)[0];
            }
            // The divisor stays 21 at the borders too, so pixels beyond the picture count as
            // black. Blurring rows first and columns second reads 42 values per pixel instead of
            // 441 for the same square.
            tmp[(size_t)y * image.width + x] = sum / (2 * radius + 1);
        }
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            float sum = 0;
            for (int k = -radius; k <= radius; k++) {
                int yy = y + k;
                if (yy >= 0 && yy < image.height) sum += tmp[(size_t)yy * image.width + x];
            }
            blur[(size_t)y * image.width + x] = sum / (2 * radius + 1);
        }
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            float m = mask.at(x, y)[0], b = blur[(size_t)y * image.width + x];
            float *p = image.at(x, y);
            // The unblurred mask keeps the letters sharp on top of the halo. This assigns rather
            // than adds, so earlier contents of the image are replaced.
            for (int c = 0; c < 3; c++) p[c] = m + glow[c] * b * 1.6f;
        }
    return true;
}

/* ---- shatter effect files ---- */

// One effect file: a background that breaks into flying shards as the key time goes from 0 to 150.
static bool writeShatter(const std::string &path, const char *background, const float colour[3], float spin) {
    FILE *file = fopen(path.c_str(), "w");
    if (!file) return false;
    const int shards = 24;
    fprintf(file, "# %s: a background that shatters into flying shards; key time 0 (whole, dim) to 150 (scattered)\n",
            background);
    // One more than the shards, for the background block written ahead of them.
    fprintf(file, "%d\n0\n", shards + 1);
    fprintf(file, "# the background: nearly dark at rest, so the bass fades it in; bright on a hit, breaking up and\n"
                  "# fading as the shards fly\n");
    fprintf(file, "%s\nbackground\n-\n5\n1\n", background);
    fprintf(file, "0 640 360 1 0 1280 720 %.0f %.0f %.0f 255\n", colour[0] * 0.07f, colour[1] * 0.07f, colour[2] * 0.07f);
    fprintf(file, "30 640 360 0 %.1f 1330 748 %.0f %.0f %.0f 255\n", spin * 0.5f, colour[0] * 0.6f, colour[1] * 0.6f,
            colour[2] * 0.6f);
    fprintf(file, "70 640 360 0 %.1f 1500 844 %.0f %.0f %.0f 255\n", spin * 2.0f, colour[0] * 0.35f, colour[1] * 0.35f,
            colour[2] * 0.35f);
    fprintf(file, "110 640 360 0 %.1f 1700 956 %.0f %.0f %.0f 255\n", spin * 4.0f, colour[0] * 0.18f, colour[1] * 0.18f,
            colour[2] * 0.18f);
    fprintf(file, "150 640 360 0 %.1f 1900 1069 %.0f %.0f %.0f 255\n", spin * 6.0f, colour[0] * 0.08f,
            colour[1] * 0.08f, colour[2] * 0.08f);
    for (int i = 0; i < shards; i++) {
        // The even step between 24 shards is about 0.26 radians and the random part reaches almost
        // 0.4, so neighbours can change places and the ring does not look regular.
        float angle = (float)i / shards * 6.2831853f + fxRandom() * 0.4f;
        float home = 90.0f + fxRandom() * 260.0f;
        // home stays below 350, so the centre starts less than 560 from the middle across and 350
        // down, inside 1280 x 720. far is at least 700, which puts the final centre outside that
        // area at any angle.
        float hx = 640 + cosf(angle) * home * 1.6f, hy = 360 + sinf(angle) * home;
        float far = 700.0f + fxRandom() * 500.0f;
        float fx = 640 + cosf(angle) * far * 1.6f, fy = 360 + sinf(angle) * far;
        float size = 70.0f + fxRandom() * 110.0f;
        float turn = (fxRandom() - 0.5f) * 720.0f;
        float shade = 0.75f + 0.25f * fxRandom();
        // The numbers run 1 to 4 in turn and must match the shard pictures main writes in the
        // texture mode.
        fprintf(file, "# shard %d\nshard%d.tga\nshard\n-\n5\n1\n", i + 1, i % 4 + 1);
        // The keys at 0 and 25 have the colour black, which adds nothing in additive drawing, so
        // the shards stay unseen while the background is still whole.
        fprintf(file, "0 %.1f %.1f 0 0 %.1f %.1f 0 0 0 255\n", hx, hy, size * 0.6f, size * 0.6f);
        fprintf(file, "25 %.1f %.1f 1 %.1f %.1f %.1f 0 0 0 255\n", hx, hy, turn * 0.02f, size * 0.8f, size * 0.8f);
        // The way from home to the far point is covered by 0.3 at time 60, 0.7 at 100 and fully at
        // 150. With hx = 800 and fx = 1760 that gives x = 1088, 1472 and 1760.
        fprintf(file, "60 %.1f %.1f 1 %.1f %.1f %.1f %.0f %.0f %.0f 255\n", hx + (fx - hx) * 0.3f,
                hy + (fy - hy) * 0.3f, turn * 0.35f, size, size, colour[0] * shade, colour[1] * shade,
                colour[2] * shade);
        fprintf(file, "100 %.1f %.1f 0 %.1f %.1f %.1f %.0f %.0f %.0f 255\n", hx + (fx - hx) * 0.7f,
                hy + (fy - hy) * 0.7f, turn * 0.7f, size * 1.2f, size * 1.2f, colour[0] * shade * 0.8f,
                colour[1] * shade * 0.8f, colour[2] * shade * 0.8f);
        fprintf(file, "150 %.1f %.1f 0 %.1f %.1f %.1f %.0f %.0f %.0f 255\n", fx, fy, turn, size * 1.4f, size * 1.4f,
                colour[0] * shade * 0.35f, colour[1] * shade * 0.35f, colour[2] * shade * 0.35f);
    }
    return fclose(file) == 0;
}

/* ---- main ---- */

static const char *fxgenUsage =
    "usage: veltrom-fxgen OUTDIR FONT.ttf | veltrom-fxgen -ife OUTDIR\n"
    "  OUTDIR FONT.ttf  draw the effect textures (24-bit TGA) into OUTDIR, the text set with the font FONT.ttf\n"
    "  -ife OUTDIR      write the shatter effect files piroshatter.ife and kekhatter.ife into OUTDIR\n"
    "  -h, --help       this text\n"
    "Exit code 0 on success, 1 when a file cannot be written or the font read, 2 for a wrong command line.\n";

int main(int argc, char **argv) {
    if (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
        fputs(fxgenUsage, stdout);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "-ife") == 0) {
        // These colours are on a 0 to 255 scale because they are printed into the effect files,
        // unlike the 0 to 1 tints used for the pictures.
        const float red[3] = {255, 96, 60}, blue[3] = {70, 130, 255};
        std::string dir = argv[2];
        bool ok = writeShatter(dir + "/piroshatter.ife", "pirobg.tga", red, 3.0f);
        // The call stands before "&& ok" so that the second file is written even if the first
        // failed. It also continues the random sequence of the first, so swapping the two calls
        // would change both files.
        ok = writeShatter(dir + "/kekhatter.ife", "kekbg.tga", blue, -3.0f) && ok;
        return ok ? 0 : 1;
    }
    // A leading dash is refused so that a mistyped option is not taken for the output directory.
    if (argc != 3 || argv[1][0] == '-') {
        fputs(fxgenUsage, stderr);
        return 2;
    }
    std::string dir = argv[1];
    bool ok = true;
    const float redTint[3] = {1.0f, 0.25f, 0.12f}, redAccent[3] = {1.0f, 0.7f, 0.3f};
    const float blueTint[3] = {0.15f, 0.35f, 1.0f}, blueAccent[3] = {0.4f, 0.85f, 1.0f};
    Image piro = makeBackground(redTint, redAccent, 0.0f);
    Image kek = makeAurora(blueTint, blueAccent, 1.3f);
    ok = writeTga(dir + "/pirobg.tga", piro) && ok;
    ok = writeTga(dir + "/kekbg.tga", kek) && ok;
    // Corners are in pixels of the 128 x 128 picture and keep at least 4 pixels from its border,
    // so the outline is not cut off.
    const float shapes[4][3][2] = {
        {{10, 12}, {118, 40}, {46, 116}},   // shard1: broad
        {{64, 4}, {110, 124}, {20, 90}},    // shard2: tall
        {{4, 60}, {124, 20}, {90, 110}},    // shard3: wide
        {{30, 6}, {122, 70}, {8, 122}},     // shard4: sliver
    };
    for (int i = 0; i < 4; i++) {
        Image shard = makeShard(shapes[i]);
        ok = writeTga(dir + "/shard" + std::to_string(i + 1) + ".tga", shard) && ok;
    }
    FT_Library library;
    FT_Face face;
    // The backgrounds and shards need no font and are already written by now, so a font that
    // cannot be opened leaves them in place and ends the run with code 1.
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[2], 0, &face) != 0) {
        fprintf(stderr, "fxgen: cannot open font %s\n", argv[2]);
        return 1;
    }
    const float cyan[3] = {0.3f, 0.6f, 1.0f}, warm[3] = {1.0f, 0.5f, 0.25f};
    Image title(1024, 256);
    ok = makeTextPicture(title, face, {{"VELTROM", 150, 170, 1.0f}, {"a music-driven presentation", 28, 226, 0.8f}},
                         cyan) && ok;
    ok = writeTga(dir + "/title.tga", title) && ok;
    Image credits(1024, 512);
    ok = makeTextPicture(credits, face,
                         {{"VELTROM", 96, 120, 1.0f},
                          {"music, code and pictures", 30, 210, 0.85f},
                          {"the veltrom team", 40, 262, 1.0f},
                          {"synthesised, analysed and drawn by our own tools", 24, 340, 0.7f},
                          {"thank you for watching", 34, 440, 0.9f}},
                         warm) && ok;
    ok = writeTga(dir + "/credits.tga", credits) && ok;
    Image name(512, 128);
    ok = makeTextPicture(name, face, {{"VELTROM", 72, 92, 1.0f}}, cyan) && ok;
    ok = writeTga(dir + "/loadname.tga", name) && ok;
    // The face goes before its library, because FT_Done_FreeType also destroys the faces that
    // still belong to it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok) fprintf(stderr, "fxgen: writing into %s failed\n", dir.c_str());
    return ok ? 0 : 1;
}
