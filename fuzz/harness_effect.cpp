/*
 * harness_effect.cpp: the input as an interface-effect file: loaded (a damaged file ends in the runtime's fatal
 * end, which this harness catches through the last slot of the stop list), then every layer's state is taken
 * over the whole range of key times, as the renderer does frame by frame.
 * Depends on: fuzz.h, presentation (effect reader), runtime (stop list, texture table), the no-op GL table of
 * the presentation's tests.
 */
#include <csetjmp>
#include <type_traits>

#include "../tests/presentation/glnoop.h"
#include "fuzz.h"
#include "presentation/ife.h"
#include "runtime/app.h"
#include "runtime/app_tm.h"

static jmp_buf backToHarness;
static bool loading = false;

// First procedure of the stop list: during a load, a fatal end returns here instead of ending the process.
static void escapeFatalEnd(void) {
    if (loading) longjmp(backToHarness, 1);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start();
    glnoop::install();
    appAddExit("fuzz: back to the harness", 31, escapeFatalEnd);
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
        fuzz::Watch watch(size, 64, 1 << 16);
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
        // A fault of the file itself has been released by the reader; a texture the file names that does not
        // load ends inside the texture table, which leaves the layers read so far to the process's end.
        releaseEffect(&effect);
        loading = false;
    }
    errClear();
    return 0;
}
