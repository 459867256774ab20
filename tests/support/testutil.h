/*
 * testutil.h: helpers shared by the test suites: a scratch directory per test, a framework start with a
 * given command line, bounded waiting for a condition, small file readers, the build and source trees, and the output of shell commands.
 */
#ifndef VELTROM_TESTS_TESTUTIL_H
#define VELTROM_TESTS_TESTUTIL_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#ifdef _WIN32
#include <direct.h>

// The two POSIX environment calls the suites use, over the C runtime's own (an empty value removes a name).
inline int setenv(const char *name, const char *value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}
inline int unsetenv(const char *name) { return _putenv_s(name, ""); }
inline int mkdir(const char *path, int /* mode: Windows has none */) { return _mkdir(path); }
#else
#include <sys/wait.h>
#endif

namespace testutil {

// A fresh directory under the build tree (or /tmp), made current for the test's lifetime.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &name) {
        const char *base = getenv("VELTROM_BINARY_DIR");
        std::string root = std::string(base ? base : "/tmp") + "/scratch";
        path_ = root + "/" + name + "-" + std::to_string(getpid());
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        if (!std::filesystem::create_directories(path_, ignored)) abort();
        previous_ = std::filesystem::current_path(ignored);
        std::filesystem::current_path(path_, ignored);
        if (ignored) abort();
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::filesystem::path previous_;
};

// Whether the condition came true within the time, asked every few milliseconds: tests wait for what they
// need (a state, a file, a window) this way instead of sleeping a fixed time that a busy machine overruns.
inline bool waitUntil(const std::function<bool()> &condition, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A command line that stays valid while the framework holds on to it.
class Args {
public:
    Args(std::initializer_list<std::string> items) : items_(items) {
        for (auto &item : items_) pointers_.push_back(&item[0]);
        pointers_.push_back(nullptr);
    }
    int count() const { return (int)items_.size(); }
    char **argv() { return pointers_.data(); }

private:
    std::vector<std::string> items_;
    std::vector<char *> pointers_;
};

inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool fileExists(const std::string &path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

inline void writeFile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) result.push_back(line);
    return result;
}

inline bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The build tree: VELTROM_BINARY_DIR, else three levels above the test program (build/tests/<suite>/<program>).
inline std::string binaryDir() {
    const char *dir = getenv("VELTROM_BINARY_DIR");
    if (dir != nullptr) return dir;
    std::error_code ignored;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
    if (path.empty()) return ".";
    for (int up = 0; up < 3 && path.rfind('/') != std::string::npos; up++) path.erase(path.rfind('/'));
    return path;
}

// The source tree: VELTROM_SOURCE_DIR, else the one the build tree was configured from (its CMakeCache.txt).
inline std::string sourceDir() {
    const char *dir = getenv("VELTROM_SOURCE_DIR");
    if (dir != nullptr) return dir;
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (const std::string &line : lines(readFile(binaryDir() + "/CMakeCache.txt")))
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    return "..";
}

// The exit code of a command from what system() or pclose() returned; -1 when it did not exit normally.
inline int exitStatus(int raw) {
#ifdef _WIN32
    return raw;  // the command's own exit code
#else
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

// Everything a shell command wrote to standard output, byte for byte; its exit code into *status when asked
// (-1 when it did not exit normally or could not be started).
inline std::string output(const std::string &command, int *status = nullptr) {
    std::string text;
    if (status != nullptr) *status = -1;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, got);
    int result = pclose(pipe);
    if (status != nullptr) *status = exitStatus(result);
    return text;
}

// The output of a shell command without its trailing line ends (a window id, a single answer).
inline std::string run(const std::string &command, int *status = nullptr) {
    std::string text = output(command, status);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace testutil

#endif
