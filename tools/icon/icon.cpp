/*
 * icon.cpp: veltrom-icon draws the program's desktop icon: the title's initial, large, with a soft glow, on a
 * rounded square of deep blue, and from 96 pixels on the title itself beneath it. The letters come from the
 * framework's font renderer as coverage masks; the tool lays them over the background and writes a PNG
 * picture with an alpha channel (transparent outside the rounded square).
 *
 *   veltrom-icon FONTFILE SIZE OUT.png
 *
 * Depends on: fr (font renderer), tl (bitmap record), base (start-up, file layer), the tools' picture writers.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/sys.h"
#include "fr/FR.h"
#include "tl/TL.h"
#include "tools/common/imgwrite.h"

/* ---- types ---- */

typedef struct Rgba_s {
    float r, g, b, a;
} Rgba_t;

// A picture in linear floats, row by row, top row first.
typedef struct Canvas_s {
    int32 size;
    std::vector<Rgba_t> pixels;
} Canvas_t;

#define TITLE "veltrom"
#define MIN_SIZE 16
#define MAX_SIZE 1024
#define WORD_FROM 96  // smallest icon that also shows the whole title

static const char *iconUsage =
    "usage: veltrom-icon FONTFILE SIZE OUT.png\n"
    "Draws the program's icon, SIZE x SIZE pixels (16 to 1024), with the font FONTFILE and writes it as\n"
    "the PNG picture OUT.png.\n"
    "  -h, --help  this text\n"
    "Exit code 0 on success, 1 when the font or the picture fails, 2 for a wrong command line.\n";

/* ---- internal ---- */

// The text's coverage (0..1 per pixel) in a size x size mask, centred horizontally, its line centred on the
// given row; false when the font renderer refuses.
static bool textMask(const char *fontFile, const char *text, int32 emSize, int32 size, int32 centreRow,
                     std::vector<float> *mask) {
    ft_font_t *font = ftNewFont(FT_ENC_UTF8, 0xFFFFFFFFu, FT_HALIGN_CENTER, FT_VALIGN_MIDDLE);
    if (font == nullptr) return false;
    int32 bandHeight = std::min(size, 2 * emSize);
    pxBitmap band = nullptr;
    bool ok = ftSetFont(font, fontFile, emSize, 100, 0) == 0 &&
              (band = txCreateDummy(3, size, bandHeight)) != nullptr &&  // 8-bit grey
              ftRender(font, band, text, nullptr, nullptr) == 0;
    if (ok) {
        mask->assign((size_t)size * size, 0.0f);
        int32 top = centreRow - bandHeight / 2;
        for (int32 y = 0; y < bandHeight; y++) {
            int32 row = top + y;
            if (row < 0 || row >= size) continue;
            for (int32 x = 0; x < size; x++) (*mask)[(size_t)row * size + x] = band->image[0][(size_t)y * size + x] / 255.0f;
        }
    }
    if (band != nullptr) txFree(&band);
    ftFreeFont(font);
    return ok;
}

// A box blur of the mask, three passes each way: close to a Gaussian glow.
static std::vector<float> blur(const std::vector<float> &mask, int32 size, int32 radius) {
    std::vector<float> a = mask, b(mask.size());
    for (int32 pass = 0; pass < 6; pass++) {
        bool horizontal = pass % 2 == 0;
        for (int32 line = 0; line < size; line++) {
            for (int32 i = 0; i < size; i++) {
                float sum = 0;
                for (int32 k = -radius; k <= radius; k++) {
                    int32 j = std::clamp(i + k, 0, size - 1);
                    sum += horizontal ? a[(size_t)line * size + j] : a[(size_t)j * size + line];
                }
                (horizontal ? b[(size_t)line * size + i] : b[(size_t)i * size + line]) = sum / (2 * radius + 1);
            }
        }
        std::swap(a, b);
    }
    return a;
}

