/*
 * testutil.h: helpers shared by the test suites: a scratch directory per test, a framework start with a
 * given command line, and small file readers.
 */
#ifndef VELTROM_TESTS_TESTUTIL_H
#define VELTROM_TESTS_TESTUTIL_H

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace testutil

#endif
