// System description, processor record and code-set converters: the record against the kernel's own view
// of the processor (/proc/cpuinfo), detection once per process, the "disable-*" options and the flag line,
// SYS_GetString's kinds, and every converter entry against glibc's iconv.
#include <gtest/gtest.h>

#include <functional>
#include <iconv.h>
#include <regex>
#include <set>
#include <sys/utsname.h>

#include "base/sys.h"
#include "testutil.h"

using testutil::Args;
using testutil::ScratchDir;

namespace {

/* ---- the kernel's view of the processor ---- */

struct KernelCpu {
    std::string vendor;
    int family = -1;  // displayed family (base + extended)
    int model = -1;   // displayed model ((extended << 4) | base)
    // Like the two numbers above, it stays -1 when the kernel prints no such line, so a missing
    // value cannot pass for a real 0.
    int stepping = -1;
    std::set<std::string> flags;
    bool has(const std::string &flag) const { return flags.count(flag) != 0; }
};

// Reads "key : value" lines up to the first blank line, which ends the entry of the first
// processor.
KernelCpu readKernelCpu() {
    KernelCpu cpu;
    for (const std::string &line : testutil::lines(testutil::readFile("/proc/cpuinfo"))) {
        if (line.empty()) break;  // first processor only
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Cuts the blanks and tabs before the colon, so "cpu family\t: 6" gives "cpu family". The
        // key is then compared whole, which keeps "model name" from being taken for "model".
        std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        // The value starts after the colon and one blank. A line that ends at its colon gives an
        // empty value; without the length check substr would throw.
        std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        if (key == "vendor_id") cpu.vendor = value;
        if (key == "cpu family") cpu.family = std::stoi(value);
        if (key == "model") cpu.model = std::stoi(value);
        if (key == "stepping") cpu.stepping = std::stoi(value);
        // The flags are stored as separate words, so looking up "sse" is not satisfied by "sse2"
        // or "ssse3".
        if (key == "flags") {
            std::stringstream words(value);
            std::string word;
            while (words >> word) cpu.flags.insert(word);
        }
    }
    return cpu;
}

// One processor extension: its record field, its kernel flag, its mark in the flag line, its option.
struct Extension {
    // A pointer to member, so one loop can check every extension through cpu->*field.
    int32 SYS_CPU_t::*field;
    const char *kernelFlag;
    const char *mark;
    const char *option;
};

// The order matters: expectedFlagLine joins the marks in table order and compares them with the
// logged line. The blanks inside the marks count too, and the last mark has none. The kernel lists
// SSE3 as pni.
const Extension extensions[] = {
    {&SYS_CPU_t::mmx, "mmx", "[mmx] ", "-disable-mmx"},
    {&SYS_CPU_t::mmxext, "mmxext", "[mmx2] ", "-disable-mmxext"},
    {&SYS_CPU_t::sse, "sse", "[sse] ", "-disable-sse"},
    {&SYS_CPU_t::sse2, "sse2", "[sse2] ", "-disable-sse2"},
    {&SYS_CPU_t::sse3, "pni", "[sse3] ", "-disable-sse3"},
    {&SYS_CPU_t::_3dnow, "3dnow", "[3dnow] ", "-disable-3dnow"},
    {&SYS_CPU_t::_3dnowext, "3dnowext", "[3dnowext]", "-disable-3dnowext"},
};

/* ---- a framework run in a child process ---- */

// Starts the framework with logging into log.txt of a scratch directory plus the given options.
struct LoggedRun {
    // Members are initialized in this order and destroyed in reverse. The directory must come
    // first because log is built from it, and it outlives everything that refers to it.
    ScratchDir dir{"info"};
    std::string log = dir.file("log.txt");
    // Owns the characters that argv points to, so it must stay unchanged for as long as the
    // framework may use the arguments.
    std::vector<std::string> items;
    std::vector<char *> argv;
    SYS_PCPU_t cpu = nullptr;

