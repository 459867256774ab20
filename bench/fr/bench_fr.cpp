// Rendering one 40-character line of DejaVu Sans into a 32-bit bitmap at sizes 16 and 48 (every call loads
// and renders its glyphs through FreeType; there is no glyph cache). Reported in microseconds per call.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/sys.h"
#include "fr/FR.h"
#include "tl/TL.h"

namespace {

const char *const fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *const line = "The quick brown fox jumps over the dog!!";  // 40 characters with the blanks

void BM_RenderLine(benchmark::State &state) {
    int32 size = (int32)state.range(0);
    ft_font_t *font = ftNewFont(FT_ENC_ISO8859_1, 0xFFFFFFFFu, FT_HALIGN_LEFT, FT_VALIGN_MIDDLE);
    if (font == nullptr || ftSetFont(font, fontPath, size, 100, 0) != 0) {
        state.SkipWithError("font not available");
        return;
    }
    pxBitmap bitmap = txCreateDummy(2, 40 * size, 2 * size);
    int32 width = 0, height = 0;
    for (auto _ : state) {
        if (ftRender(font, bitmap, line, &width, &height) != 0) state.SkipWithError("rendering failed");
        benchmark::DoNotOptimize(bitmap->image[0][0]);
    }
    state.counters["text_width"] = width;
    txFree(&bitmap);
    ftFreeFont(font);
}
BENCHMARK(BM_RenderLine)->Arg(16)->Arg(48)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    static char name[] = "bench_fr";
    char *args[] = {name, nullptr};
    SYS_BaseInit(nullptr, 1, args, nullptr);
    if (ftInit() != 0 || ftLoadFace(fontPath) != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ftDone();
    SYS_BaseDone();
    return 0;
}
