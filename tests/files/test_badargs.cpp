// Bad arguments to the public file, list, string and configuration functions: each is refused with its
// documented result and error code instead of crashing, and a code left over from an earlier failure never
// survives a call that succeeds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/path.h"
#include "base/sys.h"
#include "testutil.h"

using testutil::ScratchDir;
using testutil::writeFile;

namespace {

// Planted before a call because neighbouring rows often expect the same code: without it, a call
// that forgot to set the error word could pass on the code left by the row before. With it, such a
// call leaves 4242 behind and the comparison fails.
const int32 STALE = 4242;  // a code no function sets: what the error word holds before each call

// One row of a refusal table. The calls return different types and signal failure differently (a
// null pointer, -1, 0, even 1), so each lambda compares the result itself and hands back a plain
// bool, which lets one loop run them all.
struct Refusal {
    const char *call;
    std::function<bool()> refused;  // makes the call; true when its result is the refusal expected
    int32 code;                     // the error word afterwards
};

// Runs the rows in order against whatever state the caller's lambdas capture. The lambdas may
// capture locals by reference, since all of them run before this function returns. The checks are
// EXPECT, not ASSERT, so one failing row does not hide the rows after it.
void expectRefusals(const std::vector<Refusal> &cases) {
    for (const Refusal &c : cases) {
        // All rows fail at the same source line of this loop, so the call's label in the trace is
        // what tells them apart.
        SCOPED_TRACE(c.call);
        errSetLastError(STALE);
        // The call has to run between planting the code and reading the word; another file-layer
        // call in between could overwrite the code being checked.
        EXPECT_TRUE(c.refused());
        EXPECT_EQ(errGetLastError(), c.code);
    }
}

}  // namespace

