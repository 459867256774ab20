/*
 * replay.cpp: runs a harness over files instead of the fuzzer: every file named on the command line, and every
 * file inside a named directory, is handed to LLVMFuzzerTestOneInput once. A fault ends the process (the
 * harness aborts or a sanitizer reports), so the exit code says whether the whole corpus passed.
 * Depends on: the harness linked beside it.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

static bool readWhole(const std::string &path, std::vector<uint8_t> &out) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    out.clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) out.insert(out.end(), buffer, buffer + got);
    fclose(file);
    return true;
}

static void collect(std::string path, std::vector<std::string> &files) {
    if (!path.empty() && path[0] != '/') {
        char *cwd = getcwd(nullptr, 0);
        if (cwd != nullptr) path = std::string(cwd) + "/" + path;
        free(cwd);
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        files.push_back(path);
        return;
    }
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) collect(path + "/" + name, files);
}

int main(int argc, char **argv) {
    // The files are listed first: a harness's start may change the current directory.
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) collect(argv[i], files);
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<uint8_t> data;
    for (const std::string &file : files) {
        if (!readWhole(file, data)) {
            fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        fprintf(stderr, "replay %s (%zu bytes)\n", file.c_str(), data.size());
        // A copy of exactly the file's size, so a read past its end is caught as it would be under the fuzzer.
        std::vector<uint8_t> exact(data);
        LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    }
    fprintf(stderr, "%zu inputs replayed\n", files.size());
    return 0;
}
