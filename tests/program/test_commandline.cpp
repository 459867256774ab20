/*
 * test_commandline.cpp: the command lines as a user first meets them. Every tool and the program answer -h
 * and --help with their full usage on standard output (exit code 0) and a wrong command line with the usage
 * on standard error (exit code 2); veltrom's --help lists every option the sources read, and none of them
 * is warned about as unknown, while a number option given a word is; the program and its installed tools tell
 * their version; the package installer names what it installs and waits for a busy package manager (apt-get,
 * dpkg-query and sudo stand in for the system's own, which a test cannot lock).
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

using testutil::binaryDir;
using testutil::has;
using testutil::sourceDir;

struct Outcome {
    int code;
    std::string out, err;
};

// Runs a shell command line with standard output and error captured.
Outcome run(const std::string &command) {
    int status = system((command + " >cl.out 2>cl.err").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testutil::readFile("cl.out"), testutil::readFile("cl.err")};
}

// The line of a usage text that starts with the option (after blanks).
std::string lineOf(const std::string &usage, const std::string &option) {
    for (const std::string &line : testutil::lines(usage))
        if (line.find_first_not_of(' ') != std::string::npos && line.compare(line.find_first_not_of(' '), option.size(), option) == 0)
            return line;
    return "";
}

}  // namespace

TEST(CommandLine, EveryToolExplainsItselfAndRefusesWrongCallsWithTwo) {
    testutil::ScratchDir dir("commandline");
    struct Tool {
        const char *name;
        const char *wrong;  // arguments of a wrong command line besides none at all
    } tools[] = {
        {"veltrom", nullptr},  // the program starts without arguments: only --help and -h
        {"qlpack", "frobnicate archive"},
        {"qssplay", "-seek"},
        {"txinfo", "-q 7 picture.png"},
        {"qtxwrite", "-fast in.dds out.qtx"},
        {"frrender", "-halign 9 font.ttf 10 10 text out.pam"},
        {"veltrom-synth", "score outdir --frobnicate"},
        {"veltrom-particles", "one two"},
        {"veltrom-fxgen", "-ife"},
        {"veltrom-dlgbg", "one"},
        {"wdgshow", "one.xml two.xml"},
    };
    for (const Tool &tool : tools) {
        SCOPED_TRACE(tool.name);
        std::string binary = "'" + binaryDir() + "/" + tool.name + "'";
        ASSERT_TRUE(testutil::fileExists(binaryDir() + "/" + tool.name));
        for (const char *help : {"--help", "-h"}) {
            Outcome asked = run(binary + " " + help);
            EXPECT_EQ(asked.code, 0);
            EXPECT_EQ(asked.out.rfind("usage: ", 0), 0u) << asked.out;
            EXPECT_GT(testutil::lines(asked.out).size(), 2u) << "only a synopsis: " << asked.out;
            EXPECT_EQ(asked.err, "");
        }
        if (tool.wrong == nullptr) continue;
        for (const std::string &arguments : {std::string(), std::string(tool.wrong)}) {
            SCOPED_TRACE(arguments);
            Outcome wrong = run(binary + " " + arguments);
            EXPECT_EQ(wrong.code, 2);
            EXPECT_TRUE(has(wrong.err, "usage: ")) << wrong.err;
            EXPECT_EQ(wrong.out, "");
        }
    }
    // What the values mean, where a user cannot guess them.
    Outcome frrender = run("'" + binaryDir() + "/frrender' --help");
    std::string halign = lineOf(frrender.out, "-halign"), valign = lineOf(frrender.out, "-valign");
    for (const char *word : {"0 left", "1 right", "2 centre"}) EXPECT_TRUE(has(halign, word)) << halign;
    for (const char *word : {"2 middle", "3 top", "4 bottom"}) EXPECT_TRUE(has(valign, word)) << valign;
    Outcome qssplay = run("'" + binaryDir() + "/qssplay' --help");
    std::string volume = lineOf(qssplay.out, "-volume");
    EXPECT_TRUE(has(volume, "0 (silent)") && has(volume, "1 (as recorded")) << volume;
}

// The program and every tool it installs say which release they are: the number of project(VERSION) in
// CMakeLists.txt, with the git description in parentheses when built from a clone.
TEST(CommandLine, ProgramAndInstalledToolsTellTheirVersion) {
    testutil::ScratchDir dir("version");
    std::smatch found;
    std::string cmake = testutil::readFile(sourceDir() + "/CMakeLists.txt");
    ASSERT_TRUE(std::regex_search(cmake, found, std::regex(R"(project\(veltrom VERSION ([0-9.]+))")));
    std::string version = found[1].str();
    for (const char *name : {"veltrom", "qlpack", "txinfo", "wdgshow", "frrender", "qssplay", "qtxwrite"}) {
        SCOPED_TRACE(name);
        Outcome asked = run("'" + binaryDir() + "/" + name + "' --version");
        EXPECT_EQ(asked.code, 0);
        EXPECT_EQ(asked.err, "");
        std::string prefix = std::string(name) + (std::string(name) == "veltrom" ? " " : " (veltrom) ");
        std::regex answer(std::regex_replace(prefix, std::regex(R"([()])"), R"(\$&)") +
                          std::regex_replace(version, std::regex(R"(\.)"), R"(\.)") + R"(( \([^()\n]+\))?\n)");
        EXPECT_TRUE(std::regex_match(asked.out, answer)) << asked.out;
    }
}

// Every option some module reads is listed by --help and known to the unknown-option warning.
TEST(CommandLine, HelpListsEveryOptionTheSourcesRead) {
    testutil::ScratchDir dir("options");
    std::set<std::string> options;
    // A lookup by name, or a row of a module's option table.
    std::regex reads(R"re((SYS_CfgGet|SYS_CfgString)\s*\(\s*"([^"]+)")re"
                     R"re(|\{"([^"]+)",\s*SYS_CFG_)re");
    for (const char *module : {"base", "wm", "tl", "tm", "qss", "fr", "widget", "runtime", "presentation"}) {
        std::string folder = sourceDir() + "/" + module;
        DIR *listing = opendir(folder.c_str());
        if (listing == nullptr) continue;
        while (dirent *entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cpp") != 0) continue;
            std::string text = testutil::readFile(folder + "/" + name);
            for (std::sregex_iterator it(text.begin(), text.end(), reads), end; it != end; ++it)
                options.insert((*it)[2].matched ? (*it)[2].str() : (*it)[3].str());
        }
        closedir(listing);
    }
    ASSERT_GT(options.size(), 30u) << "the sources were not found under " << sourceDir();
    std::string program = "'" + binaryDir() + "/veltrom'";
    Outcome help = run(program + " --help");
    ASSERT_EQ(help.code, 0);
    for (const std::string &option : options) {
        SCOPED_TRACE(option);
        std::regex listed("(^|\\n) +-" + std::regex_replace(option, std::regex(R"([-/\\^$.|?*+()\[\]{}])"), R"(\$&)") +
                          "[ ,]");
        EXPECT_TRUE(std::regex_search(help.out, listed)) << "not in --help";
        Outcome quiet = run(program + " --help -" + option);
        EXPECT_EQ(quiet.err, "") << "warned about as unknown";
    }
    Outcome warned = run(program + " --help -frobnicate");
    EXPECT_EQ(warned.code, 0);
    EXPECT_TRUE(has(warned.err, "unknown options: -frobnicate")) << warned.err;
}

// A number option given something else is named in the warning about unknown values, not silently ignored.
TEST(CommandLine, NumberOptionsGivenOtherWordsAreNamed) {
    testutil::ScratchDir dir("numbers");
    std::string program = "'" + binaryDir() + "/veltrom' --help ";
    struct Case {
        const char *arguments;
        const char *warning;  // "" for none
    } cases[] = {
        {"-debug-frames abc", "veltrom: ignoring unknown values: -debug-frames abc (not numbers; --help lists the options)"},
        {"-seed 12x -to soon", "veltrom: ignoring unknown values: -seed 12x, -to soon (not numbers; --help lists the options)"},
        {"-debug-memfail many", "veltrom: ignoring unknown values: -debug-memfail many (not numbers; --help lists the options)"},
        {"-debug-frames 12 -seed -3 -from 0", ""},
        {"-debug-log abc -loop 1 2", ""},  // a name, and a pair the option checks itself
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome outcome = run(program + c.arguments);
        EXPECT_EQ(outcome.code, 0);
        EXPECT_EQ(outcome.err, c.warning[0] ? std::string(c.warning) + "\n" : "");
    }
}

// Every program the README's commands start lies in the tree its set-up command builds: `./run.sh` builds
// into build-run/, and builds each of them there (after ./test.sh they are in build/ too).
TEST(CommandLine, ReadmeCommandsNameProgramsTheSetUpBuilds) {
    std::string readme = testutil::readFile(sourceDir() + "/README.md");
    std::string script = testutil::readFile(sourceDir() + "/run.sh");
    ASSERT_TRUE(has(readme, "./run.sh")) << "the README's set-up command";
    ASSERT_TRUE(has(script, "tree=build-run\n"));
    std::set<std::string> named;
    std::regex program("(^|[`( ])(\\./)?build(-run)?/([a-z][a-z-]*)( |`|$)");
    for (const std::string &line : testutil::lines(readme)) {
        for (std::sregex_iterator m(line.begin(), line.end(), program), end; m != end; ++m) {
            std::string name = (*m)[4];
            EXPECT_TRUE((*m)[3].matched) << "names build/" << name << " where ./run.sh builds into build-run/: " << line;
            if (name != "veltrom" && name != "data") named.insert(name);
        }
    }
    EXPECT_FALSE(named.empty());
    for (const std::string &name : named) {
        std::regex target("\\b" + name + "\\b");
        EXPECT_TRUE(std::regex_search(script, target)) << "./run.sh does not build " << name;
    }
}

TEST(Installer, NamesWhatItInstallsAndWaitsForABusyPackageManager) {
    testutil::ScratchDir dir("installer");
    ASSERT_EQ(system("mkdir -p bin"), 0);
    // dpkg-query reports sox missing; apt-get finds the lock held twice, then works; sleep returns at once.
    testutil::writeFile("bin/dpkg-query", "#!/bin/sh\n[ \"$3\" = sox ] && exit 1\nprintf 'install ok installed'\n");
    testutil::writeFile("bin/apt-get",
                        "#!/bin/sh\necho \"$*\" >> \"$CALLS\"\n"
                        "n=$(wc -l < \"$CALLS\")\n"
                        "if [ \"$n\" -le 2 ]; then echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by "
                        "process 4242 (apt-get)' >&2; exit 100; fi\n");
    testutil::writeFile("bin/sudo", "#!/bin/sh\nexec \"$@\"\n");
    testutil::writeFile("bin/sleep", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(system("chmod +x bin/*"), 0);
    std::string path = "PATH='" + dir.path() + "/bin':\"$PATH\" CALLS='" + dir.path() + "/calls'";
    Outcome outcome = run(path + " '" + sourceDir() + "/tools/install-deps.sh'");
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_TRUE(has(outcome.out, "installing 1 missing Debian package(s): sox")) << outcome.out;
    EXPECT_TRUE(has(outcome.out, "busy")) << outcome.out;
    std::vector<std::string> calls = testutil::lines(testutil::readFile("calls"));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(has(calls[2], "update"));
    EXPECT_TRUE(has(calls[3], "install") && has(calls[3], "sox"));
    EXPECT_TRUE(has(calls[3], "DPkg::Lock::Timeout"));  // apt-get itself also waits a while

    // Any other failure ends it at once.
    testutil::writeFile("bin/apt-get", "#!/bin/sh\necho \"$*\" >> \"$CALLS\"\necho 'E: Unable to locate package sox' >&2\nexit 100\n");
    ASSERT_EQ(system("chmod +x bin/apt-get && rm -f calls"), 0);
    outcome = run(path + " '" + sourceDir() + "/tools/install-deps.sh'");
    EXPECT_NE(outcome.code, 0);
    EXPECT_EQ(testutil::lines(testutil::readFile("calls")).size(), 1u);
}
