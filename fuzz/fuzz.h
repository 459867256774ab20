/*
 * fuzz.h: what every harness shares: the framework started once, a scratch file for readers that take a file
 * name, and the checks that turn a quiet fault into a finding (a tracked block or an open file left behind,
 * an allocation larger than the input can justify, a record that promises more than its buffers hold).
 * Depends on: base (start-up, tracked memory, file layer), tl (bitmap record).
 */
#ifndef VELTROM_FUZZ_FUZZ_H
#define VELTROM_FUZZ_FUZZ_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/sys.h"

namespace fuzz {

// Starts the framework once, without a log, and makes the program's directory current (as the runtime
// does), so the scratch files are found by relative names and by the readers that look in that directory.
inline void start() {
    static bool started = false;
    if (started) return;
    started = true;
    unsetenv("DISPLAY");  // fatal ends write to standard error instead of opening a message box
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    SYS_BaseInit(nullptr, 1, argv, nullptr);
    char *directory = SYS_PathGet(system_dir, "");
    if (directory == nullptr || chdir(directory) != 0) abort();
    SYS_MemFree(&directory);
}

// A file of this process in the current directory holding the input; its name.
inline std::string scratch(const uint8_t *data, size_t size, const char *extension) {
    std::string path = "veltrom-fuzz-" + std::to_string(getpid()) + extension;
    static bool cleanup = false;
    static std::string made[8];
    static int madeCount = 0;
    bool known = false;
    for (int i = 0; i < madeCount; i++) known = known || made[i] == path;
    if (!known && madeCount < 8) made[madeCount++] = path;
    if (!cleanup) {
        cleanup = true;
        atexit([] {
            for (int i = 0; i < madeCount; i++) unlink(made[i].c_str());
        });
    }
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
    return path;
}

// The input as a text for the readers that take one: its bytes with an end mark after them (a zero byte in
// the input ends the text early, as it would for any caller).
inline std::string text(const uint8_t *data, size_t size) { return std::string((const char *)data, size); }

[[noreturn]] inline void finding(const char *what) {
    fprintf(stderr, "\n*** finding: %s\n", what);
    abort();
}

// Watches one input: nothing tracked or open may stay behind, and no single allocation may exceed
// `ratio` bytes per input byte plus `slack`.
class Watch {
public:
    Watch(size_t inputSize, uint64 ratio, uint64 slack)
        : blocks_(SYS_MemCount()), open_(SYS_FileGetOpenList()), limit_(inputSize * ratio + slack) {
        SYS_MemLargestRequest(1);
    }
    ~Watch() {
        if (SYS_MemCount() != blocks_) {
            SYS_MemInfo("fuzz-leaks.txt");  // the blocks alive now, for the report of the finding
            finding("tracked blocks left behind (listed in fuzz-leaks.txt)");
        }
        if (SYS_FileGetOpenList() != open_) finding("a file left open");
        if (SYS_MemLargestRequest(0) > limit_) finding("an allocation larger than the input justifies");
    }

private:
    int32 blocks_;
    SYS_List_p open_;
    uint64 limit_;
};

// Reads every byte a buffer is said to hold (the address sanitizer stops at the first one that is not there).
inline uint32 touch(const uint8 *data, uint64 size) {
    uint32 sum = 0;
    for (uint64 i = 0; i < size; i++) sum += data[i];
    return sum;
}

}  // namespace fuzz

#endif
