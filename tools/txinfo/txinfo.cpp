/*
 * txinfo.cpp: shows what the texture library makes of an image file: loads it through txLoad (optionally
 * from a mounted pack), prints its record in one line and writes level 0 as a PAM file: channels as stored,
 * compressed blocks decoded, palette indices looked up (RGB), sub-byte grey widened to 8 bits and 16-bit
 * samples kept (MAXVAL 65535).
 *   txinfo [-q 0|1|2] [-order 0|1] [-dxt1] [-dxt3] [-dxt5] [-pack ARCHIVE] FILE [OUT.pam]
 * Framework options (-v, -c, -debug-tl, -disable-dxt1, ...) pass through to the framework.
 * Depends on: tl, base (start-up, file layer, packs, tracked memory).
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/sys.h"
#include "base/version.h"
#include "tl/TL.h"

/* ---- types ---- */

typedef struct txinfoArgs_s {
    int32 quality;
    int32 order;
    int32 dxt[3];  // keep DXT1 / DXT3 / DXT5 compressed
    bool help;
    const char *pack;
    const char *file;
    const char *out;
} txinfoArgs;

// Level 0 as the PAM file gets it.
typedef struct pamImage_s {
    int32 depth;               // samples per pixel
    int32 maxval;              // 255, or 65535 for two bytes per sample (high byte first, as PNG and PAM)
    const uint8 *pixels;       // the record's own bytes, or converted
    size_t bytes;
    std::vector<uint8> converted;
} pamImage;

// PNG colour types (IHDR byte 25).
enum { PNG_GREY = 0, PNG_RGB = 2, PNG_PALETTE = 3, PNG_GREY_ALPHA = 4, PNG_RGBA = 6 };

/* ---- internal ---- */

static const char *txinfoUsage =
    "usage: txinfo [-q 0|1|2] [-order 0|1] [-dxt1] [-dxt3] [-dxt5] [-pack ARCHIVE] FILE [OUT.pam]\n"
    "Loads the image FILE (TGA, BMP, PNM, PNG, JPEG, DICOM, DDS, QTX; recognised by content) through the\n"
    "texture library as the program would, prints its record in one line and writes level 0 as OUT.pam.\n"
    "  -q 0|1|2       texture quality: 0 full size, 1 half, 2 a quarter (width and height)\n"
    "  -order 0|1     colour byte order: 1 red first (default, as the program asks), 0 blue first\n"
    "  -dxt1, -dxt3, -dxt5   keep DDS/QTX blocks of that kind compressed (the PAM shows them decoded)\n"
    "  -pack ARCHIVE  mount a pack archive first; FILE may then name one of its members\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "The PAM holds the channels as stored (GRAYSCALE, GRAYSCALE_ALPHA, RGB, RGB_ALPHA); palette images are\n"
    "written as RGB, 16-bit samples with MAXVAL 65535. Framework options (-v, -c, -debug-tl, -disable-dxt1,\n"
    "...) pass through. Exit code 0 on success, 1 when the image cannot be loaded or written, 2 for a wrong\n"
    "command line.\n";

// Reads the tool's options; framework options (any other "-name") are left to the framework.
static bool parseArgs(int argc, char **argv, txinfoArgs *args) {
    args->order = 1;  // red first, as the presentation asks
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) args->help = true;
        else if (strcmp(arg, "-q") == 0 && hasValue) args->quality = atoi(argv[++i]);
        else if (strcmp(arg, "-order") == 0 && hasValue) args->order = atoi(argv[++i]);
        else if (strcmp(arg, "-pack") == 0 && hasValue) args->pack = argv[++i];
        else if (strcmp(arg, "-dxt1") == 0) args->dxt[0] = 1;
        else if (strcmp(arg, "-dxt3") == 0) args->dxt[1] = 1;
        else if (strcmp(arg, "-dxt5") == 0) args->dxt[2] = 1;
        else if ((strcmp(arg, "-debug-log") == 0 || strcmp(arg, "-mf") == 0) && hasValue) i++;
        else if (strcmp(arg, "-q") == 0 || strcmp(arg, "-order") == 0 || strcmp(arg, "-pack") == 0) return false;
        else if (arg[0] == '-' && arg[1] != '\0') continue;
        else if (args->file == nullptr) args->file = arg;
        else if (args->out == nullptr) args->out = arg;
        else return false;
    }
    return args->file != nullptr && args->quality >= 0 && args->quality <= 2 && (args->order == 0 || args->order == 1);
}

