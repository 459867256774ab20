// The virtual file layer: which handler serves a name, open modes and codes, line reads of each handler,
// seek and read at the end of a member, directory mounts, listings, directory chains and standard paths.
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

#include "filetest.h"

using filetest::buildArchive;
using filetest::Member;
using filetest::packAndMount;
using filetest::readThrough;
using filetest::runQlpack;
using testutil::ScratchDir;
using testutil::writeFile;

// Each name is present in one layer fewer than the one before: order-all.txt in all three,
// order-dirpack.txt in the directory and the archive, order-pack.txt in the archive alone. The
// source file has a name of its own, so no loose file shadows a member by accident.
TEST(FileLayer, LooseFileWinsOverDirectoryMountWhichWinsOverPackMember) {
    ScratchDir dir("order");
    writeFile("src-pack", "from pack");
    // Each list line is a member name and the file its content comes from, so one source can fill
    // three members.
    writeFile("list", "order-all.txt src-pack\norder-dirpack.txt src-pack\norder-pack.txt src-pack\n");
    ASSERT_EQ(runQlpack("create order.dat list"), 0);
    mkdir("mnt-order", 0755);
    writeFile("mnt-order/order-all.txt", "from dir");
    writeFile("mnt-order/order-dirpack.txt", "from dir");
    ASSERT_EQ(SYS_FilePackOpen("order.dat"), 0);
    ASSERT_EQ(SYS_FilePackOpen("mnt-order"), 0);
    // Written after both mounts, so the loose file must be looked for when a name is opened, not
    // when an archive or folder is mounted.
    writeFile("order-all.txt", "loose");

    struct Case {
        const char *name;
        const char *content;
        const char *handler;
    } cases[] = {
        {"order-all.txt", "loose", "Regular file handler"},
        {"order-dirpack.txt", "from dir", "Dir pack handler"},
        {"order-pack.txt", "from pack", "Pack handler"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SYS_File_p file = SYS_FileOpen(c.name, SYS_FILE_READ);
        ASSERT_NE(file, nullptr);
        // The handler name shows directly who served the open. The contents also differ in length
        // (5, 8 and 9 characters), so the size checks would catch a wrong source too.
        EXPECT_STREQ(file->handler->name, c.handler);
        EXPECT_STREQ(file->name, c.name);
        EXPECT_EQ(file->size, (int32)strlen(c.content));
        // Closed before readThrough opens the same name again, because two open records of one
        // pack member share its data and position.
        SYS_FileClose(file);
        EXPECT_EQ(readThrough(c.name), c.content);
        EXPECT_EQ(SYS_FileSize(c.name), (int32)strlen(c.content));
        EXPECT_EQ(SYS_FileExist(c.name), 0);
    }
}

// The error callback is a plain function that can capture nothing, so it leaves what it received
// in these file-level variables for the test to read.
static std::string lastCallbackText;
static int32 lastCallbackCode;
static int32 recordError(int32 code, const char *text) {
    lastCallbackCode = code;
    // Copies the characters, so the test does not depend on how long the caller's text stays
    // valid.
    lastCallbackText = text;
    return 0;
}

TEST(FileLayer, OpenModesAndErrorCodes) {
    ScratchDir dir("modes");
    ASSERT_TRUE(packAndMount("modes.dat", "modes-packonly.txt", "x"));

    // The callback is shared by the whole process, so it is taken out again below once the open
    // failures are checked; otherwise later tests would keep writing to these variables.
    errSetCallback(recordError);
    EXPECT_EQ(SYS_FileOpen("modes-missing.txt", SYS_FILE_READ), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
    EXPECT_EQ(lastCallbackCode, ERR_UNSUPPORTED);
    EXPECT_EQ(lastCallbackText, "modes-missing.txt");

    // Writing a name only an archive has: the pack handler refuses.
    EXPECT_EQ(SYS_FileOpen("modes-packonly.txt", SYS_FILE_WRITE), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
    EXPECT_EQ(SYS_FileOpen("modes-packonly.txt", SYS_FILE_APPEND), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
    errSetCallback(nullptr);

    // A missing name opened for writing is created by the regular handler; either separator works.
    SYS_File_p file = SYS_FileOpen("modes-new.bin", SYS_FILE_WRITE);
    ASSERT_NE(file, nullptr);
    char block[100];
    memset(block, 'z', sizeof(block));
    // A successful write answers 0, not the number of bytes written, unlike SYS_FileRead, which
    // returns a count.
    EXPECT_EQ(SYS_FileWrite(file, block, sizeof(block)), 0);
    EXPECT_EQ(SYS_FilePutStr(file, "%s=%d\n", "n", 7), 0);
    // 100 bytes from the block plus the 4 of "n=7" and its line end make 104.
    EXPECT_EQ(SYS_FileTell(file), 104);
    SYS_FileClose(file);
    // The size is asked for by name, so the file is closed first to have all 104 bytes written
    // out.
    EXPECT_EQ(SYS_FileSize("modes-new.bin"), 104);
    mkdir("sub", 0755);
    writeFile("sub/back.txt", "slash");
    // For loose files a backslash in the name finds the same file as a slash; names inside a
    // directory mount are stricter and must match exactly.
    EXPECT_EQ(readThrough("sub\\back.txt"), "slash");

    // Appending adds to the end.
    file = SYS_FileOpen("modes-new.bin", SYS_FILE_APPEND | SYS_FILE_TEXT);
    ASSERT_NE(file, nullptr);
    SYS_FilePutStr(file, "tail");
    SYS_FileClose(file);
    // 104 bytes plus the 4 of "tail": text mode adds no line end of its own.
    EXPECT_EQ(SYS_FileSize("modes-new.bin"), 108);

    // Asking about a missing name gives ERR_NOT_FOUND, while opening it for reading gives
    // ERR_UNSUPPORTED, because there no handler took the name.
    EXPECT_EQ(SYS_FileExist("modes-missing.txt"), -1);
    EXPECT_EQ(errGetLastError(), ERR_NOT_FOUND);
    EXPECT_EQ(SYS_FileSize("modes-missing.txt"), -1);
    EXPECT_EQ(errGetLastError(), ERR_NOT_FOUND);
    EXPECT_EQ(SYS_FileSeek(nullptr, 0), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(SYS_FilePutStr(nullptr, "x"), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(SYS_FilePackOpen("modes-missing.dat"), -1);
    EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
    // A directory is no file: opening one fails with a code instead of giving an unreadable stream.
    EXPECT_EQ(SYS_FileOpen("sub", SYS_FILE_READ), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_NOT_FOUND);
}

TEST(FileLayer, OpenFileListTracksOpenRecords) {
    ScratchDir dir("openlist");
    writeFile("a", "1");
    writeFile("b", "2");
    // Keeps the head of the list rather than assuming it is empty, so records opened elsewhere do
    // not disturb the test.
    SYS_List_p before = SYS_FileGetOpenList();
    SYS_File_p a = SYS_FileOpen("a", 0);
    SYS_File_p b = SYS_FileOpen("b", 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SYS_List_p list = SYS_FileGetOpenList();
    EXPECT_EQ(list->data, b);  // newest first
    EXPECT_EQ(list->next->data, a);
    // With both records gone the head must be the one saved at the start, which shows that closing
    // unlinks a record as well as ending its use.
    SYS_FileClose(b);
    SYS_FileClose(a);
    EXPECT_EQ(SYS_FileGetOpenList(), before);
}

// Every handler reads the same text line by line; regular and directory files lose their line ends,
// pack members keep them.
TEST(FileLayer, GetStrLineSemanticsOfEachHandler) {
    ScratchDir dir("getstr");
    // Covers four cases in one text: a line ending in CR LF, one ending in LF, an empty line, and
    // a last line with no end at all.
    const std::string text = "a\r\nbb\n\nlast";
    mkdir("mnt-getstr", 0755);
    writeFile("getstr-reg.txt", text);
    writeFile("mnt-getstr/getstr-dir.txt", text);
    writeFile("src", text);
    writeFile("list", "getstr-pack.txt src\n");
    ASSERT_EQ(runQlpack("create getstr.dat list"), 0);
    ASSERT_EQ(SYS_FilePackOpen("getstr.dat"), 0);
    ASSERT_EQ(SYS_FilePackOpen("mnt-getstr"), 0);

    // An empty line comes back as an empty string, so only a null pointer means the end of the
    // file. The pack handler keeps the CR as well as the LF, so code that must work with every
    // handler cannot compare these lines directly.
    struct Case {
        const char *name;
        std::vector<std::string> lines;
    } cases[] = {
        {"getstr-reg.txt", {"a", "bb", "", "last"}},
        {"getstr-dir.txt", {"a", "bb", "", "last"}},
        {"getstr-pack.txt", {"a\r\n", "bb\n", "\n", "last"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SYS_File_p file = SYS_FileOpen(c.name, SYS_FILE_TEXT);
        ASSERT_NE(file, nullptr);
        char line[64];
        for (const std::string &expected : c.lines) {
            // On success the function returns the caller's own buffer, not a separate string.
            ASSERT_EQ(SYS_FileGetStr(file, line, sizeof(line)), line);
            EXPECT_EQ(std::string(line), expected);
        }
        EXPECT_EQ(SYS_FileGetStr(file, line, sizeof(line)), nullptr);
        SYS_FileClose(file);
    }

    // A small buffer cuts a line into pieces of size - 1 characters, never writing past it.
    SYS_File_p file = SYS_FileOpen("getstr-pack.txt", 0);
    // Only the first two characters are offered to the call; the third is a guard. Size 2 leaves
    // room for one character and the terminator, so the first piece of the line is "a" and the
    // guard must still be '#'.
    char small[3] = {'#', '#', '#'};
    EXPECT_STREQ(SYS_FileGetStr(file, small, 2), "a");
    EXPECT_EQ(small[2], '#');
    EXPECT_EQ(SYS_FileGetStr(file, small, 0), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    SYS_FileClose(file);
}

TEST(FileLayer, PackMemberSeekAndReadAtAndPastTheEnd) {
    ScratchDir dir("seek");
    std::string big;
    // The letters repeat every 7 bytes, so a read from a wrong offset shows up unless it is off by
    // a multiple of 7.
    for (int i = 0; i < 100000; i++) big.push_back((char)('a' + i % 7));
    writeFile("big", big);
    writeFile("empty", "");
    // The same content goes in once by default and once with the word raw, so the loop below can
    // demand identical behaviour from both members.
    writeFile("list", "seek-big.bin big\nseek-raw.bin big raw\nseek-empty.bin empty\n");
    ASSERT_EQ(runQlpack("create seek.dat list"), 0);
    ASSERT_EQ(SYS_FilePackOpen("seek.dat"), 0);

    for (const char *name : {"seek-big.bin", "seek-raw.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SYS_FileSize(name), 100000);
        SYS_File_p file = SYS_FileOpen(name, 0);
        ASSERT_NE(file, nullptr);
        // Twice the member's size, so the first read asks for more than exists and must stop at
        // 100000.
        std::vector<char> buffer(200000);
        EXPECT_EQ(SYS_FileRead(file, buffer.data(), 200000), 100000);
        EXPECT_EQ(std::string(buffer.data(), 100000), big);
        EXPECT_EQ(SYS_FileEof(file), 0);  // the pack handler answers 1 while data remain
        // An offset equal to the size is accepted as it stands: the position is the end and the
        // next read gives 0.
        EXPECT_EQ(SYS_FileSeek(file, 100000), 0);
        EXPECT_EQ(SYS_FileRead(file, buffer.data(), 10), 0);
        EXPECT_EQ(SYS_FileSeek(file, 100005), 0);
        // 100005 lies beyond the size, so the position falls back to the last byte, 100000 - 1 =
        // 99999, and the next read finds exactly one byte. The offset -1 ends in the same place.
        EXPECT_EQ(SYS_FileTell(file), 99999);
        EXPECT_EQ(SYS_FileRead(file, buffer.data(), 10), 1);
        EXPECT_EQ(SYS_FileSeek(file, -1), 0);  // negative offsets compare as huge unsigned values
        EXPECT_EQ(SYS_FileTell(file), 99999);
        EXPECT_EQ(SYS_FileSeek(file, 7), 0);
        EXPECT_EQ(SYS_FileEof(file), 1);
        EXPECT_EQ(SYS_FileRead(file, buffer.data(), 3), 3);
        // Offset 7 is a multiple of the pattern's length, so the text starts again at "a".
        EXPECT_EQ(std::string(buffer.data(), 3), "abc");
        EXPECT_EQ(SYS_FileRead(file, buffer.data(), 0), 0);
        // A zero or negative count reads nothing and answers 0; it is not treated as an error,
        // unlike a negative length passed to SYS_FileWrite.
        EXPECT_EQ(SYS_FileRead(file, buffer.data(), -5), 0);
        // The arguments are valid, so the code is ERR_UNSUPPORTED: the handler does not write at
        // all.
        EXPECT_EQ(SYS_FileWrite(file, "x", 1), -1);
        EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
        EXPECT_EQ(SYS_FilePutStr(file, "x"), -1);
        EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
        SYS_FileClose(file);
    }

    // An empty member: seeking past it stays at 0 and nothing can be read.
    SYS_File_p file = SYS_FileOpen("seek-empty.bin", 0);
    ASSERT_NE(file, nullptr);
    char byte;
    // The fallback to the last byte has no byte to land on here, as size - 1 would be -1, so this
    // case needs its own handling.
    EXPECT_EQ(SYS_FileSeek(file, 10), 0);
    EXPECT_EQ(SYS_FileTell(file), 0);
    EXPECT_EQ(SYS_FileRead(file, &byte, 1), 0);
    EXPECT_EQ(SYS_FileGetStr(file, &byte, 1), nullptr);
    SYS_FileClose(file);

    // The regular handler reads short at the end and then reports the end.
    writeFile("seek-reg.bin", "12345");
    file = SYS_FileOpen("seek-reg.bin", 0);
    char buffer[16];
    EXPECT_EQ(SYS_FileSeek(file, 3), 0);
    // Of 5 bytes, 5 - 3 = 2 remain after the seek, and the count returned says so although 16 were
    // asked for.
    EXPECT_EQ(SYS_FileRead(file, buffer, 16), 2);
    // Nonzero means the end here, the opposite of the pack handler above, so a loop on SYS_FileEof
    // cannot treat the two alike.
    EXPECT_NE(SYS_FileEof(file), 0);
    SYS_FileClose(file);
}

// Data and position live in the archive's entry, not in the open record, so two records of one
// member are not independent. Here the second open moves the first from position 4 back to 0, and
// closing the second takes the data away from the first.
TEST(FileLayer, PackMemberDataBelongToTheEntry) {
    ScratchDir dir("shared");
    ASSERT_TRUE(packAndMount("shared.dat", "shared.bin", "0123456789"));
    SYS_File_p first = SYS_FileOpen("shared.bin", 0);
    char buffer[4];
    EXPECT_EQ(SYS_FileRead(first, buffer, 4), 4);
    SYS_File_p second = SYS_FileOpen("shared.bin", 0);  // resets the shared position
    EXPECT_EQ(SYS_FileTell(first), 0);
    SYS_FileClose(second);  // releases the shared data
    // The first record is still open, but its data are gone, so the read fails with -1 rather than
    // answering 0 as it would at the end.
    EXPECT_EQ(SYS_FileRead(first, buffer, 4), -1);
    EXPECT_EQ(errGetLastError(), ERR_NOT_FOUND);
    // The record outlives the data and still has to be closed by its owner.
    SYS_FileClose(first);
}

// Names in the mount are relative to the mounted folder: data/gfx/dirmount-logo.tga is opened as
// gfx/dirmount-logo.tga. No loose gfx folder exists here, so the reads below can only succeed
// through the mount.
TEST(FileLayer, DirectoryMountIsAnExactSnapshot) {
    ScratchDir dir("dirmount");
    mkdir("data", 0755);
    mkdir("data/gfx", 0755);
    writeFile("data/gfx/dirmount-logo.tga", "TGA");
    writeFile("data/dirmount-top.txt", "top");
    // The link points at its own folder, so a scan that followed it would descend through
    // gfx/loop/loop without end.
    symlink(".", "data/gfx/loop");  // a link back up the tree is not followed
    ASSERT_EQ(SYS_FilePackOpen("data"), 0);
    EXPECT_EQ(readThrough("gfx/dirmount-logo.tga"), "TGA");
    EXPECT_EQ(SYS_FileExist("gfx\\dirmount-logo.tga"), -1);  // separators count
    EXPECT_EQ(SYS_FileExist("GFX/dirmount-logo.tga"), -1);   // and so does case
    EXPECT_EQ(readThrough("dirmount-top.txt"), "top");
    EXPECT_EQ(SYS_FileSize("gfx/dirmount-logo.tga"), 3);

    // Mounting again maps nothing again: a file added later stays unseen.
    writeFile("data/dirmount-late.txt", "late");
    // The repeated mount still reports success, so a caller cannot tell from the result that the
    // folder was not scanned again.
    EXPECT_EQ(SYS_FilePackOpen("data"), 0);
    EXPECT_EQ(SYS_FileExist("dirmount-late.txt"), -1);
    // Only directories mount through this handler; a missing one through none.
    EXPECT_EQ(SYS_FilePackOpen_dir("data/dirmount-top.txt"), -1);
    EXPECT_EQ(SYS_FilePackOpen("dirmount-nothing"), -1);
    EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
}

TEST(Paths, GlobListsSortedFullPaths) {
    ScratchDir dir("glob");
    mkdir("g", 0755);
    for (const char *name : {"g/b.txt", "g/a.txt", "g/.hidden.txt", "g/c.dat"}) writeFile(name, "");
    mkdir("g/d.txt", 0755);  // directories are listed too
    // Results are allocated through the counted memory functions; the count is compared again
    // after the last free to show that even empty results leave nothing behind.
    int32 before = SYS_MemCount();
    SYS_Glob_p found = nullptr;
    ASSERT_EQ(SYS_Glob("g\\*.txt", &found), 0);
    // Of the five entries only c.dat fails the pattern. The hidden file matches too, which a
    // shell's * would not do, and it sorts first because '.' comes before the letters. The
    // pattern's backslash comes back as a slash.
    ASSERT_EQ(found->count, 4);
    EXPECT_STREQ(found->names[0], "g/.hidden.txt");
    EXPECT_STREQ(found->names[1], "g/a.txt");
    EXPECT_STREQ(found->names[2], "g/b.txt");
    EXPECT_STREQ(found->names[3], "g/d.txt");
    EXPECT_EQ(SYS_GlobFree(&found), 0);
    // The free takes the address of the pointer and clears it, so the caller is not left holding a
    // dangling one.
    EXPECT_EQ(found, nullptr);

    // No match is a success with an empty result, which still has to be freed; a missing folder is
    // treated the same way.
    ASSERT_EQ(SYS_Glob("g/*.none", &found), 0);
    EXPECT_EQ(found->count, 0);
    EXPECT_EQ(SYS_GlobFree(&found), 0);
    ASSERT_EQ(SYS_Glob("missing-dir/*", &found), 0);
    EXPECT_EQ(found->count, 0);
    EXPECT_EQ(SYS_GlobFree(&found), 0);
    EXPECT_EQ(SYS_MemCount(), before);

    EXPECT_EQ(SYS_Glob("", &found), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(SYS_Glob(nullptr, &found), -1);
    EXPECT_EQ(SYS_GlobFree(nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
}

// SYS_MkDir answers 0 only when it created the folder and 1 otherwise, so a folder that already
// exists looks the same to the caller as one that could not be made.
TEST(Paths, MkDirCreatesChainsAndReportsWhatItCouldNot) {
    ScratchDir dir("mkdir");
    struct stat info;
    EXPECT_EQ(SYS_MkDir("one/two/three"), 0);
    EXPECT_EQ(stat("one/two/three", &info), 0);
    EXPECT_EQ(SYS_MkDir("one/two/three"), 1);  // already there
    // The closing separator must not count as one more, nameless folder.
    EXPECT_EQ(SYS_MkDir("four/five/"), 0);
    EXPECT_TRUE(stat("four/five", &info) == 0 && S_ISDIR(info.st_mode));
    writeFile("plain", "");
    EXPECT_EQ(SYS_MkDir("plain/sub/deeper"), 1);  // a file in the parent chain
    EXPECT_EQ(SYS_MkDir((dir.path() + "/abs/x").c_str()), 0);
    // Takes away write permission on the current folder, so a new entry in it must fail for an
    // ordinary user. The mode is put back at the end so that later work here can write again.
    chmod(".", 0555);
    if (getuid() != 0) {
        EXPECT_EQ(SYS_MkDir("locked/child"), 1);  // root ignores permissions
    }
    chmod(".", 0755);
}

// Sets or unsets environment variables for one test and restores them afterwards.
class Environment {
public:
    void set(const char *name, const char *value) {
        // Only the first change to a name saves the old value. HOME, for example, is changed
        // several times in one test, and saving each time would restore a value the test itself
        // had set.
        if (saved_.count(name) == 0) {
            const char *old = getenv(name);
            saved_[name] = old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
        }
        // A null value removes the variable, which is not the same as setting it to an empty
        // string.
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~Environment() {
        for (auto &entry : saved_) {
            if (entry.second.first) setenv(entry.first.c_str(), entry.second.second.c_str(), 1);
            else unsetenv(entry.first.c_str());
        }
    }

private:
    // For each name, whether it was set before, and its old value; the flag keeps an unset
    // variable apart from an empty one.
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

// Copies the path into a string and frees the original, so the checks can compare results without
// leaking. The code of a refused kind is read after this returns, so freeing the null pointer must
// leave the error word alone.
static std::string pathOf(int32 kind, const char *name) {
    char *path = SYS_PathGet(kind, name);
    std::string result = path != nullptr ? path : "<null>";
    SYS_MemFree(&path);
    return result;
}

// The steps build on one another: the environment starts empty and variables are added one by one,
// so each new result shows which variable wins over those already set. Changing the order changes
// the expected paths.
TEST(Paths, StandardDirectories) {
    Environment env;
    for (const char *name : {"HOME", "HOMEDRIVE", "HOMEPATH", "USERPROFILE", "TEMP", "TMPDIR", "XDG_DESKTOP_DIR"}) {
        env.set(name, nullptr);
    }
    char exe[4096];
    // readlink does not terminate its result, hence the one byte held back here and the terminator
    // written at n below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string programDir = std::string(exe).substr(0, std::string(exe).rfind('/'));

    env.set("HOMEDRIVE", "C:");
    // Only the drive is set, without HOMEPATH, so the home is "C:" alone, followed by the base
    // folder, config and the name.
    EXPECT_EQ(pathOf(home_cfgdir, "settings"), "C:/.quill/config/settings");
    env.set("HOME", "/");  // a bare root separator counts as unset
    EXPECT_EQ(pathOf(home_dir, "x"), "C:/x");
    // HOMEDRIVE is still set, so this also shows that a usable HOME comes before it.
    env.set("HOME", "/home/someone");
    EXPECT_EQ(pathOf(home_dir, "sub\\file"), "/home/someone/sub/file");
    SYS_PathSetHomeBase(".other");
    // An empty name gives the folder itself with its closing separator, ready for a name to be
    // appended.
    EXPECT_EQ(pathOf(home_cfgdir, ""), "/home/someone/.other/config/");
    // The base is kept outside this test's objects and Environment does not restore it, so it is
    // put back by hand.
    SYS_PathSetHomeBase(".quill");
    EXPECT_EQ(pathOf(desktop_dir, "a"), "/home/someone/Desktop/a");
    env.set("XDG_DESKTOP_DIR", "/desk");
    EXPECT_EQ(pathOf(desktop_dir, "a"), "/desk/a");
    // The temporary folder is /tmp with neither variable set, then follows TMPDIR, and TEMP wins
    // over both.
    EXPECT_EQ(pathOf(tmp, "t"), "/tmp/t");
    env.set("TMPDIR", "/var/tmpdir");
    EXPECT_EQ(pathOf(tmp, "t"), "/var/tmpdir/t");
    env.set("TEMP", "/temp");
    EXPECT_EQ(pathOf(tmp, "t"), "/temp/t");
    EXPECT_EQ(pathOf(system_dir, ""), programDir + "/");
    env.set("HOME", nullptr);
    // HOMEDRIVE has to go as well as HOME, or the result would be C:/h again.
    env.set("HOMEDRIVE", nullptr);
    EXPECT_EQ(pathOf(home_dir, "h"), programDir + "/h");  // no home at all: the program's directory

    // Kinds 0 and 6 both give no path, but only 6 counts as an invalid argument; 0 leaves the code
    // at 0.
    EXPECT_EQ(pathOf(0, "x"), "<null>");
    EXPECT_EQ(errGetLastError(), 0);
    EXPECT_EQ(pathOf(6, "x"), "<null>");
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
}

// The program directory comes from argument item 0, made absolute against the starting directory.
TEST(Paths, ProgramDirectoryFromArgumentZero) {
    ScratchDir dir("progdir");
    char start[4096];
    // Works out the expected folder with the same starting directory that the program path is
    // resolved against: "bin/prog" loses its last part and leaves "bin".
    SYS_StartPath("bin", start, sizeof(start));
    testutil::Args args({"bin/prog"});
    SYS_CfgInit(args.count(), args.argv());
    EXPECT_EQ(pathOf(system_dir, "veltrom.dat"), std::string(start) + "/veltrom.dat");
    // Drops the made-up arguments, so later tests do not take bin for the program's folder.
    SYS_CfgDone();
}

// Whole lines of at most size - 1 characters from every handler: line ends gone, over-long tails dropped.
TEST(FileLayer, GetLineCutsOverLongLinesWhole) {
    ScratchDir dir("getline");
    // With room for 7 characters, the first line fits exactly and the second is one too long and
    // ends in CR LF. The 600 letters are many times the buffer, and the last line has no end.
    const std::string text = "1234567\n12345678\r\n" + std::string(600, 'x') + "\nshort\r\nlast";
    writeFile("getline-reg.txt", text);
    writeFile("list", "getline-pack.txt getline-reg.txt\n");
    ASSERT_EQ(runQlpack("create getline.dat list"), 0);
    ASSERT_EQ(SYS_FilePackOpen("getline.dat"), 0);
    for (const char *name : {"getline-reg.txt", "getline-pack.txt"}) {
        SCOPED_TRACE(name);
        SYS_File_p file = SYS_FileOpen(name, SYS_FILE_TEXT);
        ASSERT_NE(file, nullptr);
        char line[8];
        std::vector<std::string> got;
        while (SYS_FileGetLine(file, line, sizeof(line)) != nullptr) got.push_back(line);
        // Five lines in, five lines out: the "8" and the other 593 letters are dropped instead of
        // coming back as lines of their own, unlike the pieces SYS_FileGetStr gives. Both handlers
        // agree here, although SYS_FileGetStr leaves the line ends on pack members.
        EXPECT_EQ(got, (std::vector<std::string>{"1234567", "1234567", "xxxxxxx", "short", "last"}));
        SYS_FileClose(file);
    }
}
