// A tracked allocate+release pair against malloc+free for small blocks, on one thread and on two.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/sys.h"

static void BM_MallocFree(benchmark::State &state) {
    size_t size = (size_t)state.range(0);
    for (auto _ : state) {
        void *block = malloc(size);
        benchmark::DoNotOptimize(block);
        free(block);
    }
}

// calloc is the fairer baseline: tracked blocks arrive zero-filled.
static void BM_CallocFree(benchmark::State &state) {
    size_t size = (size_t)state.range(0);
    for (auto _ : state) {
        void *block = calloc(1, size);
        benchmark::DoNotOptimize(block);
        free(block);
    }
}

static void BM_TrackedGetFree(benchmark::State &state) {
    size_t size = (size_t)state.range(0);
    for (auto _ : state) {
        void *block = SYS_MemGet(size, "bench: block");
        benchmark::DoNotOptimize(block);
        SYS_MemFree(&block);
    }
}

// With other blocks alive, as in a running program (the live set and list are not empty).
static void BM_TrackedGetFreeWithLiveBlocks(benchmark::State &state) {
    size_t size = (size_t)state.range(0);
    static void *resident[4096];
    if (state.thread_index() == 0) {
        for (void *&block : resident) block = SYS_MemGet(64, "bench: resident");
    }
    for (auto _ : state) {
        void *block = SYS_MemGet(size, "bench: block");
        benchmark::DoNotOptimize(block);
        SYS_MemFree(&block);
    }
    if (state.thread_index() == 0) {
        for (void *&block : resident) SYS_MemFree(&block);
    }
}

BENCHMARK(BM_MallocFree)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(2);
BENCHMARK(BM_CallocFree)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(2);
BENCHMARK(BM_TrackedGetFree)->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(2);
BENCHMARK(BM_TrackedGetFreeWithLiveBlocks)->Arg(64)->Threads(1);

BENCHMARK_MAIN();