// Two handles serve the table: a null one in rows whose other arguments are valid, and an open one
// in rows with a bad buffer, size or format. That way each row has a single reason to be refused.
TEST(BadArguments, FileLayerRefusesANullHandleAndBadBuffers) {
    ScratchDir dir("badargs-file");
    writeFile("some.txt", "line one\nline two\n");
    writeFile("plain", "not a folder");
    // ASSERT, because the null-handle rows would otherwise pass a real handle and test something
    // else.
    SYS_File_p none = SYS_FileOpen("missing.txt", SYS_FILE_READ);  // what a failed open hands back
    ASSERT_EQ(none, nullptr);
    // Opened for reading only, yet the write rows on it expect ERR_INVALID_ARG: the null source,
    // negative length and null format are what gets reported, not the mode of the file.
    SYS_File_p file = SYS_FileOpen("some.txt", SYS_FILE_READ);
    ASSERT_NE(file, nullptr);
    char buffer[64];

    // The codes are not uniform. A null name gives ERR_INVALID_ARG on open, ERR_NOT_FOUND on exist
    // and size, and ERR_UNSUPPORTED on a general mount, the code that opening a missing file gives
    // too. SYS_FileGetLine already refuses size 1, where 1 - 1 = 0 characters of text would fit
    // beside the terminator.
    expectRefusals({
        {"open null name", [] { return SYS_FileOpen(nullptr, SYS_FILE_READ) == nullptr; }, ERR_INVALID_ARG},
        {"open missing file", [] { return SYS_FileOpen("missing.txt", SYS_FILE_READ) == nullptr; }, ERR_UNSUPPORTED},
        {"read null handle", [&] { return SYS_FileRead(none, buffer, 4) == -1; }, ERR_INVALID_ARG},
        {"getstr null handle", [&] { return SYS_FileGetStr(none, buffer, 8) == nullptr; }, ERR_INVALID_ARG},
        {"write null handle", [&] { return SYS_FileWrite(none, "abcd", 4) == -1; }, ERR_INVALID_ARG},
        {"eof null handle", [&] { return SYS_FileEof(none) == -1; }, ERR_INVALID_ARG},
        {"tell null handle", [&] { return SYS_FileTell(none) == -1; }, ERR_INVALID_ARG},
        {"seek null handle", [&] { return SYS_FileSeek(none, 0) == -1; }, ERR_INVALID_ARG},
        {"putstr null handle", [&] { return SYS_FilePutStr(none, "%d", 1) == -1; }, ERR_INVALID_ARG},
        {"getline null handle", [&] { return SYS_FileGetLine(none, buffer, 8) == nullptr; }, ERR_INVALID_ARG},
        {"close null handle", [&] { return SYS_FileClose(none) == -1; }, ERR_INVALID_ARG},
        {"read into null", [&] { return SYS_FileRead(file, nullptr, 4) == -1; }, ERR_INVALID_ARG},
        {"getstr into null", [&] { return SYS_FileGetStr(file, nullptr, 8) == nullptr; }, ERR_INVALID_ARG},
        {"getstr size 0", [&] { return SYS_FileGetStr(file, buffer, 0) == nullptr; }, ERR_INVALID_ARG},
        {"getline size 1", [&] { return SYS_FileGetLine(file, buffer, 1) == nullptr; }, ERR_INVALID_ARG},
        {"getline into null", [&] { return SYS_FileGetLine(file, nullptr, 8) == nullptr; }, ERR_INVALID_ARG},
        {"write from null", [&] { return SYS_FileWrite(file, nullptr, 4) == -1; }, ERR_INVALID_ARG},
        {"write negative length", [&] { return SYS_FileWrite(file, "abcd", -1) == -1; }, ERR_INVALID_ARG},
        {"putstr null format", [&] { return SYS_FilePutStr(file, nullptr) == -1; }, ERR_INVALID_ARG},
        {"exist null name", [] { return SYS_FileExist(nullptr) == -1; }, ERR_NOT_FOUND},
        {"size null name", [] { return SYS_FileSize(nullptr) == -1; }, ERR_NOT_FOUND},
        {"mount null", [] { return SYS_FilePackOpen(nullptr) == -1; }, ERR_UNSUPPORTED},
        {"directory mount null", [] { return SYS_FilePackOpen_dir(nullptr) == -1; }, ERR_INVALID_ARG},
        {"directory mount of a missing folder", [] { return SYS_FilePackOpen_dir("no-such-folder") == -1; },
         ERR_NOT_FOUND},
        {"directory mount of a file", [] { return SYS_FilePackOpen_dir("plain") == -1; }, ERR_NOT_FOUND},
        {"path type null", [] { return SYS_PathType(nullptr) == -1; }, ERR_INVALID_ARG},
        {"path type of nothing", [] { return SYS_PathType("no-such-thing") == SYS_PATHTYPE_NONE; }, ERR_NOT_FOUND},
        {"resolve missing", [] { return SYS_PathResolve("no-such-thing") == nullptr; }, ERR_NOT_FOUND},
        {"change to missing folder", [] { return SYS_ChDir("no-such-folder") == -1; }, ERR_NOT_FOUND},
    });

    // The refusals left the open file as it was: it still reads from its start.
    EXPECT_STREQ(SYS_FileGetLine(file, buffer, sizeof(buffer)), "line one");
    // The counterpart of the null-handle row: a valid close answers 0, even after all the refused
    // calls on this handle.
    EXPECT_EQ(SYS_FileClose(file), 0);
}