// The PNG file's bit depth and colour type (IHDR bytes 24 and 25), read again through the file layer: the
// record alone cannot tell 16-bit grey from 8-bit grey with alpha.
static bool pngHeader(const char *name, int32 *depth, int32 *colourType) {
    SYS_File_p file = SYS_FileOpen(name, SYS_FILE_READ);
    if (file == nullptr) return false;
    uint8 head[26];
    bool ok = SYS_FileRead(file, head, (int32)sizeof(head)) == (int32)sizeof(head) && memcmp(head + 12, "IHDR", 4) == 0;
    SYS_FileClose(file);
    if (ok) {
        *depth = head[24];
        *colourType = head[25];
    }
    return ok;
}

// Sample x of a row of packed samples of 1, 2, 4 or 8 bits, most significant bits first (PNG, BMP).
static uint32 packedSample(const uint8 *row, int32 x, int32 bits) {
    uint32 at = (uint32)x * (uint32)bits;
    uint32 shift = 8 - (uint32)bits - at % 8;
    return (row[at / 8] >> shift) & ((1u << bits) - 1);
}

// Palette images: every index looked up, three bytes per pixel in the requested byte order (the palette
// keeps the record's order; its fourth byte is always 0, so there is no alpha to write).
static bool pamFromPalette(pxBitmap bitmap, int32 order, pamImage *image) {
    int32 bits = bitmap->bits;
    size_t rowBytes = ((size_t)bitmap->width * (size_t)bits + 7) / 8;
    if (rowBytes * (size_t)bitmap->height > bitmap->imagesize[0]) return false;
    bool swap = bitmap->type != order;
    image->depth = 3;
    image->converted.resize((size_t)bitmap->width * bitmap->height * 3);
    uint8 *out = image->converted.data();
    for (int32 y = 0; y < bitmap->height; y++) {
        const uint8 *row = bitmap->image[0] + rowBytes * (size_t)y;
        for (int32 x = 0; x < bitmap->width; x++, out += 3) {
            const uint8 *entry = bitmap->palette + 4 * packedSample(row, x, bits);
            out[0] = entry[swap ? 2 : 0];
            out[1] = entry[1];
            out[2] = entry[swap ? 0 : 2];
        }
    }
    return true;
}

// Grey of 1, 2 or 4 bits per pixel, widened to 0..255.
static bool pamFromPackedGrey(pxBitmap bitmap, pamImage *image) {
    int32 bits = bitmap->bits;
    size_t rowBytes = ((size_t)bitmap->width * (size_t)bits + 7) / 8;
    if (rowBytes * (size_t)bitmap->height > bitmap->imagesize[0]) return false;
    uint32 top = (1u << bits) - 1;
    image->depth = 1;
    image->converted.resize((size_t)bitmap->width * bitmap->height);
    uint8 *out = image->converted.data();
    for (int32 y = 0; y < bitmap->height; y++) {
        const uint8 *row = bitmap->image[0] + rowBytes * (size_t)y;
        for (int32 x = 0; x < bitmap->width; x++) *out++ = (uint8)(packedSample(row, x, bits) * 255 / top);
    }
    return true;
}

// Compressed blocks decoded into pixels of bits / 8 bytes.
static bool pamFromBlocks(pxBitmap bitmap, pamImage *image) {
    void (*decode)(const uint8 *, uint8 *, int32, int32, int32) = nullptr;
    if (bitmap->subtype == TX_OPT_DXT1) decode = dxt1Decompress;
    if (bitmap->subtype == TX_OPT_DXT3) decode = dxt3Decompress;
    if (bitmap->subtype == TX_OPT_DXT5) decode = dxt5Decompress;
    if (decode == nullptr) return false;
    image->depth = bitmap->bits / 8;
    image->converted.resize((size_t)bitmap->width * bitmap->height * image->depth + 64);
    decode(bitmap->image[0], image->converted.data(), bitmap->width, bitmap->height, bitmap->bits);
    image->converted.resize((size_t)bitmap->width * bitmap->height * image->depth);
    return true;
}

