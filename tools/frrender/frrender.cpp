/*
 * frrender.cpp: renders one line of text through the framework's font renderer into a fresh bitmap and
 * writes it as a PAM picture.
 *
 *   frrender [-pack ARCHIVE] [-size N] [-enc 1|2|20|30] [-color RRGGBBAA] [-halign 0|1|2] [-valign 2|3|4]
 *            [-bits 8|24|32] FONTFILE WIDTH HEIGHT TEXT OUT.pam
 *
 * -pack mounts a pack archive first, so FONTFILE may name a member of it. -size is the em square in pixels
 * (default 10); -enc the encoding of TEXT (default 20, UTF-8; for 30 the tool turns the UTF-8 argument into
 * UCS-2, high byte first); -color the text colour and opacity (default FFFFFFFF); -halign 0 left, 1 right,
 * 2 centre (default 0); -valign 2 middle, 3 top, 4 bottom (default 3); -bits the depth of the bitmap
 * (default 32: RGB_ALPHA, 24: RGB, 8: GRAYSCALE, taking the colour's first byte). The bitmap starts all
 * zero. On success the measured text width and height are printed as "WIDTH HEIGHT" and the exit code is
 * 0; errors go to standard error with the framework's code, exit code 1 (2 for a wrong command line).
 * "--" ends the options (for a TEXT that starts with "-").
 * Depends on: fr (font renderer), tl (bitmap record), base (start-up, file layer, packs).
 */

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/sys.h"
#include "base/version.h"
#include "fr/FR.h"
#include "tl/TL.h"

/* ---- types ---- */

typedef struct Request_s {
    const char *pack = nullptr;
    int32 size = FT_DEFAULT_SIZE;
    int32 encoding = FT_ENC_UTF8;
    uint32 color = 0xFFFFFFFFu;
    int32 halign = FT_HALIGN_LEFT;
    int32 valign = FT_VALIGN_TOP;
    int32 bits = 32;
    const char *fontFile = nullptr;
    int32 width = 0, height = 0;
    const char *text = nullptr;
    const char *outName = nullptr;
} Request_t;

#define MAX_SIDE 16384  // largest bitmap side accepted
#define MAX_SIZE 512    // largest em square the font renderer draws

/* ---- internal ---- */

static const char *frrenderUsage =
    "usage: frrender [-pack ARCHIVE] [-size N] [-enc 1|2|20|30] [-color RRGGBBAA] [-halign 0|1|2]\n"
    "                [-valign 2|3|4] [-bits 8|24|32] FONTFILE WIDTH HEIGHT TEXT OUT.pam\n"
    "Renders TEXT with the font FONTFILE into a fresh WIDTH x HEIGHT bitmap (1 to 16384 each) through the\n"
    "font renderer, writes it as the PAM picture OUT.pam and prints the measured text size \"WIDTH HEIGHT\".\n"
    "  -pack ARCHIVE     mount a pack archive first; FONTFILE may then name one of its members\n"
    "  -size N           em square in pixels, 1 to 512 (default 10)\n"
    "  -enc 1|2|20|30    encoding of TEXT: 1 ISO 8859-1, 2 ISO 8859-2, 20 UTF-8 (default), 30 UCS-2 (the\n"
    "                    UTF-8 argument is converted, high byte first)\n"
    "  -color RRGGBBAA   text colour and opacity as eight hex digits (default FFFFFFFF, opaque white)\n"
    "  -halign 0|1|2     horizontal alignment: 0 left (default), 1 right, 2 centre\n"
    "  -valign 2|3|4     vertical alignment: 2 middle, 3 top (default), 4 bottom\n"
    "  -bits 8|24|32     bitmap depth: 32 RGB_ALPHA (default), 24 RGB, 8 GRAYSCALE (takes the colour's first\n"
    "                    byte)\n"
    "  --                ends the options (for a TEXT that starts with \"-\")\n"
    "  -h, --help        this text\n"
    "  --version         the version\n"
    "Exit code 0 on success, 1 when the font or the picture fails (with the framework's error code), 2 for a\n"
    "wrong command line.\n";

static int32 usage(const char *problem) {
    if (problem != nullptr) fprintf(stderr, "frrender: %s\n", problem);
    fputs(frrenderUsage, stderr);
    return 2;
}

// A whole decimal number within [low, high].
static bool parseInt(const char *text, int32 low, int32 high, int32 *out) {
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
    *out = (int32)value;
    return true;
}

static bool parseColor(const char *text, uint32 *out) {
    if (strlen(text) != 8 || strspn(text, "0123456789abcdefABCDEF") != 8) return false;
    *out = (uint32)strtoul(text, nullptr, 16);
    return true;
}

static bool oneOf(int32 value, std::initializer_list<int32> allowed) {
    for (int32 a : allowed)
        if (a == value) return true;
    return false;
}

