// Text formats: the XML reader's callback order and its damaged input, the string helpers, configuration
// files and phrase files (including over-long lines and files served from a pack).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include "base/base_int.h"
#include "filetest.h"

using filetest::packAndMount;
using testutil::ScratchDir;
using testutil::writeFile;

namespace {

// Records every callback as one line of text.
std::vector<std::string> events;

// Joins the pairs as " name=value" in the order the reader passes them, so a test sees both their
// order and their pairing.
std::string attributes(int32 count, char **names, char **values) {
    std::string text;
    for (int32 i = 0; i < count; i++) text += std::string(" ") + names[i] + "=" + values[i];
    return text;
}
void onStart(SYS_XML_p, const char *name, int32 count, char **names, char **values) {
    events.push_back(std::string("start(") + name + attributes(count, names, values) + ")");
}
// The reader passes the element's attributes with its text as well; they are left out because the
// start event has already recorded them.
void onData(SYS_XML_p, const char *name, int32, char **, char **, const char *text) {
    events.push_back(std::string("data(") + name + ", '" + text + "')");
}
void onEnd(SYS_XML_p, const char *name) { events.push_back(std::string("end(") + name + ")"); }

// Collects the events of one document. The list is shared with the callbacks and must be emptied
// first. A failed open gives an event of its own, so it cannot be taken for a document without
// events, and damaged input must still make SYS_XMLParse return 0.
std::vector<std::string> parse(int32 kind, const char *source) {
    events.clear();
    SYS_XML_p xml = SYS_XMLOpen(kind, source);
    if (xml == nullptr) return {"<open failed>"};
    SYS_XMLSetCB(xml, onStart, onData, onEnd, nullptr);
    EXPECT_EQ(SYS_XMLParse(xml), 0);
    SYS_XMLClose(xml);
    return events;
}

using Events = std::vector<std::string>;

}  // namespace

TEST(Xml, CallbackOrderOfAnElementWithTextAndAnEmptyChild) {
    int32 before = SYS_MemCount();
    // An empty element gives a start and an end but no data call, not even one with empty text.
    EXPECT_EQ(parse(SYS_XML_TEXT, "<a x=\"1\">hi<b/></a>"),
              (Events{"start(a x=1)", "data(a, 'hi')", "start(b)", "end(b)", "end(a)"}));
    EXPECT_EQ(SYS_MemCount(), before);
}

TEST(Xml, SubsetAndDamagedInput) {
    // The expected list shows how far the reader gets. Damage is not reported as an error: the
    // events before the damaged place are delivered and the parse ends.
    struct Case {
        const char *document;
        Events expected;
    } cases[] = {
        {"<?xml version=\"1.0\"?><r/>", {"start(r)", "end(r)"}},                 // no call for "<?"
        {"<w  id \t=  \"7\" name=\"a b\"/>", {"start(w id=7 name=a b)", "end(w)"}},  // blanks around "="
        {"<w\nid\n=\"1\"/>", {"start(w id=1)", "end(w)"}},
        {"<!-- note --><r/>", {"start(!--)", "data(!--, '')", "start(r)", "end(r)"}},
        {"<a>text", {"start(a)"}},                       // no "<" after the text: stop
        {"<a>x</a", {"start(a)", "data(a, 'x')"}},       // "<" without ">"
        {"<a x=\"1", {}},                                 // unterminated tag
        {"<a x=\"1>2\">t</a>", {"start(a)", "data(a, '2\">t')", "end(a)"}},  // quote cut by ">": no attribute
        {"<a x=1 y=\"2\"/>", {"start(a x=2)", "end(a)"}},  // unquoted: the next two quotes give the value
        {"<a x y=\"2\">", {"start(a x y=2)"}},
        {"<a b=\"1\" broken>", {"start(a b=1)"}},
        {"", {}},
        {"<", {}},
        {">", {}},
        {"<>", {"start()"}},
        {"</>", {"end()"}},
    };
    // Going through parse() also checks that each of these documents returns 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(parse(SYS_XML_TEXT, c.document), c.expected);
    }
}

