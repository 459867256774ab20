/*
 * txinfo.cpp: shows what the texture library makes of an image file: loads it through txLoad (optionally
 * from a mounted pack), prints its record in one line and writes level 0 as a PAM file (channels as stored,
 * compressed blocks decoded for the file).
 *   txinfo [-q 0|1|2] [-order 0|1] [-dxt1] [-dxt3] [-dxt5] [-pack ARCHIVE] FILE [OUT.pam]
 * Framework options (-v, -c, -debug-tl, -disable-dxt1, ...) pass through to the framework.
 * Depends on: tl, base (start-up, file layer, packs, tracked memory).
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/sys.h"
#include "tl/TL.h"

/* ---- types ---- */

typedef struct txinfoArgs_s {
    int32 quality;
    int32 order;
    int32 dxt[3];  // keep DXT1 / DXT3 / DXT5 compressed
    const char *pack;
    const char *file;
    const char *out;
} txinfoArgs;

/* ---- internal ---- */

static void usage(void) {
    fprintf(stderr,
            "usage: txinfo [-q 0|1|2] [-order 0|1] [-dxt1] [-dxt3] [-dxt5] [-pack ARCHIVE] FILE [OUT.pam]\n");
}

// Reads the tool's own options; framework options (any other "-name") are left to the framework.
static bool parseArgs(int argc, char **argv, txinfoArgs *args) {
    args->order = 1;  // red first, as the presentation asks
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (strcmp(arg, "-q") == 0 && hasValue) args->quality = atoi(argv[++i]);
        else if (strcmp(arg, "-order") == 0 && hasValue) args->order = atoi(argv[++i]);
        else if (strcmp(arg, "-pack") == 0 && hasValue) args->pack = argv[++i];
        else if (strcmp(arg, "-dxt1") == 0) args->dxt[0] = 1;
        else if (strcmp(arg, "-dxt3") == 0) args->dxt[1] = 1;
        else if (strcmp(arg, "-dxt5") == 0) args->dxt[2] = 1;
        else if (strcmp(arg, "-debug-log") == 0 && hasValue) i++;
        else if (arg[0] == '-' && arg[1] != '\0') continue;
        else if (args->file == nullptr) args->file = arg;
        else if (args->out == nullptr) args->out = arg;
        else return false;
    }
    return args->file != nullptr && args->quality >= 0 && args->quality <= 2 && (args->order == 0 || args->order == 1);
}

// Level 0 as bytes of `channels` samples per pixel: the stored pixels, or compressed blocks decoded.
static uint8 *levelPixels(pxBitmap bitmap, int32 *channels, bool *owned) {
    *owned = false;
    if (bitmap->type != TX_TYPE_COMPRESSED) {
        *channels = bitmap->bits / 8;
        return bitmap->image[0];
    }
    void (*decode)(const uint8 *, uint8 *, int32, int32, int32) = nullptr;
    if (bitmap->subtype == TX_OPT_DXT1) decode = dxt1Decompress;
    if (bitmap->subtype == TX_OPT_DXT3) decode = dxt3Decompress;
    if (bitmap->subtype == TX_OPT_DXT5) decode = dxt5Decompress;
    if (decode == nullptr) return nullptr;
    *channels = bitmap->bits / 8;
    uint8 *out = (uint8 *)malloc((size_t)bitmap->width * bitmap->height * *channels + 64);
    if (out == nullptr) return nullptr;
    decode(bitmap->image[0], out, bitmap->width, bitmap->height, bitmap->bits);
    *owned = true;
    return out;
}

static int writePam(pxBitmap bitmap, const char *name) {
    static const char *tupleTypes[] = {
        "",                 // 0 channels: unused
        "GRAYSCALE",        // 1
        "GRAYSCALE_ALPHA",  // 2
        "RGB",              // 3
        "RGB_ALPHA",        // 4
    };
    int32 channels = 0;
    bool owned = false;
    uint8 *pixels = levelPixels(bitmap, &channels, &owned);
    if (pixels == nullptr || channels < 1 || channels > 4) {
        fprintf(stderr, "txinfo: level 0 cannot be written as PAM\n");
        return 1;
    }
    size_t bytes = (size_t)bitmap->width * bitmap->height * channels;
    if (!owned && bytes > bitmap->imagesize[0]) bytes = bitmap->imagesize[0];
    FILE *out = fopen(name, "wb");
    bool ok = out != nullptr;
    if (ok) {
        fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", (int)bitmap->width,
                (int)bitmap->height, (int)channels, tupleTypes[channels]);
        ok = fwrite(pixels, 1, bytes, out) == bytes;
        ok = fclose(out) == 0 && ok;
    }
    if (owned) free(pixels);
    if (!ok) {
        fprintf(stderr, "txinfo: cannot write %s: error %d\n", name, ERR_CREATE_FILE);
        return 1;
    }
    return 0;
}

/* ---- main ---- */

int main(int argc, char **argv) {
    txinfoArgs args = {};
    if (!parseArgs(argc, argv, &args)) {
        usage();
        return 2;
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
        if (args.out != nullptr) status = writePam(bitmap, args.out);
        txFree(&bitmap);
    }
    SYS_BaseDone();
    return status;
}