    // Builds a command line as main would get it, with the logging options before those of the
    // test, and starts the framework, which fills in cpu.
    explicit LoggedRun(std::vector<std::string> options) {
        items = {"prog", "-v", "-debug-log", log};
        items.insert(items.end(), options.begin(), options.end());
        // Pointers are taken only once all items are in place, because a growing vector moves its
        // strings and would leave the pointers dangling.
        for (auto &item : items) argv.push_back(&item[0]);
        // The closing null follows the convention of main and is not counted in the size passed to
        // SYS_BaseInit.
        argv.push_back(nullptr);
        SYS_BaseInit(nullptr, (int32)items.size(), argv.data(), &cpu);
    }
    // The destructor body runs before the members go, so the arguments and the log's directory
    // still exist during shutdown.
    ~LoggedRun() { SYS_BaseDone(); }
    // Reads the file afresh on each call while the framework is still running, so a test sees what
    // has reached the log by then.
    std::string text() const { return testutil::readFile(log); }

    // The marks after the flag line's prefix, or "(none)" when the log has no flag line.
    std::string flagLine() const {
        std::smatch match;
        // The match points into this string, so it needs a name and must live until str() has
        // copied the group; regex_search does not accept a temporary here.
        std::string all = text();
        // Group 1 runs to the end of the line with trailing blanks kept: "[cpu][x]  - [mmx] [sse]
        // " gives "[mmx] [sse] ".
        static const std::regex pattern(R"(\[cpu\]\[[^\]]*\]  - ([^\n]*)\n)");
        return std::regex_search(all, match, pattern) ? match[1].str() : "(none)";
    }
};

// Processor detection happens once per process, so every case that detects runs in a child of its own;
// the child's test failures become its exit code.
void inChild(const std::function<void()> &body) {
    // The body's own objects are destroyed before _exit, so a LoggedRun inside it shuts down
    // properly. _exit skips exit handlers and does not flush stdio, hence the fflush that saves
    // the failure messages. The empty pattern accepts whatever the child writes to standard error.
    EXPECT_EXIT(
        {
            body();
            fflush(stdout);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

int countOf(const std::string &text, const std::string &needle) {
    int count = 0;
    // The search moves on by one character, so overlapping matches count as well: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) count++;
    return count;
}

// Builds the flag line from the kernel's flags, leaving out the extension whose option was given.
// With mmx, sse, sse2 and pni present and "-disable-sse" it gives "[mmx] [sse2] [sse3] ". A null
// option leaves nothing out.
std::string expectedFlagLine(const KernelCpu &kernel, const char *disabledOption) {
    std::string line;
    for (const Extension &e : extensions)
        if (kernel.has(e.kernelFlag) && (disabledOption == nullptr || strcmp(disabledOption, e.option) != 0))
            line += e.mark;
    return line.empty() ? "instruction set extensions not found." : line;
}

}  // namespace

/* ---- processor record ---- */

TEST(Cpu, RecordMatchesTheKernelView) {
    inChild([] {
        LoggedRun run({"-debug-cpu", "-debug-info"});
        KernelCpu kernel = readKernelCpu();
        // A failed ASSERT returns from the lambda only; inChild then turns the failure into exit
        // code 1. The lines below dereference cpu and rely on this check.
        ASSERT_NE(run.cpu, nullptr);
        EXPECT_EQ(run.cpu->family, kernel.family);
        // The record keeps just the low four bits of the model, so a displayed model of 94 (0x5E)
        // is expected as 14. The family is compared in full.
        EXPECT_EQ(run.cpu->model, kernel.model & 15);
        EXPECT_EQ(run.cpu->stepping, kernel.stepping);
        for (const Extension &e : extensions) EXPECT_EQ(run.cpu->*e.field, kernel.has(e.kernelFlag) ? 1 : 0) << e.mark;
        EXPECT_EQ(run.cpu->tsc, kernel.has("tsc") ? 1 : 0);
        // The clock speed is held to a plausible minimum only where the processor has a time stamp
        // counter.
        if (run.cpu->tsc) {
            EXPECT_GT(run.cpu->mhz, 10.0f);
        }

        // Friendly name: the model-name cell when the processor has no extended family or model bits.
        char mhz[32];
        // Formatted from the record's own speed, since a second measurement could differ. The
        // leading blank separates it from the name.
        snprintf(mhz, sizeof(mhz), " %.2f MHz", run.cpu->mhz);
        const char *maker = _SYS_CpuVendorName(kernel.vendor.c_str());
        // The name is built from this string, so the test needs a processor whose vendor the table
        // knows.
        ASSERT_NE(maker, nullptr);
        // The table is consulted only if family and model both fit in four bits. Family 6 with
        // model 94 leaves the cell empty, so the expected name is "unknown", the maker and "6.
        // Generation CPU" followed by the speed.
        std::string cell = (kernel.family <= 15 && kernel.model <= 15)
                               ? _SYS_CpuModelName(kernel.vendor.c_str(), kernel.family, kernel.model)
                               : "";
        std::string expected = cell.empty() ? "unknown " + std::string(maker) + " " + std::to_string(kernel.family) +
                                                  ". Generation CPU" + mhz
                                            : std::string(maker) + " " + cell + mhz;
        EXPECT_EQ(run.cpu->name, expected);
        EXPECT_EQ(run.flagLine(), expectedFlagLine(kernel, nullptr));
    });
}

TEST(Cpu, DetectedOnceAndSharedWithGetString) {
    inChild([] {
        LoggedRun run({"-debug-cpu"});
        ASSERT_NE(run.cpu, nullptr);
        // Addresses are compared, not contents: SYS_BaseInit, SYS_GetCPU and SYS_GetString must
        // all hand out the same record.
        EXPECT_EQ(SYS_GetCPU(), run.cpu);
        EXPECT_EQ(SYS_GetString(SYS_INFO_CPU_RECORD), run.cpu);
        EXPECT_STREQ((const char *)SYS_GetString(SYS_INFO_CPU_NAME), run.cpu->name);
        char mhz[32];
        // Unlike the speed inside the friendly name, this string has no leading blank.
        snprintf(mhz, sizeof(mhz), "%.2f MHz", run.cpu->mhz);
        EXPECT_STREQ((const char *)SYS_GetString(SYS_INFO_CPU_MHZ), mhz);
        EXPECT_EQ(errGetLastError(), 0);
        // Checked after all the requests above, so a getter that ran detection again would show up
        // as a second heading or flag line.
        EXPECT_EQ(countOf(run.text(), "--- CPU\n"), 1);
        EXPECT_EQ(countOf(run.text(), "]  - "), 1);
    });
}

TEST(Cpu, EachDisableOptionClearsItsFlagAndMark) {
    // Read once in the parent; each child reaches it through the lambda's reference, which stays
    // valid because inChild waits for the child to end.
    KernelCpu kernel = readKernelCpu();
    for (const Extension &e : extensions) {
        SCOPED_TRACE(e.option);
        inChild([&] {
            LoggedRun run({"-debug-cpu", e.option});
            ASSERT_NE(run.cpu, nullptr);
            // Has to be 0 whether or not the processor has the extension.
            EXPECT_EQ(run.cpu->*e.field, 0);
            for (const Extension &other : extensions) {
                // Both references are elements of the same array, so comparing addresses is enough
                // to skip the disabled one. The others must keep the kernel's values: disabling
                // sse must leave sse2 as it was.
                if (&other == &e) continue;
                EXPECT_EQ(run.cpu->*other.field, kernel.has(other.kernelFlag) ? 1 : 0);
            }
            EXPECT_EQ(run.flagLine(), expectedFlagLine(kernel, e.option));
        });
    }
}

TEST(Cpu, AllExtensionsDisabled) {
    inChild([] {
        // The first option is written with a slash and in capitals, so this also checks that such
        // a spelling is accepted.
        LoggedRun run({"-debug-cpu", "/DISABLE-MMX", "-disable-mmxext", "-disable-sse", "-disable-sse2",
                       "-disable-sse3", "-disable-3dnow", "-disable-3dnowext"});
        ASSERT_NE(run.cpu, nullptr);
        for (const Extension &e : extensions) EXPECT_EQ(run.cpu->*e.field, 0) << e.mark;
        EXPECT_EQ(run.flagLine(), "instruction set extensions not found.");
    });
}

TEST(Cpu, SwitchedOffModuleLeavesNoHalfLine) {
    inChild([] {
        LoggedRun run({});
        // Detection must fill the record even though nothing about it is logged.
        ASSERT_NE(run.cpu, nullptr);
        std::string text = run.text();
        EXPECT_EQ(text.find("[cpu]"), std::string::npos);
        // The bracket is left open on purpose, so this finds [sse], [sse2] and [sse3] alike.
        EXPECT_EQ(text.find("[sse"), std::string::npos);
        EXPECT_EQ(text.find("instruction set"), std::string::npos);
    });
    inChild([] {  // level-0 lines shown with "debug-all": the flag line is whole
        LoggedRun run({"-debug-all"});
        EXPECT_EQ(run.flagLine(), expectedFlagLine(readKernelCpu(), nullptr));
    });
}

TEST(Cpu, ModelTableNamesTheClassicChips) {
    struct Case {
        const char *vendor;
        int32 family, model;
        const char *name;
    } cases[] = {
        {"GenuineIntel", 4, 0, "i486DX-25/33"},
        {"GenuineIntel", 5, 2, "Pentium P54C"},
        {"GenuineIntel", 5, 4, "Pentium MMX P55C"},
        {"AuthenticAMD", 5, 8, "K6-2"},
        {"GenuineIntel", 5, 5, ""},     // empty cell
        {"GenuineIntel", 16, 0, ""},    // outside the table
        {"SomethingNew", 5, 4, ""},     // unknown vendor
    };
    // The lookups are called directly, with no framework and no child, because they depend on
    // their arguments alone. A model that cannot be named gives an empty string, not null.
    for (const Case &c : cases) EXPECT_STREQ(_SYS_CpuModelName(c.vendor, c.family, c.model), c.name) << c.vendor;
    EXPECT_STREQ(_SYS_CpuVendorName("CyrixInstead"), "Cyrix/VIA");
    // Vendor identifiers are twelve characters long, so the trailing blank belongs to this one.
    EXPECT_STREQ(_SYS_CpuVendorName("UMC UMC UMC "), "UMC");
    // An unknown vendor gives null here, while the model lookup above answers the same name with
    // an empty string.
    EXPECT_EQ(_SYS_CpuVendorName("SomethingNew"), nullptr);
}

/* ---- system description ---- */

TEST(Info, SystemStringsAndLogLines) {
    inChild([] {
        LoggedRun run({"-debug-info"});
        struct utsname names;
        ASSERT_EQ(uname(&names), 0);
        EXPECT_STREQ((const char *)SYS_GetString(SYS_INFO_OS_TYPE), names.sysname);
        EXPECT_STREQ((const char *)SYS_GetString(SYS_INFO_KERNEL), names.release);
        std::smatch match;
        std::string release = testutil::readFile("/etc/os-release");
        // The opening quote is optional and the group stops at a closing quote or the line end, so
        // PRETTY_NAME="Some Linux 1" and PRETTY_NAME=Plain both give the bare name.
        std::string distrib = std::regex_search(release, match, std::regex("PRETTY_NAME=\"?([^\"\n]*)"))
                                  ? match[1].str()
                                  : "unknown";
        EXPECT_EQ((const char *)SYS_GetString(SYS_INFO_DISTRIB), distrib);

        std::string text = run.text();
        // The bracket before and the newline after tie the search to a complete message, so a
        // value with extra text behind it does not pass.
        EXPECT_NE(text.find("] OS type: " + std::string(names.sysname) + "\n"), std::string::npos);
        EXPECT_NE(text.find("] Distrib: " + distrib + "\n"), std::string::npos);
        EXPECT_NE(text.find("] Kernel version: " + std::string(names.release) + "\n"), std::string::npos);
        std::string meminfo = testutil::readFile("/proc/meminfo");
        ASSERT_TRUE(std::regex_search(meminfo, match, std::regex("MemTotal: *([0-9]+) kB")));
        // Total memory can be compared exactly because it is read from the same kernel file. Free
        // memory changes between two readings, so the next check looks only at the form of its
        // line.
        EXPECT_NE(text.find("] Total memory: " + match[1].str() + " KB\n"), std::string::npos);
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(\[info\]\[info\.cpp:\d+:\w+\(\)\] Free memory: \d+ KB\n)")));
    });
}

TEST(Info, UnknownKindsAreRejected) {
    for (int32 kind : {6, -1, 100}) {
        // A refusal shows in two ways, a null result and the error code. Neither may depend on
        // SYS_BaseInit, which this test does not call.
        EXPECT_EQ(SYS_GetString(kind), nullptr);
        EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG) << kind;
    }
}

/* ---- code-set converters ---- */

namespace {

struct Pair {
    int32 part;
    int32 target;
};

// Nine parts with two targets each give 18 pairs, UCS-2 before UCS-4 within a part.
// ConverterListNamesEveryPair compares by index, so this order has to match that of SYS_IConvList.
std::vector<Pair> allPairs() {
    std::vector<Pair> pairs;
    for (int32 part : {1, 2, 4, 5, 9, 10, 13, 14, 15})
        for (int32 target : {SYS_ICONV_UCS2, SYS_ICONV_UCS4}) pairs.push_back({part, target});
    return pairs;
}

// glibc's conversion of one byte of ISO-8859-part into big-endian UCS-2/UCS-4.
std::vector<uint8> glibcConvert(int32 part, int32 target, uint8 byte) {
    std::string from = "ISO-8859-" + std::to_string(part);
    // The byte order is named so that the result does not depend on the host.
    iconv_t cd = iconv_open(target == SYS_ICONV_UCS2 ? "UCS-2BE" : "UCS-4BE", from.c_str());
    // An empty result stands for failure; the caller's ASSERT on the size then stops the test and
    // names the part and byte.
    if (cd == (iconv_t)-1) return {};
    char in = (char)byte, out[8];
    // iconv moves these pointers as it works, so afterwards outp marks the end of what was written
    // to out.
    char *inp = &in, *outp = out;
    size_t inLeft = 1, outLeft = sizeof(out);
    size_t result = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // Closed before the result is examined, so the failure path releases the descriptor too.
    iconv_close(cd);
    if (result == (size_t)-1) return {};
    return std::vector<uint8>(out, outp);
}

}  // namespace

TEST(IConv, EveryConverterMatchesGlibcEntryByEntry) {
    uint8 bytes[256];
    for (int i = 0; i < 256; i++) bytes[i] = (uint8)i;
    for (const Pair &p : allPairs()) {
        int32 unit = p.target == SYS_ICONV_UCS4 ? 4 : 2;
        // Holds 256 UCS-4 units and four spare bytes, all preset to AA so that a write past the
        // expected end can be noticed.
        std::vector<uint8> out(256 * 4 + 4, 0xAA);
        int32 length = -1;
        ASSERT_EQ(SYS_IConvToUCS(p.part, p.target, bytes, 256, out.data(), &length), 0) << p.part;
        EXPECT_EQ(length, 256 * unit);
        for (int byte = 0; byte < 256; byte++) {
            std::vector<uint8> expected = glibcConvert(p.part, p.target, (uint8)byte);
            ASSERT_EQ((int32)expected.size(), unit) << "ISO-8859-" << p.part << " byte " << byte;
            // The slice for one input byte: in UCS-2, byte 233 occupies output bytes 466 and 467.
            std::vector<uint8> got(out.begin() + byte * unit, out.begin() + (byte + 1) * unit);
            EXPECT_EQ(got, expected) << "ISO-8859-" << p.part << " to " << p.target << " byte " << byte;
        }
        // The first byte after the output is index 512 for UCS-2 and 1024 for UCS-4, and it must
        // still hold the filler.
        EXPECT_EQ(out[256 * unit], 0xAA) << "wrote past count units";
    }
}

TEST(IConv, ConverterListNamesEveryPair) {
    std::vector<Pair> pairs = allPairs();
    // Must be an ASSERT, because the loop below indexes pairs up to SYS_ICONV_COUNT.
    ASSERT_EQ(pairs.size(), (size_t)SYS_ICONV_COUNT);
    for (int i = 0; i < SYS_ICONV_COUNT; i++) {
        const SYS_IConv_t &row = SYS_IConvList[i];
        EXPECT_EQ(row.source, pairs[i].part);
        EXPECT_EQ(row.target, pairs[i].target);
        // The part follows the standard's number with no separator, so part 15 to UCS-4 is
        // "ISO885915 to UCS4".
        std::string name = "ISO8859" + std::to_string(pairs[i].part) + " to UCS" +
                           (pairs[i].target == SYS_ICONV_UCS2 ? "2" : "4");
        EXPECT_EQ(row.name, name);
    }
}

TEST(IConv, SingleByteAndBadRequests) {
    const uint8 e9 = 0xE9;
    uint8 out[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    int32 length = 0;
    EXPECT_EQ(SYS_IConvToUCS(1, 30, &e9, 1, out, &length), 0);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xE9);
    // One character to UCS-2 is two bytes, so the third must be untouched.
    EXPECT_EQ(out[2], 0xAA);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(SYS_IConvToUCS(15, 31, (const uint8 *)"\xA4", 1, out, &length), 0);  // euro sign
    EXPECT_EQ(std::vector<uint8>(out, out + 4), (std::vector<uint8>{0x00, 0x00, 0x20, 0xAC}));
    EXPECT_EQ(length, 4);
    // A count of zero is a valid request: it succeeds and sets length to 0, replacing the 4 left
    // by the call before.
    EXPECT_EQ(SYS_IConvToUCS(1, 30, &e9, 0, out, &length), 0);
    EXPECT_EQ(length, 0);

    // The code separates pairs without a converter from unusable arguments. The last row claims
    // 0x40000000 characters behind a one-byte buffer; at four bytes each that is 4294967296, so it
    // must be refused before any byte is read.
    struct Bad {
        int32 source, target;
        const uint8 *bytes;
        int32 count;
        uint8 *output;
        int32 code;
    } cases[] = {
        {3, 30, &e9, 1, out, ERR_UNSUPPORTED},   // ISO-8859-3 has no converter
        {1, 32, &e9, 1, out, ERR_UNSUPPORTED},   // unknown target
        {30, 1, &e9, 1, out, ERR_UNSUPPORTED},   // reversed pair
        {1, 30, nullptr, 1, out, ERR_INVALID_ARG},
        {1, 30, &e9, 1, nullptr, ERR_INVALID_ARG},
        {1, 30, &e9, -1, out, ERR_INVALID_ARG},
        {1, 31, &e9, 0x40000000, out, ERR_INVALID_ARG},  // output length beyond int32
    };
    for (const Bad &c : cases) {
        EXPECT_EQ(SYS_IConvToUCS(c.source, c.target, c.bytes, c.count, c.output, &length), -1);
        EXPECT_EQ(errGetLastError(), c.code) << c.source << " -> " << c.target << " count " << c.count;
    }
}

TEST(IConv, TableSourceIsWhatTheGeneratorWrites) {
    std::string source = testutil::sourceDir();  // also when the suite runs on its own, outside CTest
    ScratchDir dir("iconv-gen");
    // The generator writes to the scratch directory, so the checked-in table is only read.
    std::string command = "python3 '" + source + "/tools/gen-iconv-tables.py' > '" +
                          dir.file("tables.cpp") + "'";
    // Tested before the generator runs, so a machine without python3 skips the test instead of
    // failing it.
    if (system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(system(command.c_str()), 0);
    // The comparison is byte for byte, so editing the table by hand, or changing the generator
    // without writing the table again, fails here.
    EXPECT_EQ(testutil::readFile(dir.file("tables.cpp")),
              testutil::readFile(source + "/base/iconv-tables.cpp"));
}