TEST(Xml, FilesAndArguments) {
    ScratchDir dir("xml");
    writeFile("doc.xml", "<dialog title=\"T\">\n  <button id=\"ok\"/>\n</dialog>\n");
    writeFile("empty.xml", "");
    // Text is delivered once after an opening tag, up to the next "<". The line break between the
    // button and the closing tag follows a child and gives no event.
    EXPECT_EQ(parse(SYS_XML_FILE, "doc.xml"),
              (Events{"start(dialog title=T)", "data(dialog, '\n  ')", "start(button id=ok)", "end(button)",
                      "end(dialog)"}));
    // An empty file opens and yields no events, unlike a missing one, for which SYS_XMLOpen
    // returns null.
    EXPECT_EQ(parse(SYS_XML_FILE, "empty.xml"), Events{});
    EXPECT_EQ(SYS_XMLOpen(SYS_XML_FILE, "missing.xml"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
    // 2 is neither of the two source kinds, so it is refused before the source matters.
    EXPECT_EQ(SYS_XMLOpen(2, "x"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(SYS_XMLParse(nullptr), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(SYS_XMLSetCB(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(SYS_XMLClose(nullptr), -1);

    // Without routines nothing is called; the user pointer is kept.
    int user = 0;
    SYS_XML_p xml = SYS_XMLOpen(SYS_XML_TEXT, "<a><b/></a>");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(SYS_XMLSetCB(xml, nullptr, nullptr, nullptr, &user), 0);
    EXPECT_EQ(xml->user, &user);
    EXPECT_EQ(SYS_XMLParse(xml), 0);
    EXPECT_EQ(SYS_XMLClose(xml), 0);
}

// The program may end inside a callback (the error unit ends it from wherever a failure is reported): the
// framework's end then releases every reader whose parse is under way, the nested one and its outer one.
int32 blocksBeforeParse = 0;
// Releases the readers under way, then reports through the exit code whether the block count is
// back where it began: 0 if so, 1 if not. _exit ends the process at once, without exit handlers or
// static destructors that could release blocks themselves.
void endInside(SYS_XML_p, const char *, int32, char **, char **) {
    _SYS_XMLForgetParses();
    _exit(SYS_MemCount() == blocksBeforeParse ? 0 : 1);
}
// Runs in the outer reader's first start callback and begins a second parse. No SYS_XMLClose
// follows because endInside ends the process before SYS_XMLParse returns.
void parseInner(SYS_XML_p, const char *, int32, char **, char **) {
    SYS_XML_p inner = SYS_XMLOpen(SYS_XML_TEXT, "<inner a=\"1\"/>");
    SYS_XMLSetCB(inner, endInside, nullptr, nullptr, nullptr);
    SYS_XMLParse(inner);
}

TEST(XmlDeathTest, EndingInsideNestedCallbacksLeavesNoReaderBlock) {
    // The statement runs in a child process, so its exit does not end the test program. The code 2
    // at its end sets a parse that came back apart from a leak, which gives 1.
    EXPECT_EXIT(
        {
            blocksBeforeParse = SYS_MemCount();
            SYS_XML_p outer = SYS_XMLOpen(SYS_XML_TEXT, "<outer b=\"2\">text<x/></outer>");
            SYS_XMLSetCB(outer, parseInner, nullptr, nullptr, nullptr);
            SYS_XMLParse(outer);
            _exit(2);  // never reached
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Strings, CutFields) {
    // Index 0 is the first field and an index past the last gives an empty string, not null. Two
    // separators in a row enclose an empty field with an index of its own.
    struct Case {
        const char *source;
        char separator;
        int32 index;
        const char *expected;
    } cases[] = {
        {"a=b=c", '=', 0, "a"}, {"a=b=c", '=', 1, "b"}, {"a=b=c", '=', 2, "c"}, {"a=b=c", '=', 3, ""},
        {"=xy=z", '=', 0, "xy"},  // a leading separator is already counted at index 0
        {"a==b", '=', 1, ""},     {"", '=', 0, ""},       {"abc", ',', 0, "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " #" + std::to_string(c.index));
        char target[32];
        EXPECT_STREQ(SYS_Cut(c.source, target, c.separator, c.index), c.expected);
        // Source and target may be the same buffer; the field is then moved to its start and the
        // rest of the source is lost.
        char inPlace[32];
        strcpy(inPlace, c.source);
        EXPECT_STREQ(SYS_Cut(inPlace, inPlace, c.separator, c.index), c.expected);
    }
    char target[8];
    // A null source or separator 0 gives null here, whereas the numeric variants below return a
    // value in both cases.
    EXPECT_EQ(SYS_Cut(nullptr, target, '=', 0), nullptr);
    EXPECT_EQ(SYS_Cut("a", target, 0, 0), nullptr);

    // The numeric variants must not leave a working copy behind, whether they find a number or
    // not.
    int32 before = SYS_MemCount();
    EXPECT_EQ(SYS_Cuti("10,-20,30", ',', 1), -20);
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so it shows that the unsigned
    // variant does not convert through a signed value.
    EXPECT_EQ(SYS_Cutu("10,4000000000", ',', 1), 4000000000u);
    EXPECT_FLOAT_EQ(SYS_Cutf("1.5;2.25", ';', 1), 2.25f);
    // The index 5 plays no part, since without a separator there are no fields to count.
    EXPECT_EQ(SYS_Cuti("123", 0, 5), 123);  // separator 0: the whole source
    EXPECT_EQ(SYS_Cuti(nullptr, ',', 0), 0);
    // Text that is not a number reads as 0, the same result as a null source, so 0 does not prove
    // that a number was there.
    EXPECT_EQ(SYS_Cuti("x,y", ',', 1), 0);
    EXPECT_EQ(SYS_MemCount(), before);
}

TEST(Strings, InPlaceHelpers) {
    char text[32];
    strcpy(text, "   padded  ");
    EXPECT_STREQ(SYS_TrimLeft(text), "padded  ");
    // Works on the buffer that SYS_TrimLeft has already changed, so just the two trailing blanks
    // are left to remove here.
    EXPECT_STREQ(SYS_Trim(text), "padded");
    strcpy(text, "\tkeep ");
    EXPECT_STREQ(SYS_Trim(text), "\tkeep");  // blanks only
    strcpy(text, "    ");
    EXPECT_STREQ(SYS_Trim(text), "");
    EXPECT_EQ(SYS_Trim(nullptr), nullptr);
    EXPECT_EQ(SYS_TrimLeft(nullptr), nullptr);

    strcpy(text, "a/b/c");
    EXPECT_STREQ(SYS_StrSwap(text, '/', '\\'), "a\\b\\c");
    // Replacing with 0 writes a terminator at the first match, so the string ends there: "a\b\c"
    // becomes "a".
    EXPECT_STREQ(SYS_StrSwap(text, '\\', 0), "a");
    // The byte 0xC4 lies outside ASCII and must come through both conversions unchanged, as must
    // the digits and the hyphen.
    strcpy(text, "MiXeD-09 \xC4");
    EXPECT_STREQ(SYS_StrLwr(text), "mixed-09 \xC4");
    EXPECT_STREQ(SYS_StrUpr(text), "MIXED-09 \xC4");
    // The empty field between the two commas is not counted, although SYS_Cut gives such a field
    // an index. The count is therefore not the highest index plus one.
    EXPECT_EQ(SYS_Items("a,b,,c", ','), 3);
    EXPECT_EQ(SYS_Items("", ','), 0);
    EXPECT_EQ(SYS_Items(nullptr, ','), 0);
}

TEST(Strings, ReplaceAndPercentEncoding) {
    // The replacement is not searched again, or "." to ".." would not end. Matches are taken from
    // the left without overlap, so "aaaa" holds "aa" twice. An empty pattern matches nowhere.
    struct Case {
        const char *text, *pattern, *replacement, *expected;
    } cases[] = {
        {"a.b.c", ".", "..", "a..b..c"}, {"a.b.c", "x", "y", "a.b.c"}, {"aaaa", "aa", "b", "bb"},
        {"abc", "abc", "", ""},          {"abc", "", "z", "abc"},      {"", "a", "b", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The result is a new block even when nothing was replaced, and the caller has to release
        // it.
        char *result = SYS_StrRep(c.text, c.pattern, c.replacement);
        ASSERT_NE(result, nullptr);
        EXPECT_STREQ(result, c.expected);
        SYS_MemFree(&result);
    }
    EXPECT_EQ(SYS_StrRep(nullptr, "a", "b"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);

    char encoded[64], decoded[64];
    // Blank, slash and the byte 0xFF become % and two upper-case hex digits; letters, digits and
    // the dot stay. An escaped byte takes three characters, so the target needs up to three times
    // the source's length.
    EXPECT_STREQ(SYS_Str2Uri("a b/\xFF.1", encoded), "a%20b%2F%FF.1");
    EXPECT_STREQ(SYS_Uri2Str(encoded, decoded), "a b/\xFF.1");
    strcpy(encoded, "50%-%2x%4");  // incomplete or lower-case escapes are copied as they are
    EXPECT_STREQ(SYS_Uri2Str(encoded, decoded), "50%-%2x%4");
    char empty[1] = "";
    // This compares pointers: for an empty source the source itself comes back and not the target,
    // so a caller must use the returned pointer.
    EXPECT_EQ(SYS_Uri2Str(empty, decoded), empty);
    EXPECT_EQ(SYS_Str2Uri(nullptr, encoded), nullptr);
}

namespace {

// Keeps the values in the order of the calls, because a routine entry is called for each line that
// names it and stores nothing itself.
std::vector<std::string> procValues;
void onProc(const char *value) { procValues.push_back(value); }

}  // namespace

TEST(ConfigFiles, LoadLinesIntoTheTable) {
    ScratchDir dir("cfgload");
    // The starting values differ from the results a line can give, so a 0 below proves that the
    // entry was written and 42 that it was not.
    int32 width = -1, copy = -1, height = -1, flags[5] = {-1, -1, -1, -1, -1}, unset = 42;
    float ratio = 0;
    char *title = nullptr, *blank = nullptr;
    // An entry holds a name, the address of the variable, its type and a condition that matters
    // for saving. The entry with a null name ends the table; without it the search would run past
    // the array.
    SYS_CFG_t table[] = {
        {"width", &width, SYS_CFGTYPE_INT, nullptr},
        {"width", &copy, SYS_CFGTYPE_INT, nullptr},  // every entry of the name receives the value
        {"height", &height, SYS_CFGTYPE_INT, nullptr},
        {"f0", &flags[0], SYS_CFGTYPE_BOOL, nullptr},
        {"f1", &flags[1], SYS_CFGTYPE_BOOL, nullptr},
        {"f2", &flags[2], SYS_CFGTYPE_BOOL, nullptr},
        {"f3", &flags[3], SYS_CFGTYPE_BOOL, nullptr},
        {"f4", &flags[4], SYS_CFGTYPE_BOOL, nullptr},
        {"ratio", &ratio, SYS_CFGTYPE_REAL, nullptr},
        {"title", &title, SYS_CFGTYPE_STRING, nullptr},
        {"blank", &blank, SYS_CFGTYPE_STRING, nullptr},
        {"hook", (void *)onProc, SYS_CFGTYPE_PROC, nullptr},
        {"unset", &unset, SYS_CFGTYPE_INT, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    // Long enough to exceed the reader's line limit. The text appended after it looks like a
    // setting and would change unset if the tail were read as a new line.
    std::string longValue(3000, 'v');
    writeFile("settings.cfg",
              "# comment line\n"
              "width = \"800\" # trailing comment\n"
              "height = 600\n"  // unquoted: empty, reads as 0
              "\tf0\t=\t\"yes\"\r\n"
              "f1 = \"1\"\n"
              "f2 = \"True\"\n"  // case counts
              "f3 = \"true\"\n"
              "f4 = \"no\"\n"
              "ratio = \"0.25\"\n"
              "title = \"Hello world\" = \"ignored\"\n"
              "blank = \"unterminated\n"
              "hook = \"called\"\n"
              "unknown = \"x\"\n"
              "hook = \"" + longValue + "unset = \"7\"\n"  // over-long line: its tail is no line of its own
              "\n");
    procValues.clear();
    ASSERT_EQ(SYS_CfgLoad("settings.cfg", table), 0);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(copy, 800);
    // A line whose value has no quotes still counts as a setting: it stores an empty value, which
    // reads as 0 and replaces the -1.
    EXPECT_EQ(height, 0);
    // The accepted spellings of true are "yes", "1" and "true" in exactly this case; other text
    // gives 0 and no error.
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[2], 0);
    EXPECT_EQ(flags[3], 1);
    EXPECT_EQ(flags[4], 0);
    EXPECT_FLOAT_EQ(ratio, 0.25f);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Hello world");
    // An unterminated value gives an allocated empty string, not null, so this variable has to be
    // released like title.
    ASSERT_NE(blank, nullptr);
    EXPECT_STREQ(blank, "");
    // One call comes from the ordinary hook line and one from the over-long line, which still
    // names its variable before it is cut.
    ASSERT_EQ(procValues.size(), 2u);
    EXPECT_EQ(procValues[0], "called");
    EXPECT_EQ(procValues[1], "");  // the cut line lost its closing quote
    EXPECT_EQ(unset, 42);
    SYS_MemFree(&title);
    SYS_MemFree(&blank);

    writeFile("empty.cfg", "");
    EXPECT_EQ(SYS_CfgLoad("empty.cfg", table), 0);
    EXPECT_EQ(SYS_CfgLoad("missing.cfg", table), -1);
    EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
}

TEST(ConfigFiles, NameGivenTwiceKeepsTheLastValueAndNoOtherCopy) {
    ScratchDir dir("cfgtwice");
    char *title = nullptr;
    SYS_CFG_t table[] = {
        {"title", &title, SYS_CFGTYPE_STRING, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    writeFile("twice.cfg", "title = \"first\"\ntitle = \"second\"\ntitle = \"third\"\n");
    // Taken before the load, so the count below covers what the load keeps: one string block, the
    // value of the third line.
    int32 before = SYS_MemCount();
    ASSERT_EQ(SYS_CfgLoad("twice.cfg", table), 0);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "third");
    EXPECT_EQ(SYS_MemCount(), before + 1) << "the copies of the earlier lines are released";
    SYS_MemFree(&title);
}

TEST(ConfigFiles, SaveAndLoadBack) {
    ScratchDir dir("cfgsave");
    // keep and skip are conditions: the table points to them, and an entry is written if its
    // condition is null or points to a nonzero value.
    int32 on = 0, off = 1, number = -12, skip = 0, keep = 1;
    float half = 0.5f;
    char text[] = "some text";
    char *string = text, *none = nullptr;
    SYS_CFG_t table[] = {
        {"on", &on, SYS_CFGTYPE_BOOL, nullptr},
        {"number", &number, SYS_CFGTYPE_INT, &keep},
        {"half", &half, SYS_CFGTYPE_REAL, nullptr},
        {"string", &string, SYS_CFGTYPE_STRING, nullptr},
        {"none", &none, SYS_CFGTYPE_STRING, nullptr},    // null string: nothing written
        {"hook", (void *)onProc, SYS_CFGTYPE_PROC, nullptr},  // routines: nothing written
        {"skipped", &off, SYS_CFGTYPE_BOOL, &skip},      // condition 0: not written
        {nullptr, nullptr, 0, nullptr},
    };
    ASSERT_EQ(SYS_CfgSave("out.cfg", table), 0);
    // Lines follow the order of the table, and values are quoted because the loader reads an
    // unquoted one as empty. Reals are written with six decimals, so smaller digits are lost in a
    // saved file.
    EXPECT_EQ(testutil::readFile("out.cfg"),
              "on = \"false\"\nnumber = \"-12\"\nhalf = \"0.500000\"\nstring = \"some text\"\n");

    // string pointed to the local array, which is no tracked block. Set to null first, it can
    // receive a block from the load that SYS_MemFree may release.
    on = 1, number = 0, half = 0, string = nullptr;
    writeFile("out.cfg", "on = \"true\"\nnumber = \"-12\"\nhalf = \"0.500000\"\nstring = \"some text\"\n");
    ASSERT_EQ(SYS_CfgLoad("out.cfg", table), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(number, -12);
    EXPECT_FLOAT_EQ(half, 0.5f);
    EXPECT_STREQ(string, "some text");
    SYS_MemFree(&string);
}

// A string that would not read back as written (it would end early or add variables) is not saved; the
// rest of the table is, and the save reports the refusal.
TEST(ConfigFiles, SaveRefusesValuesThatWouldNotReadBack) {
    ScratchDir dir("cfgrefuse");
    int32 admin = 0, number = 5;
    // Written as it stands, this value would close its own quotes after x and add a second line,
    // admin = "1", which the next load would accept.
    char injected[] = "x\"\nadmin = \"1";
    // Has no forbidden character; it is refused because its line would be longer than the loader
    // reads, and the closing quote would be cut off.
    std::string longText(3000, 'l');
    char *string = injected, *other = &longText[0];
    SYS_CFG_t table[] = {
        {"string", &string, SYS_CFGTYPE_STRING, nullptr},
        {"other", &other, SYS_CFGTYPE_STRING, nullptr},
        {"number", &number, SYS_CFGTYPE_INT, nullptr},
        {"admin", &admin, SYS_CFGTYPE_BOOL, &admin},  // written only when set
        {nullptr, nullptr, 0, nullptr},
    };
    // The return value -1 does not mean that nothing was written: the file exists and holds the
    // entries that could be saved.
    EXPECT_EQ(SYS_CfgSave("out.cfg", table), -1);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    EXPECT_EQ(testutil::readFile("out.cfg"), "number = \"5\"\n");
    ASSERT_EQ(SYS_CfgLoad("out.cfg", table), 0);
    EXPECT_EQ(admin, 0);
}

// Lines read from a pack keep their line end; the readers drop it just the same.
TEST(ConfigFiles, LoadFromAPackMember) {
    ScratchDir dir("cfgpack");
    // The member mixes a CR LF ending, an empty line and a plain LF, so both endings must be
    // dropped before the value is read.
    ASSERT_TRUE(packAndMount("cfgpack.dat", "cfgpack.cfg", "width = \"640\"\r\n\nheight = \"480\"\n"));
    int32 width = 0, height = 0;
    SYS_CFG_t table[] = {
        {"width", &width, SYS_CFGTYPE_INT, nullptr},
        {"height", &height, SYS_CFGTYPE_INT, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    ASSERT_EQ(SYS_CfgLoad("cfgpack.cfg", table), 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(SYS_CfgSave("cfgpack.cfg", table), -1);  // a pack member cannot be written
    EXPECT_EQ(errGetLastError(), ERR_UNSUPPORTED);
}

// Phrase files live in the program's directory (here: the test program's).
class PhraseFile {
public:
    // SYS_PathGet returns a block that the caller owns, so the path is copied into path_ and the
    // block released before the file is written. This also keeps the block counts of the tests
    // free of it.
    explicit PhraseFile(const std::string &content) {
        char *path = SYS_PathGet(system_dir, name());
        path_ = path;
        SYS_MemFree(&path);
        writeFile(path_, content);
    }
    // Runs when a failed assertion leaves the test early too, so no phrase file stays in the
    // program's directory for the next test.
    ~PhraseFile() { remove(path_.c_str()); }
    // The bare name without a directory, as SYS_LangSetFile expects it; the constructor puts the
    // directory in front for writing.
    static const char *name() { return "test-phrases.lng"; }

private:
    std::string path_;
};

TEST(PhraseFiles, LoadAndLookUp) {
    // Over 5000 characters on one line, so the reader cuts it. The tail assignment at its end must
    // not become a phrase, and the line after it must still be read.
    std::string longLine = "long = \"" + std::string(5000, 'x') + "\" tail = \"no\"\n";
    PhraseFile file("# phrases\n"
                    "\n"
                    "   hello = \"Hello, world\"  # greeting\n"
                    "bye=\"Good bye\"\r\n"
                    "spaced key = \"first word only\"\n"
                    "bare\n" +
                    longLine + "after = \"still here\"\n");
    int32 before = SYS_MemCount();
    SYS_List_p list = SYS_LangSetFile(PhraseFile::name());
    ASSERT_NE(list, nullptr);
    int32 count = 0;
    for (SYS_List_p node = list; node != nullptr; node = node->next) count++;
    // The six are hello, bye, spaced, bare, long and after. The comment and the empty line add
    // none, while a line with a bare key does.
    EXPECT_EQ(count, 6);
    EXPECT_STREQ(SYS_LangGetPhrase(list, "hello"), "Hello, world");
    EXPECT_STREQ(SYS_LangGetPhrase(list, "bye"), "Good bye");
    // The key ends at the first blank, so "spaced key" is stored under spaced and the second word
    // is dropped.
    EXPECT_STREQ(SYS_LangGetPhrase(list, "spaced"), "first word only");
    EXPECT_STREQ(SYS_LangGetPhrase(list, "bare"), "");
    EXPECT_STREQ(SYS_LangGetPhrase(list, "long"), "");  // cut line: its closing quote is gone
    EXPECT_STREQ(SYS_LangGetPhrase(list, "after"), "still here");
    const char *key = "no-such-key";
    // For an unknown key the same pointer comes back, not a copy. A caller can show it as text but
    // must not release it, and can compare pointers to see that the phrase is missing.
    EXPECT_EQ(SYS_LangGetPhrase(list, key), key);
    EXPECT_EQ(SYS_LangGetPhrase(nullptr, key), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    // The hash is the CRC-32 of the key's 5 characters without the terminator. The first node is
    // hello, so the list keeps the order of the file.
    EXPECT_EQ(((SYS_LangItem_p)list->data)->hash, (uint32)crc32(0, (const Bytef *)"hello", 5));
    EXPECT_EQ(SYS_LangDestroy(list), 0);
    EXPECT_EQ(SYS_MemCount(), before);
}

TEST(PhraseFiles, MissingAndEmptyFiles) {
    EXPECT_EQ(SYS_LangSetFile("no-such-phrases.lng"), nullptr);
    EXPECT_EQ(errGetLastError(), ERR_NOT_FOUND);
    PhraseFile file("");
    // A missing and an empty file both give null; the last error, 0 here, is what tells them
    // apart.
    EXPECT_EQ(SYS_LangSetFile(PhraseFile::name()), nullptr);
    EXPECT_EQ(errGetLastError(), 0);
}

// Random documents over the reader's special characters never lead it outside the text.
TEST(Xml, RandomDocumentsParseWithinTheirText) {
    // Mostly characters that steer the reader, with two letters and blanks between them, so that
    // short strings often form broken tags, quotes and attributes.
    static const char alphabet[] = "<>/=\"?! \tax\n";
    uint32_t seed = 99;
    for (int round = 0; round < 2000; round++) {
        std::string document;
        seed = seed * 1664525u + 1013904223u;
        // Lengths run from 0 to 39, so the empty document is among them.
        size_t length = (seed >> 16) % 40;
        for (size_t i = 0; i < length; i++) {
            seed = seed * 1664525u + 1013904223u;
            // One less than sizeof leaves out the terminating zero, which would end the document
            // early.
            document.push_back(alphabet[(seed >> 16) % (sizeof(alphabet) - 1)]);
        }
        int32 before = SYS_MemCount();
        // The events are not compared; parse() itself checks the return value. The block count
        // shows that a broken document leaves no reader or attribute block behind.
        parse(SYS_XML_TEXT, document.c_str());
        EXPECT_EQ(SYS_MemCount(), before) << document;
    }
}
