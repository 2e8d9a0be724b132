/*
 * Checks an ini store that parses text into sections and keys, answers look-ups by exact name and
 * turns itself back into text. Most tests feed text through SetText and compare what TextOf
 * returns, which shows both the parsed content and the order in which it is held. The later tests
 * open inis by file name within temporary folders. There ToString also writes the file when
 * something changed, so the order of edits and TextOf calls decides what is on disk at each check.
 */
#include "Files/IO/IniFile.h"
#include "Files/Support/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// ToString hands over a heap block that the caller must release through MemoryManager, so the text
// is copied before the block goes. For an ini opened by file name the call also saves pending
// changes, and some tests call it just for that.
std::string TextOf(IniFile& ini)
{
    char* text = ini.ToString();
    std::string copy(text);
    MemoryManager::Free(text);
    return copy;
}

struct Lookup {
    const char* section;
    const char* key;
    const char* value; // null: absent
};

struct ParseCase {
    const char* what;
    std::string text;
    // Written form is uniform whatever the input looked like: lines end in CR LF and values are
    // quoted, with double quotes unless the value itself holds one, as x"y does, which gets single
    // quotes.
    const char* written; // the whole ini as ToString gives it
    std::vector<Lookup> lookups;
};

TEST(IniFile, ParsesTextByItsRules)
{
    // A new section or key goes to the front of its list, so [a] with x then y, followed by [b],
    // comes out as [b], [a], y, x. A look-up takes the first match, which is why the later of two
    // sections with one name is found. A key's text runs up to the next '=', even across line ends
    // and headers, so "foo", "[b]" and "x=1" on three lines make one key in [a].
    const ParseCase cases[] = {
        {"header and key with CR LF",
         "[Windows]\r\nSleepMargin=10\r\n",
         "[Windows]\r\nSleepMargin=\"10\"\r\n",
         {{"Windows", "SleepMargin", "10"}, {"windows", "SleepMargin", nullptr}, {"Windows", "sleepmargin", nullptr}}},
        {"lists are held in reverse order",
         "[a]\nx=1\ny=2\n[b]\nz=3\n",
         "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n",
         {{"a", "x", "1"}, {"a", "y", "2"}, {"b", "z", "3"}, {"b", "x", nullptr}}},
        {"only a comment after '=' drops the key",
         "[s]\nk= ;comment\nnext=1",
         "[s]\r\nnext=\"1\"\r\n",
         {{"s", "k", nullptr}, {"s", "next", "1"}}},
        {"'=' last in the text keeps an empty value", "[s]\nk=", "[s]\r\nk=\"\"\r\n", {{"s", "k", ""}}},
        {"spaces around '=' and before a comment",
         "[s]\nkey = value ;comment\nnext = 2 # more\n",
         "[s]\r\nnext=\"2\"\r\nkey=\"value\"\r\n",
         {{"s", "key", "value"}, {"s", "next", "2"}}},
        {"quoted values keep spaces and comment characters",
         "[s]\nq=\"  a #b; c \" ignored ;x\nr='x\"y' tail\nu=\"open\nv=1\n",
         "[s]\r\nv=\"1\"\r\nu=\"open\"\r\nr='x\"y'\r\nq=\"  a #b; c \"\r\n",
         {{"s", "q", "  a #b; c "}, {"s", "r", "x\"y"}, {"s", "u", "open"}, {"s", "v", "1"}}},
        {"a line without '=' joins the next key",
         "[s]\nstray line\nk=v\n",
         "[s]\r\nstray line\nk=\"v\"\r\n",
         {{"s", "k", nullptr}, {"s", "stray line\nk", "v"}}},
        {"comment lines before a header with LF line ends",
         "# top\n;second\n[s]\nk=v\n",
         "[s]\r\nk=\"v\"\r\n",
         {{"s", "k", "v"}}},
        {"two sections of one name: the later one is found",
         "[s]\nk=1\n[s]\nk=2\n",
         "[s]\r\nk=\"2\"\r\n[s]\r\nk=\"1\"\r\n",
         {{"s", "k", "2"}}},
        {"byte-order mark", "\xEF\xBB\xBF[s]\nk=v", "[s]\r\nk=\"v\"\r\n", {{"s", "k", "v"}}},
        {"keys before the first section are ignored",
         "top=1\njunk\n[a]\nx=1",
         "[a]\r\nx=\"1\"\r\n",
         {{"a", "x", "1"}, {"a", "top", nullptr}}},
        {"no section at all", "k=v\nw=2\n", "", {{"", "k", nullptr}}},
        {"a header that never closes ends the parse",
         "[a]\nx=1\n[b\ny=2\n",
         "[a]\r\nx=\"1\"\r\n",
         {{"a", "x", "1"}, {"b", "y", nullptr}, {"a", "y", nullptr}}},
        {"a section name may span lines", "[a\nb]\nk=v", "[a\nb]\r\nk=\"v\"\r\n", {{"a\nb", "k", "v"}}},
        {"the rest of a header line is key text", "[a] x=1\n", "[a]\r\nx=\"1\"\r\n", {{"a", "x", "1"}}},
        {"blank and comment characters before '=' are trimmed, inner ones stay",
         "[a]\nk #;\t=v\nin ner;x=w\n",
         "[a]\r\nin ner;x=\"w\"\r\nk=\"v\"\r\n",
         {{"a", "k", "v"}, {"a", "in ner;x", "w"}}},
        {"empty key and empty section name", "[]\n=v\n", "[]\r\n=\"v\"\r\n", {{"", "", "v"}}},
        {"unquoted value: trailing spaces and tabs dropped, later '=' kept",
         "[a]\nk=v \t \t\nm=a=b\n",
         "[a]\r\nm=\"a=b\"\r\nk=\"v\"\r\n",
         {{"a", "k", "v"}, {"a", "m", "a=b"}}},
        {"CR-only line ends", "[a]\rk=v\r", "[a]\r\nk=\"v\"\r\n", {{"a", "k", "v"}}},
        {"no '=' left: the rest of the text holds nothing",
         "[a]\nx=1\nfoo\n[b]\n",
         "[a]\r\nx=\"1\"\r\n",
         {{"a", "x", "1"}, {"b", "x", nullptr}}},
        {"junk runs into the next key across a header",
         "[a]\nfoo\n[b]\nx=1",
         "[a]\r\nfoo\n[b]\nx=\"1\"\r\n",
         {{"a", "foo\n[b]\nx", "1"}, {"b", "x", nullptr}}},
        {"sections without keys", "[a]\n[b]\n\n[c]", "[c]\r\n[b]\r\n[a]\r\n", {{"b", "x", nullptr}}},
        {"empty text", "", "", {{"a", "b", nullptr}}},
        {"only blanks and a comment", " \t\r\n; nothing [here]", "", {}},
        {"a comment among blanks after a key's value",
         "[a]\nk=v\n   # note\n\tm=2",
         "[a]\r\nm=\"2\"\r\nk=\"v\"\r\n",
         {{"a", "k", "v"}, {"a", "m", "2"}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini;
        ini.SetText(c.text.c_str());
        EXPECT_EQ(TextOf(ini), c.written);
        for (const Lookup& lookup : c.lookups) {
            SCOPED_TRACE(std::string(lookup.section) + " / " + lookup.key);
            const char* fallback = "<default>";
            const char* value = ini.ReadString(lookup.section, lookup.key, fallback);
            if (lookup.value == nullptr) {
                // Both sides are char pointers, so this compares addresses: an absent key must
                // give back the caller's own default pointer, not an equal text.
                EXPECT_EQ(value, fallback);
                EXPECT_EQ(ini.FindKey(lookup.section, lookup.key), nullptr);
            } else
                EXPECT_STREQ(value, lookup.value);
        }
    }
}

// Parsing reverses the lists and writing keeps their order, so three round trips give the first
// text back. Every cut of a tricky text is parsed, which also shows no parse reads past the text.
TEST(IniFile, EveryCutOfATextParsesAndRoundTrips)
{
    // The text packs the awkward forms together: a byte-order mark, an unclosed quote, a header
    // that spans lines, an empty key and a value that is just a comment.
    const std::string text = "\xEF\xBB\xBF; head\n[one]\r\n a = 1 ;c\n\"q\"='x;y' z\nk=\"p#q\n"
                             "[two\n]\n=e\nn= #c\nlast=\"v\" t\n[three]\nw\t=\t9\t\n";
    // The bound is inclusive, so the cuts run from the empty text to the whole one, and some end
    // inside the byte-order mark, a header or a quoted value.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        IniFile first;
        first.SetText(text.substr(0, cut).c_str());
        // The comparison starts from the first written text rather than from the cut, because
        // writing drops comments and changes line ends and quotes.
        std::string once = TextOf(first);
        IniFile second;
        second.SetText(once.c_str());
        IniFile third;
        third.SetText(TextOf(second).c_str());
        EXPECT_EQ(TextOf(third), once);
    }
}

TEST(IniFile, ConvertsNumbersAndFallsBackToDefaults)
{
    IniFile ini;
    ini.SetText("[n]\na=42\nb=-7\nc=12abc\nd=abc\ne=99999999999\nf= 3.5\ng=-1e3\nh=0x10\n");
    EXPECT_EQ(ini.ReadInt("n", "a", 5), 42);
    EXPECT_EQ(ini.ReadInt("n", "b", 5), -7);
    EXPECT_EQ(ini.ReadInt("n", "c", 5), 12);
    // The default is for absent keys. A key that is present but does not start with a number gives
    // 0, not 5, while "12abc" above gives its leading 12.
    EXPECT_EQ(ini.ReadInt("n", "d", 5), 0);
    // 99999999999 does not fit a 32-bit int and comes back capped at the largest one instead of
    // wrapped.
    EXPECT_EQ(ini.ReadInt("n", "e", 5), INT_MAX);
    // Numbers are read as decimal, so the conversion of "0x10" stops at the x and leaves 0.
    EXPECT_EQ(ini.ReadInt("n", "h", 5), 0);
    EXPECT_EQ(ini.ReadInt("n", "missing", 5), 5);
    EXPECT_EQ(ini.ReadInt("none", "a", -3), -3);
    EXPECT_FLOAT_EQ(ini.ReadFloat("n", "f", 1.0f), 3.5f);
    EXPECT_FLOAT_EQ(ini.ReadFloat("n", "g", 1.0f), -1000.0f);
    EXPECT_FLOAT_EQ(ini.ReadFloat("n", "d", 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(ini.ReadFloat("n", "missing", 1.25f), 1.25f);
    // A null section or key name is allowed in a read and gives the default. The std::string on
    // the right makes this a comparison of texts, not of addresses.
    EXPECT_EQ(ini.ReadString(nullptr, "a", "dflt"), std::string("dflt"));
    EXPECT_EQ(ini.ReadString("n", nullptr, "dflt"), std::string("dflt"));
}

TEST(IniFile, WritesPutNewSectionsAndKeysFirst)
{
    IniFile ini;
    ini.SetText("[a]\nx=1\n");
    EXPECT_TRUE(ini.WriteString("a", "y", "2"));
    // A null value is stored as an empty one, and the section it names is created on the way.
    EXPECT_TRUE(ini.WriteString("b", "z", nullptr));
    EXPECT_TRUE(ini.WriteString("a", "x", "one"));
    // Without a section or key name there is nowhere to store the value, so the write is refused
    // and the ini stays as it was.
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("a", nullptr, "v"));
    // Section b and key y were added last and so come first. Key x got a new value but kept its
    // place, since rewriting a key does not move it.
    EXPECT_EQ(TextOf(ini), "[b]\r\nz=\"\"\r\n[a]\r\ny=\"2\"\r\nx=\"one\"\r\n");
    EXPECT_STREQ(ini.ReadString("b", "z", "dflt"), "");
    ASSERT_NE(ini.FindSection("a"), nullptr);
    EXPECT_EQ(ini.FindSection("A"), nullptr);
}

TEST(IniFile, DeletesTheFirstMatch)
{
    IniFile ini;
    ini.SetText("[s]\nk=old\n[s]\nk=new\nj=1\n");
    EXPECT_TRUE(ini.DeleteKey("s", "k"));
    // The later [s] stands in front, so that is where k was deleted. The older [s] still holds
    // k=old, but a look-up stops at the first section of the name and does not go on to the next.
    EXPECT_STREQ(ini.ReadString("s", "k", "dflt"), "dflt");
    EXPECT_FALSE(ini.DeleteKey("s", "k"));
    EXPECT_FALSE(ini.DeleteKey("none", "k"));
    EXPECT_FALSE(ini.DeleteKey("s", nullptr));
    EXPECT_TRUE(ini.DeleteSection("s"));
    // With the front section gone the older [s] is the first match, and its k, untouched by the
    // earlier deletion, can be read again.
    EXPECT_STREQ(ini.ReadString("s", "k", "dflt"), "old");
    EXPECT_TRUE(ini.DeleteSection("s"));
    EXPECT_FALSE(ini.DeleteSection("s"));
    EXPECT_FALSE(ini.DeleteSection(nullptr));
    EXPECT_EQ(TextOf(ini), "");
}

TEST(IniFile, ValuesReadBackWholeOrUpToTheirLineEnd)
{
    IniFile ini;
    ini.SetText("[s]\n");
    ini.WriteString("s", "quoted", "say \"hi\"");
    // This value holds both kinds of quote, so neither can enclose it cleanly. Double quotes are
    // used, and reading it back ends at the first inner one, giving "it's " with its trailing
    // space.
    ini.WriteString("s", "both", "it's \"x\"");
    // Only the part before the line end is written. Otherwise the rest would be read back as a key
    // of its own, which the FindKey check for "second" rules out.
    ini.WriteString("s", "lines", "first\nsecond=bad");
    ini.WriteString("s", "after", "kept");
    std::string text = TextOf(ini);
    EXPECT_EQ(text, "[s]\r\nafter=\"kept\"\r\nlines=\"first\"\r\nboth=\"it's \"x\"\"\r\nquoted='say \"hi\"'\r\n");
    IniFile reread;
    reread.SetText(text.c_str());
    EXPECT_STREQ(reread.ReadString("s", "quoted", ""), "say \"hi\"");
    EXPECT_STREQ(reread.ReadString("s", "both", ""), "it's ");
    EXPECT_STREQ(reread.ReadString("s", "lines", ""), "first");
    EXPECT_STREQ(reread.ReadString("s", "after", ""), "kept");
    EXPECT_EQ(reread.FindKey("s", "second"), nullptr);
}

TEST(IniFile, ReleasesEveryBlock)
{
    // The count is taken before the inner scope opens and compared after it closes, so the ini's
    // destructor has run by then and whatever it failed to release shows up.
    uint32_t before = MemoryManager::HeapBlockCount();
    {
        IniFile ini;
        ini.SetText("[a]\nx=1\ny=2\n[b]\nz=3\n");
        // Parsing again over a filled ini, overwriting a value and deleting a key or section each
        // drop blocks that were in use, so the steps from here on cover those paths.
        ini.SetText("[c]\nw=4\n");
        ini.WriteString("d", "k", "v");
        ini.WriteString("c", "w", "5");
        ini.DeleteKey("c", "w");
        ini.WriteString("e", "k", "v");
        ini.DeleteSection("e");
        MemoryManager::Free(ini.ToString());
    }
    EXPECT_EQ(MemoryManager::HeapBlockCount(), before);
}

// The ini files below live in a temporary save area and bundle; the current directory is the
// bundle.
class IniFileOnDisk : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/zv_inifile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The path is resolved because the temporary folder may be reached through a link.
        root = fs::canonical(pattern);
        bundle = root / "bundle";
        save = root / "save";
        fs::create_directories(bundle);
        fs::create_directories(save);
        // Kept before the switch, since TearDown must return to it.
        previousDirectory = fs::current_path();
        fs::current_path(bundle);
        LoadSave_SetBundleDirectory(bundle.string().c_str());
        LoadSave_SetSaveDirectory(save.string().c_str());
    }

    void TearDown() override
    {
        // The process leaves the bundle before the tree is removed, so later tests do not run in a
        // deleted directory.
        fs::current_path(previousDirectory);
        LoadSave_SetBundleDirectory(nullptr);
        LoadSave_SetSaveDirectory(nullptr);
        fs::remove_all(root);
    }

    // Makes the parent folders first, as an ofstream does not create them. Binary mode keeps CR LF
    // and LF exactly as given.
    static void Put(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
    // proves that the file exists.
    static std::string Get(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path root, bundle, save, previousDirectory;
};

TEST_F(IniFileOnDisk, ReadsTheSaveAreaCopyFirstThenTheBundle)
{
    Put(bundle / "options.ini", "[Windows]\r\nSleepMargin=10\r\n");
    IniFile fromBundle("options.ini", true);
    EXPECT_EQ(fromBundle.ReadInt("Windows", "SleepMargin", 1), 10);

    // The same name now exists in both places with different numbers, so 20 rather than 10 shows
    // which copy was read.
    Put(save / "options.ini", "[Windows]\r\nSleepMargin=20\r\n");
    IniFile fromSave("options.ini", false);
    EXPECT_EQ(fromSave.ReadInt("Windows", "SleepMargin", 1), 20);

    IniFile missing("absent.ini", true);
    // Parse reports the missing file, yet the ini remains usable as an empty one.
    EXPECT_FALSE(missing.Parse());
    EXPECT_STREQ(missing.ReadString("Windows", "SleepMargin", "dflt"), "dflt");
    EXPECT_EQ(TextOf(missing), "");

    IniFile unnamed;
    EXPECT_FALSE(unnamed.Parse());
}

TEST_F(IniFileOnDisk, WritesBackReversedIntoTheSaveAreaWhenChanged)
{
    Put(bundle / "cfg/game.ini", "[a]\nx=1\ny=2\n");
    IniFile ini("cfg/game.ini", true);
    EXPECT_EQ(TextOf(ini), "[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
    EXPECT_FALSE(fs::exists(save / "cfg/game.ini")) << "an unchanged ini is not written";

    // Writing the value a key already has still counts as a change, so the text stays the same but
    // the next TextOf saves it. The save goes to the save area, and the bundle's file keeps its
    // old bytes.
    ini.WriteString("a", "y", "2");
    std::string text = TextOf(ini);
    EXPECT_EQ(text, "[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
    EXPECT_EQ(Get(save / "cfg/game.ini"), text);
    EXPECT_EQ(Get(bundle / "cfg/game.ini"), "[a]\nx=1\ny=2\n");

    // Written once: the change flag is clear until the next change.
    fs::remove(save / "cfg/game.ini");
    // Called for its side effect: if the change flag were still set, the removed file would come
    // back.
    TextOf(ini);
    EXPECT_FALSE(fs::exists(save / "cfg/game.ini"));
    EXPECT_TRUE(ini.DeleteKey("a", "x"));
    TextOf(ini);
    EXPECT_EQ(Get(save / "cfg/game.ini"), "[a]\r\ny=\"2\"\r\n");
}

TEST_F(IniFileOnDisk, FlushCommandWritesAtOnceAndStoresNothing)
{
    IniFile ini("flush.ini", true);
    EXPECT_TRUE(ini.WriteString("s", "k", "v"));
    // The command takes effect just for this exact key and the value "NOW" in capitals. The
    // lower-case value and the other key below are accepted with true but write nothing.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "now"));
    EXPECT_FALSE(fs::exists(save / "flush.ini"));
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW"));
    EXPECT_FALSE(fs::exists(save / "flush.ini"));
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(Get(save / "flush.ini"), "[s]\r\nk=\"v\"\r\n");
    // Command writes are taken out before storage, so their section must not show up in look-ups
    // or in the file.
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", nullptr));
    EXPECT_EQ(TextOf(ini), "[s]\r\nk=\"v\"\r\n");
}

TEST_F(IniFileOnDisk, NamesOutsideTheAreasAreNeitherReadNorWritten)
{
    Put(root / "outside/secret.ini", "[s]\nk=v\n");
    // Bundle and save area both lie directly below root, so one step up from either leads to this
    // file. It exists and could be found, which makes the empty result meaningful.
    IniFile ini("../outside/secret.ini", true);
    EXPECT_EQ(ini.FindSection("s"), nullptr);
    // The write marks the ini as changed, so the TextOf call after it has a reason to save; the
    // file outside must still keep its bytes.
    ini.WriteString("s", "k", "overwritten");
    TextOf(ini);
    EXPECT_EQ(Get(root / "outside/secret.ini"), "[s]\nk=v\n");

    // Two steps up from either area is the parent of root, so this also checks that no folder is
    // created out there.
    IniFile escape("../../zv_inifile_escape/x.ini", true);
    escape.WriteString("s", "k", "v");
    TextOf(escape);
    EXPECT_FALSE(fs::exists(root.parent_path() / "zv_inifile_escape"));
}
} // namespace
