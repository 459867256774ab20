// Opening a compressed 16 MB pack member (one read of its block, one inflate pass into a buffer of its final
// size) against a bare zlib uncompress of the same block into a fresh buffer. Target: within 1.15x.
// On a shared machine compare CPU times and interleave the runs:
//   bench_pack --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/sys.h"

namespace {

const char *const memberName = "bench-16mb.bin";
const uint32 memberSize = 16u << 20;

struct Fixture {
    std::string archivePath;
    uint8 *block = nullptr;  // the member's compressed block as stored
    uint32 blockLength = 0;

    Fixture() {
        // Text-like data: compresses about as well as the presentation's effect files and envelopes.
        std::string data(memberSize, '\0');
        static const char *const words[] = {"alpha ", "beta ", "gamma ", "level ", "0.25 ", "note\n", "12 ", "fx "};
        uint32 seed = 7;
        for (size_t at = 0; at < data.size();) {
            seed = seed * 1103515245u + 12345u;
            const char *word = words[(seed >> 16) & 7];
            for (size_t i = 0; word[i] != '\0' && at < data.size(); i++) data[at++] = word[i];
            if ((seed >> 8) % 5 == 0 && at < data.size()) data[at++] = (char)('a' + (seed >> 20) % 26);
        }
        void *packed = nullptr;
        SYS_ZCompress(data.data(), memberSize, &packed, &blockLength);
        block = (uint8 *)packed;

        // A one-member archive: header, the block, the catalog block.
        std::string catalog(11, '\0');
        uint32 fields[2] = {blockLength, 12};
        memcpy(&catalog[0], fields, 8);
        catalog[8] = 1;
        catalog[9] = (char)strlen(memberName);
        catalog += memberName;
        void *catalogBlock = nullptr;
        uint32 catalogLength = 0;
        SYS_ZCompress(catalog.data(), (uint32)catalog.size(), &catalogBlock, &catalogLength);
        const char *dir = getenv("TMPDIR");
        archivePath = std::string(dir ? dir : "/tmp") + "/bench-pack-" + std::to_string(getpid()) + ".dat";
        FILE *out = fopen(archivePath.c_str(), "wb");
        uint32 header[2] = {1, 12 + blockLength};
        fwrite("QLPK", 1, 4, out);
        fwrite(header, 4, 2, out);
        fwrite(block, 1, blockLength, out);
        fwrite(catalogBlock, 1, catalogLength, out);
        fclose(out);
        SYS_MemFree(&catalogBlock);
        if (SYS_FilePackOpen(archivePath.c_str()) != 0) abort();
    }
    ~Fixture() { remove(archivePath.c_str()); }
};

Fixture &fixture() {
    static Fixture instance;
    return instance;
}

void BM_PackOpenCompressed16MB(benchmark::State &state) {
    fixture();
    for (auto _ : state) {
        SYS_File_p file = SYS_FileOpen(memberName, SYS_FILE_READ);
        if (file == nullptr) {
            state.SkipWithError("open failed");
            break;
        }
        benchmark::DoNotOptimize(((SYS_PackEntry_p)file->entry)->data);
        SYS_FileClose(file);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * memberSize);
}

void BM_ZlibUncompress16MB(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        uLongf length = memberSize;
        Bytef *out = (Bytef *)malloc(memberSize);
        int result = uncompress(out, &length, f.block + 12, f.blockLength - 12);
        benchmark::DoNotOptimize(out);
        free(out);
        if (result != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * memberSize);
}

}  // namespace

BENCHMARK(BM_ZlibUncompress16MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PackOpenCompressed16MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