// For several functions here the result alone cannot show a refusal: SYS_Cuti, SYS_Cutu, SYS_Cutf
// and SYS_Items give 0, which valid input can give as well, so the error word is the only sign.
// SYS_MkDir differs from the rest by answering 1 instead of -1.
TEST(BadArguments, ListsStringsAndOptionsRefuseNullAndOutOfRange) {
    char target[32];
    int32 item = 1;
    // Has to be added before the table runs and stay the last item, since the "option value
    // missing" row asks for the string after it. It is stored with its dash but looked up without
    // one.
    SYS_CfgAdd("-badargs-last");  // an option that wants a value and stands last
    // Valid option items run from 0 to count - 1, so the row that passes SYS_CfgCount() as the
    // index tests the first one outside. The count is taken before SYS_CfgItem runs, so the code
    // checked afterwards is that of SYS_CfgItem.
    expectRefusals({
        {"list add first null item", [] { return SYS_ListAddFirst(nullptr, nullptr) == nullptr; }, ERR_INVALID_ARG},
        {"list add last null item", [] { return SYS_ListAddLast(nullptr, nullptr) == nullptr; }, ERR_INVALID_ARG},
        {"list delete from null", [&] { return SYS_ListDelItem(nullptr, &item) == nullptr; }, ERR_INVALID_ARG},
        {"list remove null", [] { return SYS_ListRemove(nullptr) == -1; }, ERR_INVALID_ARG},

        {"trim left null", [] { return SYS_TrimLeft(nullptr) == nullptr; }, ERR_INVALID_ARG},
        {"trim null", [] { return SYS_Trim(nullptr) == nullptr; }, ERR_INVALID_ARG},
        {"swap null", [] { return SYS_StrSwap(nullptr, 'a', 'b') == nullptr; }, ERR_INVALID_ARG},
        {"lower null", [] { return SYS_StrLwr(nullptr) == nullptr; }, ERR_INVALID_ARG},
        {"upper null", [] { return SYS_StrUpr(nullptr) == nullptr; }, ERR_INVALID_ARG},
        {"items of null", [] { return SYS_Items(nullptr, ',') == 0; }, ERR_INVALID_ARG},
        {"cut null source", [&] { return SYS_Cut(nullptr, target, ',', 0) == nullptr; }, ERR_INVALID_ARG},
        {"cut null target", [] { return SYS_Cut("a,b", nullptr, ',', 0) == nullptr; }, ERR_INVALID_ARG},
        {"cut separator 0", [&] { return SYS_Cut("a,b", target, '\0', 0) == nullptr; }, ERR_INVALID_ARG},
        {"cut int of null", [] { return SYS_Cuti(nullptr, ',', 0) == 0; }, ERR_INVALID_ARG},
        {"cut unsigned of null", [] { return SYS_Cutu(nullptr, ',', 0) == 0u; }, ERR_INVALID_ARG},
        {"cut real of null", [] { return SYS_Cutf(nullptr, ',', 0) == 0.0f; }, ERR_INVALID_ARG},
        {"replace in null", [] { return SYS_StrRep(nullptr, "a", "b") == nullptr; }, ERR_INVALID_ARG},
        {"replace null pattern", [] { return SYS_StrRep("abc", nullptr, "b") == nullptr; }, ERR_INVALID_ARG},
        {"encode null", [&] { return SYS_Str2Uri(nullptr, target) == nullptr; }, ERR_INVALID_ARG},
        {"encode into null", [] { return SYS_Str2Uri("a b", nullptr) == nullptr; }, ERR_INVALID_ARG},
        {"decode null", [&] { return SYS_Uri2Str(nullptr, target) == nullptr; }, ERR_INVALID_ARG},

        {"option null name", [] { return SYS_CfgGet(nullptr, SYS_CFG_PRESENCE) == -1; }, ERR_INVALID_ARG},
        {"option value missing", [] { return SYS_CfgGet("badargs-last", SYS_CFG_STRING) == -1; }, ERR_INVALID_ARG},
        {"option item below 0", [] { return SYS_CfgItem(-1) == nullptr; }, ERR_INVALID_ARG},
        {"option item past the end", [] { return SYS_CfgItem(SYS_CfgCount()) == nullptr; }, ERR_INVALID_ARG},
        {"option find null", [] { return SYS_CfgFind(nullptr) == nullptr; }, ERR_INVALID_ARG},
        {"option join null", [] { return SYS_CfgJoin(nullptr) == -1; }, ERR_INVALID_ARG},
        {"option check null list", [] { return SYS_CfgCheck(2, nullptr, nullptr, 0, nullptr, 0) == -1; },
         ERR_INVALID_ARG},
        {"config load null", [] { return SYS_CfgLoad(nullptr, nullptr) == -1; }, ERR_INVALID_ARG},
        {"config save null", [] { return SYS_CfgSave(nullptr, nullptr) == -1; }, ERR_INVALID_ARG},
        {"make folder null", [] { return SYS_MkDir(nullptr) == 1; }, ERR_INVALID_ARG},
        {"glob null", [] { return SYS_Glob(nullptr, nullptr) == -1; }, ERR_INVALID_ARG},
    });
}

