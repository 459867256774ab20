/*
 * harness_dds.cpp: the DDS and QTX readers on the input directly (without detection), with the DXT levels kept
 * compressed or decoded in software and the quality dropping levels. The first byte chooses: bit 0 QTX
 * instead of DDS, bits 1-3 keep DXT1 / DXT3 / DXT5 blocks, bits 4-5 texture quality.
 * Depends on: fuzz.h, tl (DDS and QTX filters), base.
 */
#include "fuzz.h"
#include "tl/TL.h"
#include "tl/tl_int.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start();
    txInit(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    uint8_t settings = data[0];
    {
        fuzz::Watch watch(size, 8 * 1040, 1 << 16);
        txOptions(TX_OPT_DXT1, (settings >> 1) & 1);
        txOptions(TX_OPT_DXT3, (settings >> 2) & 1);
        txOptions(TX_OPT_DXT5, (settings >> 3) & 1);
        txOptions(TX_OPT_QUALITY, (settings >> 4) & 3);
        int32 length = (int32)size - 1;
        pxBitmap bitmap = (settings & 1) ? ddzRead(data + 1, length) : ddsRead(data + 1, length);
        if (bitmap != nullptr) {
            for (int32 level = 0; level < bitmap->mipmaps; level++) {
                int32 held = bitmap->image[level] != nullptr ? SYS_MemSize(bitmap->image[level]) : -1;
                if (held < 0 || (uint32)held < bitmap->imagesize[level]) fuzz::finding("a level smaller than its size");
                fuzz::touch(bitmap->image[level], bitmap->imagesize[level]);
                if (bitmap->type == TX_TYPE_COMPRESSED) continue;
                uint64 w = (uint64)(bitmap->width >> level > 0 ? bitmap->width >> level : 1);
                uint64 h = (uint64)(bitmap->height >> level > 0 ? bitmap->height >> level : 1);
                if (bitmap->imagesize[level] < w * h * (uint64)(bitmap->bits / 8))
                    fuzz::finding("a level holds fewer pixels than its dimensions");
            }
            txFree(&bitmap);
        }
    }
    txOptions(TX_OPT_QUALITY, 0);
    errClear();
    return 0;
}
