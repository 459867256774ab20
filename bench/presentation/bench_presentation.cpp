/*
 * bench_presentation.cpp: the presentation's frame cost.
 * (1) BM_ComposeHeaviestFrame: the CPU cost of pres_ComposeFrame for the heaviest frame of the piece with every GL
 *     entry point a no-op, the real assets loaded from veltrom.dat (target under 2 ms); the texture read-back
 *     answers with a round glow of 128 x 128 texels and its mipmaps, so sprites are cut as on a real driver.
 * (2) BM_Frame/<size>/<moment>/<drawing>: one frame drawn and finished on the display's GL (Mesa's software
 *     renderer under xvfb-run), by the plain reference drawing (immediate mode, nothing skipped: the drawing
 *     before batching) and by the batched composition, in one run, so their ratio holds on a busy machine.
 *     The window size comes from VELTROM_BENCH_WINDOW (default 1280x720; 128x72 shows the submission cost);
 *     with VELTROM_BENCH_PROFILE set, the frame profile of the batched frames is printed at the end.
 * (3) BM_CaptureFrame1280x720/<way>: wall time per captured frame of the program, as the difference between two
 *     capture runs (start-up and loading cancel out); way 0 draws with the driver's fixed function, way 1 through
 *     the shader layer on a GLES 3 context (VELTROM_GL=gles). The two ways alternate, so their ratio holds on a
 *     busy machine.
 * Run from the build directory (VELTROM_BINARY_DIR may name it); (2) and (3) need DISPLAY.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/sys.h"
#include "glnoop.h"
#include "presdisplay.h"
#include "presentation/pres.h"
#include "presentation/pres_int.h"
#include "runtime/app.h"
#include "runtime/app_gl.h"
#include "runtime/app_tm.h"
#include "runtime/app_window.h"
#include "tl/TL.h"

namespace {

// The build directory, taken once (the runtime's start-up changes the current directory).
std::string binaryDir() {
    static std::string dir;
    if (dir.empty()) {
        const char *named = getenv("VELTROM_BINARY_DIR");
        char here[4096];
        dir = named ? named : getcwd(here, sizeof(here)) ? here : ".";
    }
    return dir;
}

// Vertices the 3D and post stages send at time t (a stand-in for the frame's cost when picking the heaviest).
long frameWeight(int32 t) {
    pres_UpdateSignals(t);
    float hit2 = pres.level[11];
    long weight = 12000 + 4 * 21;  // cloud, plates
    for (int32 n = 0; n <= 14000; n++) {
        float p = (1.0f - hit2) - (float)n / 14000.0f - (presAssets.points[n].y + 1.0f);
        if (p > 0.0f) weight += 12;
    }
    if (pres.level[6] > 0) weight += 808;
    if (pres.level[1] > 0) weight += 80800;
    if (pres.level[8] > 0) weight += 132132;
    if (pres.level[5] > 0) weight += 20000;  // two band copies
    if (pres.level[4] > 0) weight += 10000;
    if (pres.level[7] > 0) weight += 10000;
    if (pres.level[9] > 0) weight += 10000 + 30 * 12;
    return weight;
}

// Found once: the signal update walks the note events from where it stopped, so a second search after other
// frames could pick another moment, and benchmarks run in any order must compare the same frame.
int32 heaviestTime(long *weight) {
    static int32 heaviest = -1;
    static long most = -1;
    if (heaviest < 0) {
        pres_UpdateSignals(0);
        for (int32 t = 0; t <= PRES_END_MS; t += 10) {
            long w = frameWeight(t);
            if (w > most) most = w, heaviest = t;
        }
    }
    if (weight) *weight = most;
    return heaviest;
}

bool noopLoaded = false, displayLoaded = false;

// A texture read back under the no-op GL: 128 x 128 at level 0, halved per level, a glow falling from the centre.
void APIENTRY fakeTexLevel(GLenum, GLint level, GLenum pname, GLint *value) {
    int size = level >= 0 && level <= 7 ? 128 >> level : 0;
    if (pname == GL_TEXTURE_WIDTH || pname == GL_TEXTURE_HEIGHT) *value = size;
}

void APIENTRY fakeTexImage(GLenum, GLint level, GLenum, GLenum, void *pixels) {
    int size = level >= 0 && level <= 7 ? 128 >> level : 0;
    uint8_t *out = (uint8_t *)pixels;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            float glow = 1.0f - sqrtf(dx * dx + dy * dy);
            uint8_t v = (uint8_t)(glow > 0 ? glow * glow * 255.0f : 0.0f);
            uint8_t *texel = out + ((size_t)y * size + x) * 4;
            texel[0] = texel[1] = texel[2] = v;
            texel[3] = 255;
        }
}

bool loadAssetsNoop() {
    if (noopLoaded) return true;
    if (displayLoaded) return false;  // one kind of GL a process
    static char arg0[] = "bench_presentation";
    static char *argv[] = {arg0, nullptr};
    SYS_BaseInit(nullptr, 1, argv, nullptr);
    if (SYS_FilePackOpen((binaryDir() + "/veltrom.dat").c_str()) != 0) return false;
    glnoop::install();
    pgl::glGetTexLevelParameteriv = fakeTexLevel;
    pgl::glGetTexImage = fakeTexImage;
    pres.W = 1280;
    pres.H = 720;
    pres.noSleep = true;
    appTexInit();
    pres_Randomize(42);
    pres_LoadAssets();
    noopLoaded = true;
    return true;
}

// The real start-up on the display, in a window of VELTROM_BENCH_WINDOW's size.
bool loadAssetsDisplay() {
    if (displayLoaded) return true;
    binaryDir();
    if (noopLoaded || getenv("DISPLAY") == nullptr) return false;
    int w = 1280, h = 720;
    const char *size = getenv("VELTROM_BENCH_WINDOW");
    if (size != nullptr && sscanf(size, "%dx%d", &w, &h) != 2) return false;
    if (!presdisplay::start("bench_presentation", "veltrom-bench", binaryDir() + "/veltrom.dat", w, h, 42)) return false;
    if (getenv("VELTROM_BENCH_PROFILE") != nullptr) pres_ProfileStart();  // the stage report at exit
    displayLoaded = true;
    return true;
}

void BM_ComposeHeaviestFrame(benchmark::State &state) {
    if (!loadAssetsNoop()) {
        state.SkipWithError("veltrom.dat not found (run from the build directory), or the display benchmarks ran");
        return;
    }
    long most = 0;
    int32 heaviest = heaviestTime(&most);
    pres.t = heaviest;
    pres_UpdateSignals(heaviest);
    for (auto _ : state) pres_ComposeFrame();
    state.counters["t_ms"] = heaviest;
    state.counters["vertices"] = (double)most;
}
BENCHMARK(BM_ComposeHeaviestFrame)->Unit(benchmark::kMillisecond);

// One whole frame as the main loop draws it (band, signals, composition), finished by the GL.
void drawFrame(int32 t, bool reference) {
    pres.t = t;
    pgl::glViewport(0, 0, pres.W, pres.H);
    pgl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int32 vh = pres_VH();
    pgl::glViewport(0, (pres.H - vh) / 2, pres.W, vh);
    pres_UpdateSignals(t);
    if (reference) pres_ComposeFrameWith(&pres_ImmediateSink);
    else pres_ComposeFrame();
    pgl::glFinish();
}

// state.range(0): 0 the heaviest frame, 1 a typical one (t = 60 s); state.range(1): 1 the reference drawing.
void BM_Frame(benchmark::State &state) {
    if (!loadAssetsDisplay()) {
        state.SkipWithError("needs a display (xvfb-run) and veltrom.dat, in a run without BM_ComposeHeaviestFrame");
        return;
    }
    int32 t = state.range(0) == 0 ? heaviestTime(nullptr) : 60000;
    bool reference = state.range(1) == 1;
    drawFrame(t, reference);  // textures and code paths warm
    for (auto _ : state) drawFrame(t, reference);
    state.counters["t_ms"] = t;
    state.counters["width"] = pres.W;
    state.SetLabel(std::string(state.range(0) == 0 ? "heaviest" : "typical") +
                   (reference ? " reference" : " batched"));
}
// The batched drawing of a moment runs before the reference one: after thousands of immediate-mode frames the
// driver's allocations page-fault afresh in every frame of the batched drawing's many scissored draws (about
// 100 ms more of the main thread a frame on Mesa's software renderer), which the program, never drawing the
// reference, does not meet.
BENCHMARK(BM_Frame)
    ->ArgNames({"moment", "reference"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

double captureSeconds(int frames, bool shaders) {
    std::string dir = "/tmp/veltrom-bench-capture";
    std::string command = "rm -rf " + dir + " && " + (shaders ? "VELTROM_GL=gles " : "VELTROM_GL= ") + binaryDir() +
                          "/veltrom -seed 1 -capture " + dir +
                          " -fps 10 -from 60000 -to " + std::to_string(60000 + frames * 100) + " >/dev/null 2>&1";
    auto start = std::chrono::steady_clock::now();
    int code = system(command.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return code == 0 ? seconds : -1.0;
}

void BM_CaptureFrame1280x720(benchmark::State &state) {
    if (getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    bool shaders = state.range(0) == 1;
    for (auto _ : state) {
        double few = captureSeconds(1, shaders), many = captureSeconds(41, shaders);
        if (few < 0 || many < 0) {
            state.SkipWithError("capture run failed");
            return;
        }
        state.SetIterationTime((many - few) / 40.0);
    }
}
BENCHMARK(BM_CaptureFrame1280x720)
    ->ArgName("shaders")
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
