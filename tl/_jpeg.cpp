/*
 * _jpeg.cpp: the JPEG filter: libjpeg (API 62) decodes the file from memory with default parameters into
 * red-first (or grey) rows, top row first.
 * Depends on: libjpeg, tl_int (record helpers, debug lines), base (tracked memory, error word).
 */
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "tl/tl_int.h"

/* ---- types ---- */

// Error manager with the jump back into the reader.
typedef struct jpegError_s {
    struct jpeg_error_mgr manager;
    jmp_buf back;
} jpegError;

// Memory source: the whole file as one block; past its end the decoder gets an end-of-image marker and
// the read fails as a short file.
typedef struct jpegSource_s {
    struct jpeg_source_mgr manager;
    const uint8 *data;
    int32 size;
    bool ranOut;
} jpegSource;

// What the decoder works on; it lives in the caller's frame so that it survives the jump.
typedef struct jpegJob_s {
    struct jpeg_decompress_struct info;
    jpegError error;
    jpegSource source;
    pxBitmap bitmap;
    int32 failCode;  // set by the reader itself before it jumps out
} jpegJob;

enum {
    // Bytes of pixels a byte of JPEG data may stand for. Huffman coding needs at least a bit or two per
    // 8 x 8 block and component, so real files stay far below (encoders' solid colours reach about 256).
    JPEG_MAX_RATIO = 1024,
};

/* ---- internal ---- */

static void jpegErrorExit(j_common_ptr info) {
    jpegError *error = (jpegError *)info->err;
    (*info->err->output_message)(info);
    longjmp(error->back, 1);
}

[[noreturn]] static void jpegAbort(jpegJob *job, int32 code) {
    job->failCode = code;
    longjmp(job->error.back, 1);
}

static void jpegQuiet(j_common_ptr, int) {}

static void jpegInitSource(j_decompress_ptr) {}

static boolean jpegFillInput(j_decompress_ptr info) {
    static const JOCTET endOfImage[] = {0xFF, JPEG_EOI};
    jpegSource *source = (jpegSource *)info->src;
    source->ranOut = true;
    source->manager.next_input_byte = endOfImage;
    source->manager.bytes_in_buffer = sizeof(endOfImage);
    return TRUE;
}

static void jpegSkipInput(j_decompress_ptr info, long count) {
    jpegSource *source = (jpegSource *)info->src;
    if (count <= 0) return;
    if ((size_t)count > source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += source->manager.bytes_in_buffer;
        source->manager.bytes_in_buffer = 0;
        jpegFillInput(info);
        return;
    }
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= (size_t)count;
}

static void jpegTermSource(j_decompress_ptr) {}

static int32 jpegSubtype(int32 bits) {
    switch (bits) {
    case 24: return TX_SUB_RGB;
    case 8: return TX_SUB_LUMINANCE;
    case 32: return TX_SUB_RGBA;
    default: return TX_SUB_OTHER;
    }
}

