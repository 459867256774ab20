// Module loader: the plug-in module with dllInit and the framework lookup, the two-attempt load order, the
// registry ("preloaded module"), load failures (200, 201), closing and the argument checks, the symbol table.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

#include "base/file.h"
#include "base/sys.h"
#include "testutil.h"

namespace {

std::string logPath() { return std::string(DLTEST_DIR) + "/dl-test-" + std::to_string(getpid()) + ".log"; }

// One framework for the whole suite (the module registry lives as long as the process), logging with the
// loader's switch on.
class FrameworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (chdir(DLTEST_DIR) != 0) FAIL() << "cannot enter " << DLTEST_DIR;
        path_ = logPath();
        args_.reset(new testutil::Args({"test_dl", "-v", "-debug-dl", "-debug-dlsymbols", "-debug-log", path_}));
        SYS_BaseInit(nullptr, args_->count(), args_->argv(), nullptr);
    }
    void TearDown() override {
        SYS_BaseDone();
        unlink(path_.c_str());
    }

private:
    std::string path_;
    std::unique_ptr<testutil::Args> args_;
};

const auto *environment = ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

// The log text written while a statement runs.
class LogWatch {
public:
    LogWatch() : start_(testutil::readFile(logPath()).size()) {}
    std::string text() const { return testutil::readFile(logPath()).substr(start_); }

private:
    size_t start_;
};

template <typename T>
T pluginValue(void *handle, const char *name) {
    void *address = SYS_DlGetProc(handle, name);
    EXPECT_NE(address, nullptr) << name;
    return address ? *static_cast<T *>(address) : T{};
}

bool registered(const char *name) {
    for (SYS_DlModule_p module = SYS_DlGetList(); module != nullptr; module = module->next) {
        if (std::string(module->name) == name) return true;
    }
    return false;
}

}  // namespace

TEST(ModuleLoader, PluginReceivesTheFrameworkLookup) {
    LogWatch log;
    void *handle = SYS_DlOpen("dltest");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(errGetLastError(), 0);
    EXPECT_EQ(pluginValue<int>(handle, "initCalls"), 1);
    EXPECT_EQ(pluginValue<void *>(handle, "foundFileOpen"), reinterpret_cast<void *>(&SYS_FileOpen));
    EXPECT_EQ(pluginValue<void *>(handle, "foundGetLastError"), reinterpret_cast<void *>(&errGetLastError));
    EXPECT_EQ(pluginValue<void *>(handle, "foundUnknown"), nullptr);
    EXPECT_EQ(pluginValue<int32>(handle, "codeReadBack"), 4711);  // read-and-clear through the lookup
    std::string text = log.text();
    EXPECT_NE(text.find("[dl][dl.cpp:"), std::string::npos);
    EXPECT_NE(text.find("Load lib: Modules/dltest-linux.so\n"), std::string::npos);
    EXPECT_EQ(text.find("failed,  try"), std::string::npos);
    EXPECT_NE(text.find("address: 0x"), std::string::npos);

    // A second open of the same name is answered from the registry: nothing loads, dllInit is not called.
    LogWatch again;
    EXPECT_EQ(SYS_DlOpen("dltest"), handle);
    EXPECT_EQ(pluginValue<int>(handle, "initCalls"), 1);
    EXPECT_NE(again.text().find("preloaded module: dltest\n"), std::string::npos);
    EXPECT_EQ(again.text().find("Load lib"), std::string::npos);

    // The plug-in file name itself is used as given.
    EXPECT_EQ(SYS_DlOpen("Modules/dltest-linux.so"), handle);
    EXPECT_TRUE(registered("Modules/dltest-linux.so"));
    EXPECT_EQ(SYS_DlClose(handle), 0);
    EXPECT_FALSE(registered("Modules/dltest-linux.so"));
    EXPECT_TRUE(registered("dltest"));
}