// Level 0 as PAM samples; false when the record holds nothing a PAM can show.
static bool pamImageOf(pxBitmap bitmap, const char *file, int32 order, pamImage *image) {
    image->maxval = 255;
    if (bitmap->image[0] == nullptr) return false;
    bool done = false;
    if (bitmap->type == TX_TYPE_COMPRESSED) {
        done = pamFromBlocks(bitmap, image);
    } else if (bitmap->palette != nullptr && bitmap->bits <= 8) {
        done = pamFromPalette(bitmap, order, image);
    } else {
        int32 depth = 8, colourType = -1;
        if (bitmap->format == TX_FORMAT_PNG && !pngHeader(file, &depth, &colourType)) return false;
        if (depth == 16) {
            static const int32 samples[] = {1, 0, 3, 0, 2, 0, 4};  // by PNG colour type
            image->depth = colourType >= 0 && colourType <= PNG_RGBA ? samples[colourType] : 0;
            image->maxval = 65535;
            done = image->depth > 0 && bitmap->bits == image->depth * 16;
        } else if (bitmap->bits < 8) {
            done = colourType == PNG_GREY && pamFromPackedGrey(bitmap, image);
        } else {
            image->depth = bitmap->bits / 8;
            done = bitmap->bits % 8 == 0;
        }
        if (done && image->converted.empty()) {
            image->pixels = bitmap->image[0];
            image->bytes = (size_t)bitmap->width * bitmap->height * image->depth * (image->maxval > 255 ? 2 : 1);
            done = image->bytes <= bitmap->imagesize[0];
        }
    }
    if (done && !image->converted.empty()) {
        image->pixels = image->converted.data();
        image->bytes = image->converted.size();
    }
    return done && image->depth >= 1 && image->depth <= 4;
}

static int writePam(pxBitmap bitmap, const char *file, int32 order, const char *name) {
    static const char *tupleTypes[] = {
        "",                 // 0 channels: unused
        "GRAYSCALE",        // 1
        "GRAYSCALE_ALPHA",  // 2
        "RGB",              // 3
        "RGB_ALPHA",        // 4
    };
    pamImage image = {};
    if (!pamImageOf(bitmap, file, order, &image)) {
        fprintf(stderr, "txinfo: level 0 cannot be written as PAM\n");
        return 1;
    }
    FILE *out = fopen(name, "wb");
    bool ok = out != nullptr;
    if (ok) {
        fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n", (int)bitmap->width,
                (int)bitmap->height, (int)image.depth, (int)image.maxval, tupleTypes[image.depth]);
        ok = image.bytes == 0 || fwrite(image.pixels, 1, image.bytes, out) == image.bytes;
        ok = fclose(out) == 0 && ok;
    }
    if (!ok) {
        fprintf(stderr, "txinfo: cannot write %s: error %d\n", name, ERR_CREATE_FILE);
        return 1;
    }
    return 0;
}

/* ---- main ---- */

int main(int argc, char **argv) {
    if (SYS_VersionAsked(argc, argv, "txinfo")) return 0;
    txinfoArgs args = {};
    bool valid = parseArgs(argc, argv, &args);
    if (args.help || !valid) {
        fputs(txinfoUsage, args.help ? stdout : stderr);
        return args.help ? 0 : 2;
    }
    SYS_BaseInit(nullptr, argc, argv, nullptr);
    int status = 0;
    if (args.pack != nullptr && SYS_FilePackOpen(args.pack) != 0) {
        fprintf(stderr, "txinfo: cannot mount %s: error %d\n", args.pack, errGetLastError());
        status = 1;
    }
    pxBitmap bitmap = nullptr;
    if (status == 0) {
        txInit(nullptr);
        txOptions(TX_OPT_QUALITY, args.quality);
        txOptions(TX_OPT_BYTE_ORDER, args.order);
        txOptions(TX_OPT_DXT1, args.dxt[0]);
        txOptions(TX_OPT_DXT3, args.dxt[1]);
        txOptions(TX_OPT_DXT5, args.dxt[2]);
        bitmap = txLoad(args.file);
        if (bitmap == nullptr) {
            fprintf(stderr, "txinfo: cannot load %s: error %d\n", args.file, errGetLastError());
            status = 1;
        }
    }
    if (bitmap != nullptr) {
        printf("format=%d width=%d height=%d bits=%d type=%d subtype=%d mipmaps=%d\n", (int)bitmap->format,
               (int)bitmap->width, (int)bitmap->height, (int)bitmap->bits, (int)bitmap->type, (int)bitmap->subtype,
               (int)bitmap->mipmaps);
        fflush(stdout);
        if (args.out != nullptr) status = writePam(bitmap, args.file, args.order, args.out);
        txFree(&bitmap);
    }
    SYS_BaseDone();
    return status;
}
