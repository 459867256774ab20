/*
 * harness_effect.cpp: the input as an interface-effect file: loaded (a damaged file ends in the runtime's fatal
 * end, which this harness catches through the last slot of the stop list), then every layer's state is taken
 * over the whole range of key times, as the renderer does frame by frame.
 * Depends on: fuzz.h, presentation (effect reader), runtime (stop list, texture table), the no-op GL table of
 * the presentation's tests.
 */
#include <csetjmp>
#include <cstring>
#include <type_traits>

#include "../tests/presentation/glnoop.h"
#include "fuzz.h"
#include "presentation/ife.h"
#include "runtime/app.h"
#include "runtime/app_tm.h"
#include "tl/TL.h"

// Every texture an effect names loads: the texture library reads a 2 x 2 TGA from memory whatever the name,
// so the runs explore the effect reader rather than end at the first unknown name.
static const uint8 tinyTga[18 + 12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20,
                                        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
static int32 tgaOpen(const char *) { return 0; }
static uint8 *tgaRead(void) {
    uint8 *buffer = (uint8 *)SYS_MemGet(2 * sizeof(tinyTga), "fuzz: texture");
    if (buffer != nullptr) memcpy(buffer, tinyTga, sizeof(tinyTga));
    return buffer;
}
static int32 tgaFSize(void) { return (int32)sizeof(tinyTga); }
static int32 tgaClose(void) { return 0; }
static int32 tgaSize(const char *) { return (int32)sizeof(tinyTga); }
static txFunctions anyNameLoads = {tgaOpen, tgaRead, tgaFSize, tgaClose, tgaSize};

static jmp_buf backToHarness;
static bool loading = false;

// First procedure of the stop list: during a load, a fatal end returns here instead of ending the process.
static void escapeFatalEnd(void) {
    if (loading) longjmp(backToHarness, 1);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start();
    glnoop::install();
    txInit(&anyNameLoads);
    // The runtime's shared string buffer lives for the process: made at its largest before any run.
    app_string_t longest = appString(std::string(APP_STRING_MAX, 'x').c_str());
    appCString(&longest);
    appAddExit("fuzz: back to the harness", APP_SLOT_LAST, escapeFatalEnd);
    return 0;
}

static void releaseEffect(ife_interface *effect) {
    for (int32 i = 0; i < effect->layer_count && effect->layers != nullptr; i++) appMemFree(&effect->layers[i].keys);
    appMemFree(&effect->layers);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string name = fuzz::scratch(data, size, ".ife");
    appTexInit();  // textures the file names load afresh every run
    {
        // A layer record (three texts of 256 bytes) is taken for every five lines the file has left.
        fuzz::Watch watch(size, sizeof(ife_layer) / 5 + 1, 1 << 16);
        static ife_interface effect;
        effect = ife_interface{};
        loading = true;
        if (setjmp(backToHarness) == 0) {
            ife_Load(&effect, name.c_str(), "");
            loading = false;
            static const float times[] = {-3e9f, -2147483648.0f, -1.0f, 0.0f, 0.5f, 1.0f, 100.0f, 1e4f, 2147483520.0f,
                                          2147483648.0f, 3e9f, 1e30f, -1e30f};
            for (int32 i = 0; i < effect.layer_count; i++) {
                for (float k : times) ife_LayerState(&effect.layers[i], k);
                for (int32 t = 0; t <= 180000; t += 4999) ife_LayerState(&effect.layers[i], (float)t);
            }
        }
        releaseEffect(&effect);  // after a fault the reader has released them already
        loading = false;
    }
    errClear();
    return 0;
}