// Parses the command line; 0, the exit code of a usage error, or -1 after printing the usage asked for.
static int32 parseArgs(int argc, char **argv, Request_t *request) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
        std::string option = argv[i];
        if (option == "--") {
            i++;
            break;
        }
        if (option == "-h" || option == "--help") {
            fputs(frrenderUsage, stdout);
            return -1;
        }
        if (i + 1 >= argc) return usage(("option " + option + " needs a value").c_str());
        const char *value = argv[++i];
        bool ok;
        if (option == "-pack") ok = (request->pack = value)[0] != '\0';
        else if (option == "-size") ok = parseInt(value, 1, MAX_SIZE, &request->size);
        else if (option == "-enc")
            ok = parseInt(value, 1, 30, &request->encoding) && oneOf(request->encoding, {1, 2, 20, 30});
        else if (option == "-color") ok = parseColor(value, &request->color);
        else if (option == "-halign") ok = parseInt(value, 0, 2, &request->halign);
        else if (option == "-valign") ok = parseInt(value, 2, 4, &request->valign);
        else if (option == "-bits") ok = parseInt(value, 8, 32, &request->bits) && oneOf(request->bits, {8, 24, 32});
        else return usage(("unknown option " + option).c_str());
        if (!ok) return usage(("bad value for " + option + ": " + value).c_str());
    }
    if (argc - i != 5) return usage("expected FONTFILE WIDTH HEIGHT TEXT OUT.pam");
    request->fontFile = argv[i];
    if (!parseInt(argv[i + 1], 1, MAX_SIDE, &request->width)) return usage("WIDTH must be 1 to 16384");
    if (!parseInt(argv[i + 2], 1, MAX_SIDE, &request->height)) return usage("HEIGHT must be 1 to 16384");
    request->text = argv[i + 3];
    request->outName = argv[i + 4];
    return 0;
}

static void putUnit(std::string *out, uint32 unit) {
    out->push_back((char)(unit >> 8));
    out->push_back((char)(unit & 0xFF));
}

// The UTF-8 argument as UTF-16 units, high byte first, ending with a zero unit; false if it is not UTF-8.
static bool toUcs2(const char *text, std::string *out) {
    const uint8 *bytes = (const uint8 *)text;
    size_t n = strlen(text);
    out->clear();
    for (size_t at = 0; at < n;) {
        int32 code = ftUtf8Next(bytes, n, &at, FT_UTF8_STRICT);
        if (code < 0) return false;
        if (code < 0x10000) {
            putUnit(out, (uint32)code);
        } else {
            putUnit(out, 0xD800 + (((uint32)code - 0x10000) >> 10));
            putUnit(out, 0xDC00 + (((uint32)code - 0x10000) & 0x3FF));
        }
    }
    out->append(2, '\0');
    return true;
}

// Writes the level-0 pixels as PAM; a partly written file is removed.
static bool writePam(const char *name, pxBitmap bitmap) {
    int32 depth = bitmap->bits / 8;
    const char *tuple = depth == 1 ? "GRAYSCALE" : depth == 3 ? "RGB" : "RGB_ALPHA";
    FILE *out = fopen(name, "wb");
    if (out == nullptr) return false;
    fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", bitmap->width,
            bitmap->height, depth, tuple);
    size_t bytes = (size_t)bitmap->width * bitmap->height * depth;
    bool ok = fwrite(bitmap->image[0], 1, bytes, out) == bytes;
    ok = (fclose(out) == 0) && ok;
    if (!ok) remove(name);
    return ok;
}

static int32 fail(const char *what, int32 code) {
    fprintf(stderr, "frrender: %s (error %d)\n", what, code);
    return 1;
}

// Renders the request; the framework is running.
static int32 render(const Request_t *request) {
    if (request->pack != nullptr && SYS_FilePackOpen(request->pack) != 0)
        return fail((std::string("cannot mount ") + request->pack).c_str(), errGetLastError());
    if (ftInit() != 0) return fail("the font renderer did not start", errGetLastError());
    if (ftLoadFace(request->fontFile) != 0)
        return fail((std::string("cannot load the font ") + request->fontFile).c_str(), errGetLastError());
    std::string text = request->text;
    if (request->encoding == FT_ENC_UCS2 && !toUcs2(request->text, &text))
        return fail("TEXT is not UTF-8 text (needed for -enc 30)", ERR_INVALID_ARG);
    ft_font_t *font = ftNewFont(request->encoding, request->color, request->halign, request->valign);
    if (font == nullptr) return fail("cannot make the font", errGetLastError());
    int32 result = 1;
    int32 kind = request->bits == 8 ? 3 : request->bits == 24 ? 0 : 2;  // txCreateDummy kinds
    pxBitmap bitmap = nullptr;
    int32 textWidth = 0, textHeight = 0;
    if (ftSetFont(font, request->fontFile, request->size, 100, 0) != 0) {
        fail("cannot select the font", errGetLastError());
    } else if ((bitmap = txCreateDummy(kind, request->width, request->height)) == nullptr) {
        fail("cannot make the bitmap", errGetLastError());
    } else if (ftRender(font, bitmap, text.c_str(), &textWidth, &textHeight) != 0) {
        fail("rendering failed", errGetLastError());
    } else if (!writePam(request->outName, bitmap)) {
        fprintf(stderr, "frrender: cannot write %s: %s\n", request->outName, strerror(errno));
    } else {
        printf("%d %d\n", textWidth, textHeight);
        result = 0;
    }
    if (bitmap != nullptr) txFree(&bitmap);
    ftFreeFont(font);
    return result;
}

/* ---- main ---- */

int main(int argc, char **argv) {
    if (SYS_VersionAsked(argc, argv, "frrender")) return 0;
    Request_t request;
    int32 status = parseArgs(argc, argv, &request);
    if (status < 0) return 0;  // the usage was asked for
    if (status != 0) return status;
    // Only the program name goes to the framework: TEXT must never be read as a framework option.
    SYS_BaseInit(nullptr, 1, argv, nullptr);
    status = render(&request);
    ftDone();
    SYS_BaseDone();
    return status;
}