// Decodes into job->bitmap: 0, or the error code. The decompressor is destroyed on every path.
static int32 jpegDecode(jpegJob *job) {
    job->info.err = jpeg_std_error(&job->error.manager);
    job->error.manager.error_exit = jpegErrorExit;
    job->error.manager.emit_message = jpegQuiet;
    if (setjmp(job->error.back)) {
        jpeg_destroy_decompress(&job->info);
        if (job->failCode != 0) return job->failCode;
        return job->source.ranOut ? (int32)TX_ERR_SHORT : (int32)ERR_NO_MEMORY;
    }
    jpeg_create_decompress(&job->info);
    job->source.manager.init_source = jpegInitSource;
    job->source.manager.fill_input_buffer = jpegFillInput;
    job->source.manager.skip_input_data = jpegSkipInput;
    job->source.manager.resync_to_restart = jpeg_resync_to_restart;
    job->source.manager.term_source = jpegTermSource;
    job->source.manager.next_input_byte = job->source.data;
    job->source.manager.bytes_in_buffer = (size_t)job->source.size;
    job->info.src = &job->source.manager;

    jpeg_read_header(&job->info, TRUE);
    // The image must fit what the file's data can code before the library or the reader allocate for it.
    jpeg_calc_output_dimensions(&job->info);
    uint64 claimed = (uint64)job->info.output_width * job->info.output_height * (uint64)job->info.out_color_components;
    if (claimed > (uint64)job->source.size * JPEG_MAX_RATIO) jpegAbort(job, TX_ERR_SHORT);
    jpeg_start_decompress(&job->info);
    pxBitmap bitmap = job->bitmap;
    int32 components = job->info.output_components;
    bitmap->width = (int32)job->info.image_width;
    bitmap->height = (int32)job->info.image_height;
    bitmap->bits = components * 8;
    bitmap->mipmaps = 1;
    bitmap->type = TX_TYPE_RGB;
    bitmap->subtype = jpegSubtype(bitmap->bits);
    int64 imageBytes = txLevelBytes(job->info.output_width, job->info.output_height, bitmap->bits);
    if (imageBytes < 0) jpegAbort(job, ERR_NO_MEMORY);
    bitmap->imagesize[0] = (uint32)imageBytes;
    bitmap->image[0] = (uint8 *)TX_ALLOC(imageBytes, "jpegRead: bitmap");
    if (bitmap->image[0] == nullptr) jpegAbort(job, ERR_NO_MEMORY);

    int64 rowBytes = (int64)job->info.output_width * components;
    JSAMPARRAY line =
        (*job->info.mem->alloc_sarray)((j_common_ptr)&job->info, JPOOL_IMAGE, (JDIMENSION)rowBytes, 1);
    while (job->info.output_scanline < job->info.output_height) {
        int64 row = job->info.output_scanline;
        jpeg_read_scanlines(&job->info, line, 1);
        if (job->source.ranOut) jpegAbort(job, TX_ERR_SHORT);  // the rest would be made-up grey rows
        memcpy(bitmap->image[0] + row * rowBytes, line[0], (size_t)rowBytes);
    }
    TX_MSG("TL][jpeg", "JPEG: %s\n", txCurrentName);
    TX_MSG("TL][jpeg", " size: %dx%d bits: %d\n", bitmap->width, bitmap->height, bitmap->bits);
    TX_MSG("TL][jpeg", " imagesize[0]: %lu\n", (unsigned long)bitmap->imagesize[0]);
    jpeg_finish_decompress(&job->info);
    jpeg_destroy_decompress(&job->info);
    return job->source.ranOut ? (int32)TX_ERR_SHORT : 0;
}

/* ---- filter ---- */

// A JFIF marker at bytes 6-9, or any file that opens with the start-of-image marker and a further marker
// (Exif and other application markers first).
int32 jpegDetect(const uint8 *buffer, int32 size) {
    if (size >= 10 && memcmp(buffer + 6, "JFIF", 4) == 0) return 0;
    if (size >= 3 && buffer[0] == 0xFF && buffer[1] == 0xD8 && buffer[2] == 0xFF) return 0;
    return TX_ERR_FORMAT;
}

pxBitmap jpegRead(const uint8 *buffer, int32 size) {
    if (buffer == nullptr || size <= 0) return txFail(nullptr, TX_ERR_SHORT);
    jpegJob *job = (jpegJob *)SYS_MemGet(sizeof(jpegJob), "jpegRead: job");
    if (job == nullptr) return txFail(nullptr, ERR_NO_MEMORY);
    job->source.data = buffer;
    job->source.size = size;
    job->bitmap = (pxBitmap)SYS_MemGet(sizeof(txBitmap), "jpegRead: struct");
    int32 code = job->bitmap != nullptr ? jpegDecode(job) : ERR_NO_MEMORY;
    pxBitmap bitmap = job->bitmap;
    SYS_MemFree(&job);
    if (code != 0) return txFail(&bitmap, code);
    return bitmap;
}