// How much of the pixel lies inside the rounded square (a one-pixel soft edge).
static float insideRoundedSquare(float x, float y, int32 size) {
    float margin = size * 0.04f, radius = size * 0.2f;
    float lo = margin + radius, hi = size - margin - radius;
    float dx = std::max({lo - x, 0.0f, x - hi}), dy = std::max({lo - y, 0.0f, y - hi});
    float distance = std::sqrt(dx * dx + dy * dy) - radius;
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

static void drawBackground(Canvas_t *canvas) {
    int32 size = canvas->size;
    for (int32 y = 0; y < size; y++) {
        for (int32 x = 0; x < size; x++) {
            float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            float glow = std::exp(-((u - 0.5f) * (u - 0.5f) + (v - 0.42f) * (v - 0.42f)) * 9.0f);
            Rgba_t &p = canvas->pixels[(size_t)y * size + x];
            p.r = 0.05f + 0.10f * (1 - v) + 0.20f * glow;
            p.g = 0.04f + 0.04f * (1 - v) + 0.10f * glow;
            p.b = 0.12f + 0.22f * (1 - v) + 0.35f * glow;
            p.a = insideRoundedSquare(x + 0.5f, y + 0.5f, size);
        }
    }
}

// Lays a colour over the canvas through a coverage mask (only inside the rounded square).
static void paint(Canvas_t *canvas, const std::vector<float> &mask, Rgba_t colour, float strength) {
    for (size_t i = 0; i < canvas->pixels.size(); i++) {
        Rgba_t &p = canvas->pixels[i];
        float k = std::clamp(mask[i] * strength, 0.0f, 1.0f) * colour.a;
        p.r += (colour.r - p.r) * k;
        p.g += (colour.g - p.g) * k;
        p.b += (colour.b - p.b) * k;
    }
}

static bool writePng(const char *name, const Canvas_t &canvas) {
    std::vector<uint8_t> rgba(canvas.pixels.size() * 4);
    for (size_t i = 0; i < canvas.pixels.size(); i++) {
        const Rgba_t &p = canvas.pixels[i];
        const float channels[4] = {p.r, p.g, p.b, p.a};
        for (int32 c = 0; c < 4; c++) rgba[i * 4 + c] = (uint8_t)std::lround(std::clamp(channels[c], 0.0f, 1.0f) * 255);
    }
    return imgWritePng(name, canvas.size, canvas.size, rgba.data(), false);
}

static int32 draw(const char *fontFile, int32 size, const char *outName) {
    if (ftInit() != 0 || ftLoadFace(fontFile) != 0) {
        fprintf(stderr, "veltrom-icon: cannot load the font %s (error %d)\n", fontFile, errGetLastError());
        return 1;
    }
    Canvas_t canvas = {size, std::vector<Rgba_t>((size_t)size * size)};
    drawBackground(&canvas);
    bool withWord = size >= WORD_FROM;
    std::vector<float> initial, word;
    // The line is centred with room for descenders; a capital sits a little lower to look centred.
    int32 initialRow = (int32)(size * (withWord ? 0.47f : 0.57f));
    if (!textMask(fontFile, "V", (int32)(size * (withWord ? 0.62f : 0.78f)), size, initialRow, &initial) ||
        (withWord && !textMask(fontFile, TITLE, (int32)(size * 0.15f), size, (int32)(size * 0.8f), &word))) {
        fprintf(stderr, "veltrom-icon: the font renderer failed (error %d)\n", errGetLastError());
        return 1;
    }
    paint(&canvas, blur(initial, size, std::max(1, size / 40)), {0.35f, 0.85f, 1.0f, 1.0f}, 1.6f);
    paint(&canvas, initial, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f);
    if (withWord) paint(&canvas, word, {0.85f, 0.9f, 1.0f, 1.0f}, 1.0f);
    if (!writePng(outName, canvas)) {
        fprintf(stderr, "veltrom-icon: cannot write %s: %s\n", outName, strerror(errno));
        return 1;
    }
    return 0;
}

/* ---- main ---- */

int main(int argc, char **argv) {
    if (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
        fputs(iconUsage, stdout);
        return 0;
    }
    char *end = nullptr;
    long size = argc == 4 ? strtol(argv[2], &end, 10) : 0;
    if (argc != 4 || end == argv[2] || *end != '\0' || size < MIN_SIZE || size > MAX_SIZE) {
        fputs(iconUsage, stderr);
        return 2;
    }
    SYS_BaseInit(nullptr, 1, argv, nullptr);
    int32 status = draw(argv[1], (int32)size, argv[3]);
    ftDone();
    SYS_BaseDone();
    return status;
}