TEST(ModuleLoader, SystemLibraryLoadsOnTheSecondAttempt) {
    LogWatch log;
    void *handle = SYS_DlOpen(SYS_DL_LIB_GL);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(SYS_DlGetProc(handle, "glGetString"), nullptr);
    std::string text = log.text();
    size_t first = text.find("Load lib: Modules/libGL.so.1-linux.so\n");
    size_t retry = text.find("failed,  try libGL.so.1.\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(retry, std::string::npos);
    EXPECT_LT(first, retry);
    EXPECT_NE(text.find("symbol not found: dllInit"), std::string::npos);  // "-debug-dlsymbols"

    LogWatch missing;
    EXPECT_EQ(SYS_DlGetProc(handle, "glNoSuchEntryPoint"), nullptr);
    EXPECT_EQ(errGetLastError(), 0);  // a missing symbol is no error
    EXPECT_NE(missing.text().find("symbol not found: glNoSuchEntryPoint"), std::string::npos);
}

TEST(ModuleLoader, LoadFailuresSetTheirCodes) {
    LogWatch log;
    EXPECT_EQ(SYS_DlOpen("veltrom-no-such-module"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_DL_NOT_FOUND);
    EXPECT_NE(log.text().find("error: lib (veltrom-no-such-module) not found.\n"), std::string::npos);

    // With the loader's switch off its own lines go, but the failure text is still written.
    SYS_dbgDl = 0;
    LogWatch quiet;
    EXPECT_EQ(SYS_DlOpen("veltrom-other-missing-module"), nullptr);
    SYS_dbgDl = 1;
    EXPECT_EQ(errGetLastError(), ERR_DL_NOT_FOUND);
    EXPECT_EQ(quiet.text(), "lib (veltrom-other-missing-module) not found.\n");

    // A file that exists but is no library.
    testutil::writeFile(std::string(DLTEST_DIR) + "/not-a-library.so", "plain text, not ELF\n");
    LogWatch broken;
    EXPECT_EQ(SYS_DlOpen("./not-a-library.so"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_DL_LOAD);
    EXPECT_NE(broken.text().find("error: unknown error ("), std::string::npos);
    EXPECT_FALSE(registered("./not-a-library.so"));
}

TEST(ModuleLoader, ArgumentAndHandleChecks) {
    static int unknown = 0;  // an address no module was ever loaded at
    static void *self = dlopen(nullptr, RTLD_NOW);
    struct Case {
        const char *what;
        bool (*failed)();  // runs the call, true when it returned its failure value
        int32 code;
    } cases[] = {
        {"close null", [] { return SYS_DlClose(nullptr) == -1; }, ERR_DL_NO_HANDLE},
        {"close unknown handle", [] { return SYS_DlClose(&unknown) == -1; }, ERR_DL_RELEASE},
        {"add null handle", [] { return SYS_DlAddLib(nullptr, "x") == -1; }, ERR_INVALID_ARG},
        {"add null name", [] { return SYS_DlAddLib(&unknown, nullptr) == -1; }, ERR_INVALID_ARG},
        {"symbol of null handle", [] { return SYS_DlGetProc(nullptr, "glBegin") == nullptr; }, ERR_DL_NO_HANDLE},
        {"null symbol name", [] { return SYS_DlGetProc(self, nullptr) == nullptr; }, ERR_INVALID_ARG},
        {"open null name", [] { return SYS_DlOpen(nullptr) == nullptr; }, ERR_INVALID_ARG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.failed());
        EXPECT_EQ(errGetLastError(), c.code);
    }
}

TEST(ModuleLoader, RegisteredModuleIsPreloaded) {
    void *self = dlopen(nullptr, RTLD_NOW);
    ASSERT_EQ(SYS_DlAddLib(self, "Base"), 0);
    EXPECT_EQ(SYS_DlGetList()->handle, self);  // newest first
    EXPECT_STREQ(SYS_DlGetList()->name, "Base");
    EXPECT_EQ(SYS_DlOpen("Base"), self);
}

TEST(SymbolTable, HoldsTheFrameworkFunctionsByName) {
    std::set<std::string> names;
    int count = 0;
    for (const SYS_DlSymbol_t *entry = SYS_DlSymbols; entry->name != nullptr; entry++, count++) {
        names.insert(entry->name);
        EXPECT_NE(entry->function, nullptr) << entry->name;
    }
    EXPECT_EQ(count, 98);
    EXPECT_EQ(names.size(), 98u);  // no name twice
    EXPECT_STREQ(SYS_DlSymbols[0].name, "SYS_DbgSetFlag");
    EXPECT_STREQ(SYS_DlSymbols[97].name, "SYS_XMLParse");
    EXPECT_EQ(SYS_DlFindSymbol("SYS_DlOpen"), reinterpret_cast<void *>(&SYS_DlOpen));
    EXPECT_EQ(SYS_DlFindSymbol("sys_dlopen"), nullptr);  // exact comparison
    EXPECT_EQ(SYS_DlFindSymbol(nullptr), nullptr);
}
