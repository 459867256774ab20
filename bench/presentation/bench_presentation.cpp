/*
 * bench_presentation.cpp: (1) the CPU cost of pres_ComposeFrame for the heaviest frame of the piece, with every
 * GL entry point replaced by a no-op, the real assets loaded from build/veltrom.dat (target <= 2 ms);
 * (2) the wall time per captured 1280 x 720 frame on the virtual display's software renderer, measured as the
 * difference between two capture runs of the program (so start-up and loading cancel out).
 * Run from the build directory (VELTROM_BINARY_DIR may name it); (2) needs DISPLAY.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/sys.h"
#include "glnoop.h"
#include "presentation/pres.h"
#include "runtime/app_tm.h"

namespace {

std::string binaryDir() {
    const char *dir = getenv("VELTROM_BINARY_DIR");
    return dir ? dir : ".";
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

bool loadAssets() {
    static bool loaded = false;
    if (loaded) return true;
    static char arg0[] = "bench_presentation";
    static char *argv[] = {arg0, nullptr};
    SYS_BaseInit(nullptr, 1, argv, nullptr);
    if (SYS_FilePackOpen((binaryDir() + "/veltrom.dat").c_str()) != 0) return false;
    glnoop::install();
    pres.W = 1280;
    pres.H = 720;
    pres.noSleep = true;
    appTexInit();
    pres_Randomize(42);
    pres_LoadAssets();
    loaded = true;
    return true;
}

void BM_ComposeHeaviestFrame(benchmark::State &state) {
    if (!loadAssets()) {
        state.SkipWithError("veltrom.dat not found (run from the build directory)");
        return;
    }
    int32 heaviest = 0;
    long most = -1;
    for (int32 t = 0; t <= PRES_END_MS; t += 10) {
        long weight = frameWeight(t);
        if (weight > most) most = weight, heaviest = t;
    }
    pres.t = heaviest;
    pres_UpdateSignals(heaviest);
    for (auto _ : state) pres_ComposeFrame();
    state.counters["t_ms"] = heaviest;
    state.counters["vertices"] = (double)most;
}
BENCHMARK(BM_ComposeHeaviestFrame)->Unit(benchmark::kMillisecond);

double captureSeconds(int frames) {
    std::string dir = "/tmp/veltrom-bench-capture";
    std::string command = "rm -rf " + dir + " && " + binaryDir() + "/veltrom -seed 1 -capture " + dir +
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
    for (auto _ : state) {
        double few = captureSeconds(1), many = captureSeconds(41);
        if (few < 0 || many < 0) {
            state.SkipWithError("capture run failed");
            return;
        }
        state.SetIterationTime((many - few) / 40.0);
    }
}
BENCHMARK(BM_CaptureFrame1280x720)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
