// The sound system's costs on a three-minute stereo stream made by sox and oggenc:
//  - PlayerDecode: the player's fill routine (decode into the staging area and hand the buffer to OpenAL),
//    CPU time per second of music;
//  - OggdecDecode: oggdec decoding the same file to raw PCM, CPU time per second of music (the yardstick;
//    the target is within 1.2x of it);
//  - PlayerCpuShare: the CPU share of the player thread while the stream plays in real time on OpenAL
//    Soft's null back-end (QSS_BENCH_SECONDS limits how long; default the whole stream).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "base/sys.h"
#include "qss/QSS.h"

namespace {

const double MUSIC_SECONDS = 180.0;

std::string fixture() {
    static std::string path;
    if (!path.empty()) return path;
    const char *dir = getenv("VELTROM_BINARY_DIR");
    std::string base = std::string(dir ? dir : QSS_BENCH_BINARY_DIR) + "/qss-bench-v1";
    path = base + "/music180.ogg";
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return path;
    std::string make = "mkdir -p '" + base + "' && sox -n -r 44100 -c 2 -b 16 '" + base +
                       "/music180.wav' synth 180 sine 110-880 pinknoise tremolo 3 60 vol 0.4 && oggenc -Q -q 4 -o '" +
                       path + "' '" + base + "/music180.wav' && rm -f '" + base + "/music180.wav'";
    if (system(make.c_str()) != 0) {
        fprintf(stderr, "the benchmark stream could not be made (sox, oggenc)\n");
        exit(1);
    }
    return path;
}

double threadCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

double childrenCpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// CPU time a thread of this process has run, from the scheduler's statistics.
double taskCpuSeconds(uint32 tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    unsigned long long ns = 0;
    in >> ns;
    return ns * 1e-9;
}

// Sets up the framework and the device once (null back-end, so nothing is heard).
void startOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    setenv("ALSOFT_DRIVERS", "null", 1);
    static char name[] = "bench_qss";
    static char *argv[] = {name, nullptr};
    SYS_BaseInit(nullptr, 1, argv, nullptr);
    if (QSS_Init(QSS_MODE_DEFAULT) != 0) {
        fprintf(stderr, "no sound device\n");
        exit(1);
    }
}

void PlayerDecode(benchmark::State &state) {
    startOnce();
    QSS_Music_p music = QSS_NewMusic(QSS_TYPE_VORBIS, fixture().c_str(), 0);
    if (music == nullptr) {
        state.SkipWithError("stream did not open");
        return;
    }
    double musicSeconds = (double)music->stream->size / (4.0 * music->stream->rate);
    double total = 0.0;
    for (auto _ : state) {
        QSS_SeekMusic(music, 0);
        double start = threadCpuSeconds();
        while (_QSS_MusicFill(music, music->buffers[0]) > 0) {
        }
        double cpu = threadCpuSeconds() - start;
        total += cpu;
        state.SetIterationTime(cpu);
    }
    state.counters["music_s"] = musicSeconds;
    state.counters["cpu_ms_per_music_s"] = total * 1000.0 / ((double)state.iterations() * musicSeconds);
    QSS_FreeMusic(music);
}

void OggdecDecode(benchmark::State &state) {
    std::string command = "oggdec -Q -R -b 16 -e 0 -s 1 -o /dev/null '" + fixture() + "'";
    double total = 0.0;
    for (auto _ : state) {
        double start = childrenCpuSeconds();
        if (system(command.c_str()) != 0) {
            state.SkipWithError("oggdec failed");
            return;
        }
        double cpu = childrenCpuSeconds() - start;
        total += cpu;
        state.SetIterationTime(cpu);
    }
    state.counters["music_s"] = MUSIC_SECONDS;
    state.counters["cpu_ms_per_music_s"] = total * 1000.0 / ((double)state.iterations() * MUSIC_SECONDS);
}

void PlayerCpuShare(benchmark::State &state) {
    startOnce();
    const char *limit = getenv("QSS_BENCH_SECONDS");
    double seconds = limit ? atof(limit) : MUSIC_SECONDS;
    QSS_Music_p music = QSS_NewMusic(QSS_TYPE_VORBIS, fixture().c_str(), 0);
    if (music == nullptr) {
        state.SkipWithError("stream did not open");
        return;
    }
    for (auto _ : state) {
        QSS_SeekMusic(music, 0);
        QSS_PlayMusic(music);
        uint32 begin = SYS_Clock();
        while (music->thread->id.load() == 0) SYS_Sleep(1);
        uint32 tid = music->thread->id.load();
        // Sampled while the thread lives: its statistics go away when it ends at the end of the stream.
        double cpu = 0.0;
        while (QSS_GetMusicState(music) == QSS_STATE_PLAYING && (SYS_Clock() - begin) < seconds * 1000.0) {
            SYS_Sleep(100);
            double sample = taskCpuSeconds(tid);
            if (sample > cpu) cpu = sample;
        }
        double wall = (SYS_Clock() - begin) / 1000.0;
        QSS_StopMusic(music);
        state.SetIterationTime(wall);
        state.counters["played_s"] = wall;
        state.counters["player_cpu_s"] = cpu;
        state.counters["player_cpu_share_pct"] = 100.0 * cpu / wall;
    }
    QSS_FreeMusic(music);
}

}  // namespace

BENCHMARK(PlayerDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OggdecDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PlayerCpuShare)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QSS_Done();
    SYS_BaseDone();
    return 0;
}
