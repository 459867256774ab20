/*
 * harness_font.cpp: the input as a font face given to the font renderer from memory, then a line of text in
 * every encoding drawn into bitmaps of each depth. The first byte picks the size.
 * Depends on: fuzz.h, fr (font renderer over FreeType), tl (bitmaps), base.
 */
#include <cstring>

#include "fr/FR.h"
#include "fuzz.h"
#include "tl/TL.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 1 << 20) return 0;
    int32 pixels = 4 + data[0] % 40;
    {
        fuzz::Watch watch(size, 64, 4 << 20);
        if (ftInit() == 0) {
            if (ftAddFace("fuzzface", data + 1, (int32)size - 1) == 0) {
                static const struct {
                    int32 encoding;
                    const char *text;
                } lines[] = {
                    {FT_ENC_ISO8859_1, "Hello, W\xF6rld 0123 ~"},
                    {FT_ENC_UTF8, "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC A"},
                };
                for (const auto &line : lines) {
                    for (int32 kind : {3, 1, 2}) {
                        pxBitmap bitmap = txCreateDummy(kind, 64, 24);
                        ft_font_t *font = ftNewFont(line.encoding, 0xFFFFFFFFu, FT_HALIGN_CENTER, FT_VALIGN_MIDDLE);
                        if (bitmap != nullptr && font != nullptr && ftSetFont(font, "fuzzface", pixels, 100, 0) == 0) {
                            int32 width = 0, height = 0;
                            ftRender(font, bitmap, line.text, &width, &height);
                        }
                        if (font != nullptr) ftFreeFont(font);
                        if (bitmap != nullptr) txFree(&bitmap);
                    }
                }
            }
            ftDone();
        }
    }
    errClear();
    return 0;
}
