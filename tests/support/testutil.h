/*
 * testutil.h: helpers shared by the test suites: a scratch directory per test, a framework start with a
 * given command line, small file readers, the build and source trees, and the output of shell commands.
 */
#ifndef VELTROM_TESTS_TESTUTIL_H
#define VELTROM_TESTS_TESTUTIL_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace testutil {

// A fresh directory under the build tree (or /tmp), made current for the test's lifetime.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &name) {
        const char *base = getenv("VELTROM_BINARY_DIR");
        std::string root = std::string(base ? base : "/tmp") + "/scratch";
        path_ = root + "/" + name + "-" + std::to_string(getpid());
        std::string command = "rm -rf '" + path_ + "' && mkdir -p '" + path_ + "'";
        if (system(command.c_str()) != 0) abort();
        char here[4096];
        previous_ = getcwd(here, sizeof(here)) ? here : "/";
        if (chdir(path_.c_str()) != 0) abort();
    }
    ~ScratchDir() {
        if (chdir(previous_.c_str()) != 0) return;
        std::string command = "rm -rf '" + path_ + "'";
        if (system(command.c_str()) != 0) return;
    }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string previous_;
};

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

inline bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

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
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return ".";
    std::string path(self, (size_t)length);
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
    if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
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
