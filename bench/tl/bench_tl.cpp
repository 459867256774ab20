// Texture library speed: 2048 x 2048 PNG and JPEG files through txLoad against bare libpng / libjpeg
// decodes of the same files from memory (file read included in both), and the DXT1 / DXT5 software
// decoders in megapixels per second.
#include <benchmark/benchmark.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>

#include "base/sys.h"
#include "tl/TL.h"

namespace {

// Must agree with the 2048x2048 in the convert command below: the MP/s counters are worked out
// from this number, not from the size of the decoded picture.
const int kSide = 2048;

// The fixtures, written once by ImageMagick into a directory of the benchmark's own.
const std::string &fixtureDir() {
    static std::string dir;
    // Only the first call makes the files and starts the library. The benchmarks call this before
    // their timing loops, so none of that work is measured.
    if (dir.empty()) {
        // The process id in the name keeps two runs at the same time out of each other's files.
        dir = "/tmp/bench-tl-" + std::to_string(getpid());
        std::string command = "mkdir -p " + dir + " && cd " + dir +
                              " && convert -seed 1 -size 2048x2048 plasma:fractal -depth 8 -type TrueColor "
                              "PNG24:big.png && convert big.png -quality 90 big.jpg";
        if (system(command.c_str()) != 0) abort();
        // By now dir is constructed, so this handler runs before the string is destroyed, and the
        // call inside it merely returns the path.
        std::atexit([] { (void)!system(("rm -rf " + fixtureDir()).c_str()); });
        SYS_BaseInit(nullptr, 0, nullptr, nullptr);
        txInit(nullptr);
        txOptions(TX_OPT_BYTE_ORDER, 1);
    }
    return dir;
}

// Gives the whole file as bytes; a file that does not open gives an empty string.
std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    return data.str();
}

void txLoadFile(benchmark::State &state, const char *name) {
    std::string path = fixtureDir() + "/" + name;
    for (auto _ : state) {
        pxBitmap bitmap = txLoad(path.c_str());
        if (bitmap == nullptr) state.SkipWithError("txLoad failed");
        benchmark::DoNotOptimize(bitmap);
        txFree(&bitmap);
    }
    // The benchmark library multiplies this by the iterations and divides by the time. One picture
    // is 2048 * 2048 / 1e6 = 4.19 MP, so 20 ms per iteration reports about 210 MP/s.
    state.counters["MP/s"] =
        benchmark::Counter((double)kSide * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// A read position in a string owned by the caller, which must outlive the decode.
struct PngMemory {
    const std::string *data;
    size_t at;
};

void pngRead(png_structp png, png_bytep out, png_size_t length) {
    PngMemory *source = (PngMemory *)png_get_io_ptr(png);
    // png_error does not return: it jumps to the setjmp in barePng, so the copy below cannot run
    // past the end of the data.
    if (source->at + length > source->data->size()) png_error(png, "short");
    memcpy(out, source->data->data() + source->at, length);
    source->at += length;
}

void barePng(const std::string &path, std::vector<uint8_t> &pixels) {
    std::string data = readAll(path);
    PngMemory source = {&data, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error lands here and ends the process, which is why no error path has to free
    // anything.
    if (setjmp(png_jmpbuf(png))) abort();
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    uint32_t height = png_get_image_height(png, info);
    // The vector must have its final size before the row pointers are taken, since a resize could
    // move it. The fixture has 3 bytes per pixel: 6144 per row.
    pixels.resize(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; y++) rows[y] = &pixels[y * rowBytes];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

void bareJpeg(const std::string &path, std::vector<uint8_t> &pixels) {
    std::string data = readAll(path);
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, (const unsigned char *)data.data(), data.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    size_t rowBytes = (size_t)info.output_width * info.output_components;
    pixels.resize(rowBytes * info.output_height);
    // libjpeg advances output_scanline with each row it delivers, so it serves both as the row
    // index and as the end test.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &pixels[info.output_scanline * rowBytes];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

void bareDecode(benchmark::State &state, void (*decode)(const std::string &, std::vector<uint8_t> &),
                const char *name) {
    std::string path = fixtureDir() + "/" + name;
    for (auto _ : state) {
        // A new vector each time puts the allocation of the output inside the measured time.
        std::vector<uint8_t> pixels;
        decode(path, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter((double)kSide * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void dxtDecode(benchmark::State &state, void (*decode)(const uint8 *, uint8 *, int32, int32, int32),
               int blockBytes, int bits) {
    const int side = 1024;
    // One block covers 4 x 4 pixels: 256 * 256 blocks, which is 524288 bytes at 8 per block and
    // 1048576 at 16.
    std::vector<uint8_t> blocks((size_t)(side / 4) * (side / 4) * blockBytes);
    uint32_t seed = 12345;
    // The fixed seed gives every run the same blocks. The byte comes from bit 16 upwards because
    // the low bits of such a generator repeat after a short period.
    for (auto &byte : blocks) byte = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16);
    std::vector<uint8_t> out((size_t)side * side * bits / 8);
    for (auto _ : state) {
        decode(blocks.data(), out.data(), side, side, bits);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter((double)side * side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

static void BM_TxLoadPng(benchmark::State &state) { txLoadFile(state, "big.png"); }
static void BM_BareLibpng(benchmark::State &state) { bareDecode(state, barePng, "big.png"); }
static void BM_TxLoadJpeg(benchmark::State &state) { txLoadFile(state, "big.jpg"); }
static void BM_BareLibjpeg(benchmark::State &state) { bareDecode(state, bareJpeg, "big.jpg"); }
// 8 bytes per block into 24-bit pixels; the DXT5 run takes 16 bytes per block into 32-bit pixels.
static void BM_Dxt1Decode(benchmark::State &state) { dxtDecode(state, dxt1Decompress, 8, 24); }
static void BM_Dxt5Decode(benchmark::State &state) { dxtDecode(state, dxt5Decompress, 16, 32); }

BENCHMARK(BM_TxLoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TxLoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt1Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt5Decode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