// The calls below are checked only through the error word and the option count. The count is
// compared with its value at the start, not with 0, because other tests in the same process may
// have added options.
TEST(BadArguments, OptionsWithBrokenListsAddNothing) {
    int32 before = SYS_CfgCount();
    errSetLastError(STALE);
    SYS_CfgAdd(nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    // A count of 3 with no array behind it: the call must be refused before any argument is read,
    // and must leave the options already present alone.
    SYS_CfgInit(3, nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    SYS_CfgUsage(nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(SYS_CfgCount(), before);
}

// A code left from an earlier failure is gone after any call that succeeds, queries included.
TEST(BadArguments, SuccessClearsAStaleCode) {
    // The rows on this file share one read position. The "read" row takes "a", which leaves "bc"
    // and the line end for "getstr", so that row still has a line to deliver and counts as a
    // success. Moving rows or shortening the text can break this.
    ScratchDir dir("badargs-clear");
    writeFile("some.txt", "abc\n");
    SYS_File_p file = SYS_FileOpen("some.txt", SYS_FILE_READ);
    ASSERT_NE(file, nullptr);
    char text[32];
    char buffer[8];
    // Results are dropped, since only the error word matters here. The string rows fill text
    // themselves before the call, so they do not depend on which row ran before.
    struct Success {
        const char *call;
        std::function<void()> run;
    } cases[] = {
        {"read", [&] { SYS_FileRead(file, buffer, 1); }},
        {"tell", [&] { SYS_FileTell(file); }},
        {"eof", [&] { SYS_FileEof(file); }},
        {"getstr", [&] { SYS_FileGetStr(file, buffer, sizeof(buffer)); }},
        {"open list", [] { SYS_FileGetOpenList(); }},
        {"pack list", [] { SYS_PackGetList(); }},
        {"pack error", [] { SYS_PackError(); }},
        {"items", [] { SYS_Items("a,b", ','); }},
        {"lower", [&] { strcpy(text, "AbC"); SYS_StrLwr(text); }},
        {"trim", [&] { strcpy(text, "  x "); SYS_Trim(text); }},
        {"cut int", [] { SYS_Cuti("1,2", ',', 1); }},
        {"encode", [&] { SYS_Str2Uri("a b", text); }},
        {"option count", [] { SYS_CfgCount(); }},
        {"option find", [] { SYS_CfgFind("no-such-option"); }},
        {"memory count", [] { SYS_MemCount(); }},
        {"memory in use", [] { SYS_MemInUse(); }},
        {"path type", [] { SYS_PathType("some.txt"); }},
    };
    // Finding nothing can be a success: "option find" looks for an absent option and must still
    // end with ERR_NONE, unlike SYS_PathType, which reports ERR_NOT_FOUND for a missing path.
    for (const Success &c : cases) {
        SCOPED_TRACE(c.call);
        errSetLastError(STALE);
        c.run();
        EXPECT_EQ(errGetLastError(), ERR_NONE);
    }
    // The clock, the timer and the sleep cannot fail and leave the word as it is: the music player calls them
    // on its own thread, where a clear would wipe a code the main thread has not read yet.
    for (const Success &c : std::initializer_list<Success>{{"clock", [] { SYS_Clock(); }},
                                                           {"timer", [] { SYS_TimerGet(); }},
                                                           {"sleep", [] { SYS_Sleep(0); }}}) {
        SCOPED_TRACE(c.call);
        errSetLastError(STALE);
        c.run();
        // Here the planted code itself is the expected value, so a write to the word fails the
        // check, even one that stores ERR_NONE.
        EXPECT_EQ(errGetLastError(), STALE);
    }
    // Closed only after the loops, because the rows hold the handle by reference.
    SYS_FileClose(file);
}
