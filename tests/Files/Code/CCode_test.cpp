/*
 * Checks how CCode records take their fields from the tables in g_CodeTables, which point into
 * file images built in memory. A test calls Build to lay out code entries, Install to point the
 * tables at them, and then constructs records by index and compares them with the bytes that were
 * written. BuildDebug adds source texts and line tables and has to follow Install, which clears
 * the whole table structure. Records link themselves into a global list, so the fixture notes the
 * list before each test and expects it unchanged afterwards. Further tests cover verification
 * before the first run, reading debug data on demand, and the single console report that each kind
 * of damage gives.
 */
#include "Files/Code/Code_Code.h"

#include "Files/Base/Console.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_FastOps.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Verify.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Builds a small block of game-file or debug-symbol bytes; offsets count from its first byte.
class Image {
public:
    uint32_t Here() const { return static_cast<uint32_t>(m_bytes.size()); }

    // Appends a word and returns the offset where it starts, so that a caller can write a zero now
    // and fill it in later with Set. The copy goes through memcpy because the position need not be
    // aligned.
    uint32_t U32(uint32_t value)
    {
        const uint32_t at = Here();
        m_bytes.resize(at + 4);
        std::memcpy(&m_bytes[at], &value, 4);
        return at;
    }

    uint32_t U16(uint16_t value)
    {
        const uint32_t at = Here();
        m_bytes.resize(at + 2);
        std::memcpy(&m_bytes[at], &value, 2);
        return at;
    }

    // Keeps the terminating zero and pads to a multiple of four, so that words appended next are
    // aligned again. "ctor" takes five bytes and, from an aligned start, fills eight.
    uint32_t Text(const char* text)
    {
        const uint32_t at = Here();
        m_bytes.insert(m_bytes.end(), text, text + std::strlen(text) + 1);
        while (m_bytes.size() % 4 != 0)
            m_bytes.push_back(0);
        return at;
    }

    // Overwrites four bytes that must already exist. The change goes to m_bytes alone; Data and At
    // show it after the next Finish.
    void Set(uint32_t at, uint32_t value) { std::memcpy(&m_bytes[at], &value, 4); }

    // The bytes in word-aligned storage.
    void Finish()
    {
        // Rounds up to whole words, leaving zeros after the last byte, while Size still gives the
        // unrounded length. Finish may move the storage, so pointers taken earlier from Data or At
        // have to be taken again.
        m_words.assign((m_bytes.size() + 3) / 4, 0);
        std::memcpy(m_words.data(), m_bytes.data(), m_bytes.size());
    }

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(m_words.data()); }
    size_t Size() const { return m_bytes.size(); }
    uint8_t* At(uint32_t offset) { return Data() + offset; }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<uint32_t> m_words;
};

// Collects what goes to the error console.
struct CaptureConsole : tagIConsole {
    // Each call becomes one element of lines, which lets the tests count reports. Text beyond 1023
    // characters is cut off. The format attribute counts the hidden this as argument 1, hence 2
    // and 3.
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        lines.emplace_back(text);
    }
    std::vector<std::string> lines;
};

// One code entry as Build is to write it. The older form has room for just the name offset and the
// length, so locals, argumentWord and parentOffset are ignored there.
struct EntryLayout {
    const char* name; // null: name offset 0
    uint16_t locals;
    uint16_t argumentWord;
    uint32_t parentOffset;
    std::vector<uint32_t> code;
};

// A game file with a code table whose entries are laid out as the code chunk has them.
class CodeRecords : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedConsole = ErrorConsole;
        ErrorConsole = &m_console;
        // Records from outside the test may already be listed, so list checks compare against this
        // head and count instead of null and zero.
        m_listHead = g_pCCodeList;
        m_listCount = g_CCodeCount;
    }

    void TearDown() override
    {
        ErrorConsole = m_savedConsole;
        // The tables point into m_file and m_debug, which die with the fixture.
        g_CodeTables = {};
        // Records made in the test body are gone by now, so a difference here means that one was
        // leaked or was not unlinked properly.
        EXPECT_EQ(g_pCCodeList, m_listHead);
        EXPECT_EQ(g_CCodeCount, m_listCount);
    }

    // Lays out entries (newer or older form), their bytecode and names; returns entry offsets.
    std::vector<uint32_t> Build(const std::vector<EntryLayout>& entries, bool newer)
    {
        // Build appends to m_file and m_codeOffsets, so a test calls it once. The count word lands
        // at offset 8, which puts the offset table at 12, with one slot for each entry.
        m_file.U32(0x4D524F46); // "FORM"
        m_file.U32(0);
        m_tableOffset = m_file.U32(static_cast<uint32_t>(entries.size())) + 4;
        for (size_t i = 0; i < entries.size(); ++i)
            m_file.U32(0);
        std::vector<uint32_t> entryOffsets;
        std::vector<uint32_t> codeFields;
        for (size_t i = 0; i < entries.size(); ++i) {
            const EntryLayout& e = entries[i];
            // A newer entry takes 20 bytes: name offset at 0, byte length at 4, locals at 8,
            // argument word at 10, distance to the bytecode at 12, parent offset at 16. An older
            // one has its code directly at 8.
            const uint32_t at = m_file.U32(0);
            m_file.Set(m_tableOffset + 4 * uint32_t(i), at);
            entryOffsets.push_back(at);
            m_file.U32(static_cast<uint32_t>(e.code.size() * 4));
            if (newer) {
                m_file.U16(e.locals);
                m_file.U16(e.argumentWord);
                codeFields.push_back(m_file.U32(0));
                m_file.U32(e.parentOffset);
            } else {
                for (uint32_t w : e.code)
                    m_file.U32(w);
            }
        }
        // Bytecode and names come after all the entries, each name behind its own code. A last
        // entry without a name therefore leaves its bytecode as the end of the file.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (newer) {
                const uint32_t code = m_file.Here();
                m_codeOffsets.push_back(code);
                for (uint32_t w : entries[i].code)
                    m_file.U32(w);
                // The field holds a distance counted from the field itself, not a file offset:
                // code at 84 with its field at 36 is stored as 48.
                m_file.Set(codeFields[i], code - codeFields[i]);
            }
            if (entries[i].name != nullptr)
                m_file.Set(entryOffsets[i], m_file.Text(entries[i].name));
        }
        m_newer = newer;
        return entryOffsets;
    }

    void Install()
    {
        m_file.Finish();
        // Clears the debug fields as well, so debug tables and debugPending must be set after this
        // call.
        g_CodeTables = {};
        g_CodeTables.fileBase = m_file.Data();
        g_CodeTables.fileSize = m_file.Size();
        g_CodeTables.codeOffsets = m_file.At(m_tableOffset);
        // The count is read back from the word in front of the offset table, where Build put it.
        uint32_t count;
        std::memcpy(&count, m_file.At(m_tableOffset - 4), 4);
        g_CodeTables.codeCount = static_cast<int32_t>(count);
        g_CodeTables.newerBytecode = m_newer;
    }

    Image m_file;
    // File offset of the first slot in the entry-offset table; the entry count is the word before
    // it.
    uint32_t m_tableOffset = 0;
    std::vector<uint32_t> m_codeOffsets; // newer form: where each entry's bytecode was put
    bool m_newer = true;
    CaptureConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    CCode* m_listHead = nullptr;
    int32_t m_listCount = 0;
};

TEST_F(CodeRecords, NewerEntryGivesBytecodeNameAndCounts)
{
    const auto entries = Build(
        {{"zvl_Script_first", 1, 0x0000, 0, {0x11, 0x22}}, {"zvl_Script_second", 5, 0x2003, 8, {0xA0, 0xB0, 0xC0}}},
        true);
    Install();

    CCode code(1);
    ASSERT_NE(code.bytecode, nullptr);
    EXPECT_EQ(code.bytecode->size, 12);
    EXPECT_EQ(code.bytecode->words[0], 0xA0u);
    EXPECT_EQ(code.bytecode->words[2], 0xC0u);
    EXPECT_EQ(code.bytecode->locals, 5);
    // The bytecode keeps the raw argument word, while the record holds it split: 0x2003 gives a
    // count of 3 and the arguments flag.
    EXPECT_EQ(code.bytecode->arguments, 0x2003);
    EXPECT_STREQ(code.name, "zvl_Script_second");
    uint32_t nameOffset;
    std::memcpy(&nameOffset, m_file.At(entries[1]), 4);
    EXPECT_EQ(code.name, reinterpret_cast<const char*>(m_file.At(nameOffset))) << "the name points into the file";
    // The words are used where they lie in the image, not copied, so the image must outlive the
    // record.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(code.bytecode->words), m_file.At(m_codeOffsets[1]));
    EXPECT_EQ(code.index, 1);
    EXPECT_EQ(code.kind, 1);
    EXPECT_EQ(code.state, 1);
    EXPECT_EQ(code.locals, 5u);
    EXPECT_EQ(code.arguments, 3u);
    EXPECT_EQ(code.flags, CODE_FLAG_ARGUMENTS);
    EXPECT_EQ(code.parentOffset, 8u);
    // With no debug data an existing entry has a null source. An empty record has "" instead, so
    // the two can be told apart.
    EXPECT_EQ(code.source, nullptr);
    EXPECT_EQ(code.text, code.source);
    EXPECT_EQ(code.lineTable, nullptr);
    EXPECT_EQ(code.staticObject, nullptr);
    EXPECT_FALSE(code.unlisted);
    EXPECT_TRUE(m_console.lines.empty());
}

// The low 13 bits are the count and the top three become flags: 0xFFFF gives 0x1FFF and 7, and
// 0x8001 gives 1 with the no-locals flag.
TEST_F(CodeRecords, ArgumentWordSplitsIntoCountAndFlags)
{
    struct Case {
        uint16_t word;
        uint32_t arguments;
        uint32_t flags;
    } cases[] = {
        {0x2003, 3, CODE_FLAG_ARGUMENTS},
        {0x4000, 0, CODE_FLAG_KEEP_LOCALS},
        {0x8001, 1, CODE_FLAG_NO_LOCALS},
        {0xFFFF, 0x1FFF, 7},
        {0x1FFF, 0x1FFF, 0},
    };
    std::vector<EntryLayout> layouts;
    for (const Case& c : cases)
        layouts.push_back({"f", 0, c.word, 0, {0}});
    Build(layouts, true);
    Install();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].word);
        CCode code(static_cast<int32_t>(i));
        EXPECT_EQ(code.arguments, cases[i].arguments);
        EXPECT_EQ(code.flags, cases[i].flags);
        ASSERT_NE(code.bytecode, nullptr);
        EXPECT_EQ(code.bytecode->arguments, cases[i].word);
    }
}

TEST_F(CodeRecords, IndexBit31MarksAConstructor)
{
    Build({{"a", 0, 0, 0, {1}}, {"ctor", 2, 0x2001, 0, {2}}}, true);
    Install();
    // Bit 31 is stripped before the lookup, so 0x80000001 reads entry 1. The constructor flag is
    // then joined with the flag from the argument word 0x2001 instead of replacing it.
    CCode code(static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(code.index, 1);
    EXPECT_EQ(code.flags, CODE_FLAG_CONSTRUCTOR | CODE_FLAG_ARGUMENTS);
    EXPECT_STREQ(code.name, "ctor");
    ASSERT_NE(code.bytecode, nullptr);
    EXPECT_EQ(code.bytecode->words[0], 2u);
}

TEST_F(CodeRecords, OlderEntryHasItsBytecodeAfterTheLength)
{
    // The low half of the first word, 0x2003, would pass for an argument word of three arguments,
    // so reading it as a count would show up in the zero checks below.
    const auto entries = Build({{"zvl_Object_obj_player_Create_0", 0, 0, 0, {0xE0FF2003, 0x55}}}, false);
    Install();
    CCode code(static_cast<int32_t>(0x80000000u));
    ASSERT_NE(code.bytecode, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(code.bytecode->words), m_file.At(entries[0] + 8));
    EXPECT_EQ(code.bytecode->size, 8);
    EXPECT_STREQ(code.name, "zvl_Object_obj_player_Create_0");
    // Older entries carry no counts: the first instruction is not read as one.
    EXPECT_EQ(code.bytecode->locals, 0);
    EXPECT_EQ(code.bytecode->arguments, 0);
    EXPECT_EQ(code.locals, 0u);
    EXPECT_EQ(code.arguments, 0u);
    EXPECT_EQ(code.parentOffset, 0u);
    EXPECT_EQ(code.flags, CODE_FLAG_CONSTRUCTOR);
}

TEST_F(CodeRecords, CodeEndingTheFileWithAScriptCallBehindAnExitPreparesInsideIt)
{
    // exit.i, then call.i of a script: words no run reaches, so no verifier looks at them. Without
    // a name they are the file's last bytes, and the preparation must read nothing after them.
    Build({{nullptr, 0, 0, 0, {0x9D090000u, 0xD9020000u, 100002u}}}, true);
    Install();
    CCode code(0);
    ASSERT_NE(code.bytecode, nullptr);
    // Guards the setup: if anything followed the code, a read past its end would still land inside
    // the file.
    ASSERT_EQ(reinterpret_cast<uint8_t*>(code.bytecode->words) + code.bytecode->size, m_file.Data() + m_file.Size());
    code.bytecode->Prepare();
    ASSERT_NE(code.bytecode->fastOpTable, nullptr);
    // The table is indexed by code word: word 0 is the exit, word 1 the call, and word 2 the
    // call's operand.
    EXPECT_EQ(code.bytecode->fastOpTable[1], VM_FAST_CALL_SCRIPT);
    EXPECT_NE(code.bytecode->fusedTable, nullptr);
    EXPECT_TRUE(m_console.lines.empty());
}

TEST_F(CodeRecords, EmptyBytecodeAndMissingNameAreKeptAsSuch)
{
    // The code offset here equals the file size, 36, and is accepted because the length is zero.
    // The result is a bytecode object of size 0, not the null that an entry out of range gives.
    Build({{nullptr, 0, 0, 0, {}}}, true);
    Install();
    CCode code(0);
    EXPECT_EQ(code.name, nullptr);
    ASSERT_NE(code.bytecode, nullptr);
    EXPECT_EQ(code.bytecode->size, 0);
    EXPECT_TRUE(m_console.lines.empty());
}

TEST_F(CodeRecords, IndexPastTheTableGivesAnEmptyRecord)
{
    Build({{"only", 0, 0, 0, {1}}}, true);
    Install();
    // The table has one entry, so index 1 is the first one past it. 0x80000001 checks that the
    // constructor bit is removed before the range test and still reaches the flags. Such indices
    // are not an error, so nothing is reported.
    for (uint32_t raw : {1u, 7u, 0x80000001u}) {
        SCOPED_TRACE(raw);
        CCode code(static_cast<int32_t>(raw));
        EXPECT_EQ(code.index, static_cast<int32_t>(raw & 0x7FFFFFFF));
        EXPECT_EQ(code.bytecode, nullptr);
        EXPECT_EQ(code.lineTable, nullptr);
        EXPECT_EQ(code.name, nullptr);
        ASSERT_NE(code.source, nullptr);
        EXPECT_STREQ(code.source, "");
        EXPECT_EQ(code.text, code.source);
        EXPECT_EQ(code.flags, raw & CODE_FLAG_CONSTRUCTOR);
    }
    EXPECT_TRUE(m_console.lines.empty());
}

// Nothing is installed, so even index 0 is past the empty table.
TEST_F(CodeRecords, NoGameFileGivesEmptyRecords)
{
    CCode code(0);
    EXPECT_EQ(code.bytecode, nullptr);
    EXPECT_STREQ(code.source, "");
}

// Code is verified before its first run, once per entry: sound code passes, unsound code is refused
// with the entry's name and the pc every time it is asked for, and another entry over the same
// unsound words is refused too.
TEST_F(CodeRecords, EachEntryIsVerifiedBeforeItFirstRuns)
{
    // push.i 1 / popz.i / exit.i; popz.v on an empty stack / exit.i
    const std::vector<uint32_t> sound = {0x84020001u, 0x9E020000u, 0x9D020000u};
    const std::vector<uint32_t> unsound = {0x9E050000u, 0x9D020000u};
    Build({{"zvl_Script_sound", 0, 0, 0, sound}, {"zvl_Script_bad", 0, 0, 0, unsound}}, true);
    Install();
    const VMServices saved = g_VMServices;
    // The stub answers for a game without scripts. The whole service table is saved first and put
    // back at the end, since it is shared by all tests in the process.
    g_VMServices.scriptCount = [] { return 0; };
    VM_ForgetVerifiedCode();

    CCode good(0);
    CCode bad(1);
    // The marker text shows that a successful check leaves the caller's buffer alone.
    char message[256] = "untouched";
    EXPECT_TRUE(VM_VerifyBeforeRun(&good, message, sizeof message));
    EXPECT_STREQ(message, "untouched");
    // The second round checks that a refusal is repeated with its full message, not just
    // remembered as a failure.
    for (int ask = 0; ask < 2; ++ask) {
        SCOPED_TRACE(ask);
        EXPECT_FALSE(VM_VerifyBeforeRun(&bad, message, sizeof message));
        EXPECT_STREQ(message, "code zvl_Script_bad pc 0: pops below the stack base");
    }
    // A second record over entry 1 gets the same refusal; a null buffer of size 0 is allowed when
    // the message is not wanted.
    CCode again(1);
    EXPECT_FALSE(VM_VerifyBeforeRun(&again, nullptr, 0));
    CCode expression(0x7FFFFFFF); // past the table: verified where it is made
    EXPECT_TRUE(VM_VerifyBeforeRun(&expression, nullptr, 0));
    VM_ForgetVerifiedCode();
    g_VMServices = saved;
}

// An entry of fewer than four bytes of code at an offset that is not a word's: its words would be
// copied out to be read aligned, and there are none (no copy, nothing read past the entry).
TEST_F(CodeRecords, AShortEntryAtAnUnalignedOffsetIsVerifiedWithNothingToRead)
{
    for (const uint32_t length : {0u, 1u, 3u}) {
        SCOPED_TRACE(length);
        // Older form: the entry {name offset 0, length} at offset 1, its bytes right after it.
        alignas(4) uint8_t file[16] = {};
        // The name offset fills bytes 1 to 4 and the length bytes 5 to 8, so the code starts at 9.
        // Even the longest case ends at 12, inside the 16 bytes.
        std::memcpy(file + 5, &length, 4);
        alignas(4) const uint32_t offsets[1] = {1};
        g_CodeTables = {};
        g_CodeTables.fileBase = file;
        g_CodeTables.fileSize = sizeof file;
        g_CodeTables.codeOffsets = reinterpret_cast<const uint8_t*>(offsets);
        g_CodeTables.codeCount = 1;
        g_CodeTables.newerBytecode = false;
        const VMServices saved = g_VMServices;
        g_VMServices.scriptCount = [] { return 0; };
        // Each round reuses index 0 for a different entry, so what was remembered about the
        // previous one has to go first.
        VM_ForgetVerifiedCode();
        CCode code(0);
        char message[256] = "";
        EXPECT_TRUE(VM_VerifyBeforeRun(&code, message, sizeof message)) << message;
        VM_ForgetVerifiedCode();
        g_VMServices = saved;
        // The file and offset arrays last for one round, so the tables must not keep pointing at
        // them.
        g_CodeTables = {};
    }
}

// No file is installed: empty records are listed like full ones, which is all that this test
// needs. New records go in at the head, and next leads to the older one.
TEST_F(CodeRecords, ListHoldsNewestFirstAndUnlinksInAnyOrder)
{
    auto* a = new CCode(0);
    auto* b = new CCode(1);
    auto* c = new CCode(2);
    EXPECT_EQ(g_CCodeCount, m_listCount + 3);
    EXPECT_EQ(g_pCCodeList, c);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, m_listHead);

    // Removing b must join its neighbours, so c now leads to a; the head does not change.
    delete b; // from the middle
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(g_CCodeCount, m_listCount + 2);
    delete c; // newest first: reverse order of creation
    delete a;
    EXPECT_EQ(g_pCCodeList, m_listHead);
    EXPECT_EQ(g_CCodeCount, m_listCount);
}

TEST_F(CodeRecords, UnlistedRecordLeavesTheListAlone)
{
    auto* a = new CCode(0);
    auto* b = new CCode(1);
    b->Unlist();
    EXPECT_TRUE(b->unlisted);
    EXPECT_EQ(g_pCCodeList, a);
    EXPECT_EQ(g_CCodeCount, m_listCount + 1);
    // The count must not drop twice for one record, neither on a second Unlist nor when the
    // destructor runs on a record that has already left the list.
    b->Unlist();
    EXPECT_EQ(g_CCodeCount, m_listCount + 1) << "a second unlisting changes nothing";
    delete b;
    EXPECT_EQ(g_pCCodeList, a);
    EXPECT_EQ(g_CCodeCount, m_listCount + 1);
    delete a;
}

TEST_F(CodeRecords, RecordsLeaveTheListInAnyOrder)
{
    std::vector<CCode*> records;
    for (int32_t i = 0; i < 6; i++)
        records.push_back(new CCode(i));
    // The middle, the newest, the oldest, then the rest: the list keeps the others, newest first.
    for (size_t gone : {2u, 5u, 0u, 3u}) {
        delete records[gone];
        records[gone] = nullptr;
        std::vector<CCode*> listed;
        // The walk stops at the head saved in SetUp, so records from outside the test are not
        // counted.
        for (CCode* code = g_pCCodeList; code != m_listHead; code = code->next)
            listed.push_back(code);
        std::vector<CCode*> expected;
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (*it != nullptr)
                expected.push_back(*it);
        EXPECT_EQ(listed, expected) << "after deleting record " << gone;
        EXPECT_EQ(g_CCodeCount, m_listCount + int32_t(expected.size()));
    }
    delete records[1];
    delete records[4];
    EXPECT_EQ(g_pCCodeList, m_listHead);
    EXPECT_EQ(g_CCodeCount, m_listCount);
}

// Debug-symbol data: per-code source-text records and line tables.
class CodeDebugData : public CodeRecords {
protected:
    // Requires Install to have run. Source text is reached in two steps: the slot for a code index
    // leads to a record, which holds the offset of the text. A line table also takes two: the code
    // index gives a line-table index, which selects an offset in debugLineTables. There lies a
    // count followed by that many words.
    void BuildDebug(bool withSecondTable)
    {
        m_debug.U32(0x4D524F46);
        m_debug.U32(0);
        const uint32_t textA = m_debug.Text("var a = 1;\nreturn a;");
        m_recordA = m_debug.U32(textA);
        m_recordNone = m_debug.U32(0);
        m_lineTableA = m_debug.U32(3);
        m_debug.U32(10);
        m_debug.U32(20);
        m_debug.U32(30);
        // Slots for codes 0 to 2: a record with text, a record holding 0, and no record at all.
        m_texts = m_debug.U32(m_recordA);
        m_debug.U32(m_recordNone);
        m_debug.U32(0);
        // Code 0 uses line table 0, code 1 uses table 1, whose offset is 0 when present, and code
        // 2 names table 5, which does not exist.
        m_lineIndices = m_debug.U32(0);
        m_debug.U32(1);
        m_debug.U32(5);
        m_lineTables = m_debug.U32(m_lineTableA);
        if (withSecondTable)
            m_debug.U32(0);
        m_debug.U32(0x41414141); // no terminator in the last bytes
        // Finish comes before the pointers are taken, since it fills the storage that they point
        // into.
        m_debug.Finish();
        g_CodeTables.debugBase = m_debug.Data();
        g_CodeTables.debugSize = m_debug.Size();
        g_CodeTables.debugTexts = m_debug.At(m_texts);
        g_CodeTables.debugTextCount = 3;
        g_CodeTables.debugLineIndices = m_debug.At(m_lineIndices);
        g_CodeTables.debugLineIndexCount = 3;
        g_CodeTables.debugLineTables = m_debug.At(m_lineTables);
        g_CodeTables.debugLineTableCount = withSecondTable ? 2 : 1;
    }

    Image m_debug;
    // Offsets into m_debug, kept so that a test can find a structure again or overwrite one of its
    // words.
    uint32_t m_recordA = 0, m_recordNone = 0, m_lineTableA = 0;
    uint32_t m_texts = 0, m_lineIndices = 0, m_lineTables = 0;
};

TEST_F(CodeDebugData, SourceTextAndLineTableComeFromTheDebugData)
{
    Build({{"a", 0, 0, 0, {1}}, {"b", 0, 0, 0, {2}}, {"c", 0, 0, 0, {3}}}, true);
    Install();
    BuildDebug(true);

    CCode a(0);
    EXPECT_STREQ(a.source, "var a = 1;\nreturn a;");
    EXPECT_EQ(a.text, a.source);
    ASSERT_NE(a.lineTable, nullptr);
    // The words start after the count, which is why the address is four bytes past the table's
    // offset; three words make a size of 12.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(a.lineTable->words), m_debug.At(m_lineTableA + 4));
    EXPECT_EQ(a.lineTable->size, 12);
    EXPECT_EQ(a.lineTable->words[2], 30u);

    CCode b(1); // text record holds 0; its line table offset is 0
    EXPECT_EQ(b.source, nullptr);
    EXPECT_EQ(b.lineTable, nullptr);
    CCode c(2); // no text record; its line-table index is past the table
    EXPECT_EQ(c.source, nullptr);
    EXPECT_EQ(c.lineTable, nullptr);
    EXPECT_TRUE(m_console.lines.empty());
}

// The debug data read only when a record first asks for its source: records made before then get
// theirs at that moment, and the reader runs once.
TEST_F(CodeDebugData, RecordsMadeBeforeTheDebugDataIsReadGetItOnFirstNeed)
{
    Build({{"a", 0, 0, 0, {1}}, {"b", 0, 0, 0, {2}}}, true);
    Install();
    // Set after Install, which would have cleared it.
    g_CodeTables.debugPending = true;
    // The callback is a lambda without captures, so it reaches the fixture and the counter through
    // statics. They are assigned again below because statics keep their values if the test is
    // repeated in one process.
    static decltype(this) fixture = nullptr;
    static int reads = 0;
    fixture = this;
    reads = 0;
    const VMServices saved = g_VMServices;
    g_VMServices.readDebugSymbols = [] {
        ++reads;
        fixture->BuildDebug(true);
        // BuildDebug just sets the tables; this call gives the data to records that already exist.
        Code_AttachDebugSymbols();
    };

    CCode a(0);
    CCode b(1);
    EXPECT_EQ(a.source, nullptr) << "made while the data is unread";
    EXPECT_EQ(reads, 0);
    EXPECT_STREQ(b.Source(), nullptr); // its record holds no text; the data is read all the same
    EXPECT_EQ(reads, 1);
    // The read that b set off served a as well, so the reader's count stays at 1.
    EXPECT_STREQ(a.Source(), "var a = 1;\nreturn a;");
    EXPECT_EQ(a.text, a.source);
    ASSERT_NE(a.LineTable(), nullptr);
    EXPECT_EQ(a.LineTable()->words[2], 30u);
    CCode later(0);
    EXPECT_STREQ(later.source, "var a = 1;\nreturn a;") << "made after the read";
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(g_CodeTables.debugPending);
    g_VMServices = saved;
}

TEST_F(CodeDebugData, DamagedEntriesAreReportedAndReadNothingOutside)
{
    // Damage goes into entry 0 alone, and each case changes a single field, so one report is
    // expected each time.
    const uint32_t entry = Build({{"a", 0, 0, 0, {1, 2}}, {"b", 0, 0, 0, {3}}, {"c", 0, 0, 0, {4}}}, true)[0];
    m_file.U32(0x41414141); // no terminator in the last bytes
    const uint32_t end = m_file.Here();
    struct Case {
        const char* what;
        uint32_t field; // byte offset inside entry 0
        uint32_t value;
        const char* message;
    } cases[] = {
        {"name past the file", 0, end + 100, "name lies outside"},
        {"name at the last byte without its end", 0, end - 1, "name lies outside"},
        {"bytecode length past the file", 4, 0x7FFFFFF0, "bytecode lies outside"},
        {"bytecode before the file", 12, 0x80000000, "bytecode lies outside"},
        {"bytecode past the file", 12, end, "bytecode lies outside"},
        {"bytecode not on a word", 12, 0, "bytecode lies outside"}, // replaced below by +1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image saved = m_file;
        uint32_t value = c.value;
        if (std::strcmp(c.what, "bytecode not on a word") == 0) {
            uint32_t relative;
            // At reads the aligned copy, which does not exist until Finish has run.
            m_file.Finish();
            std::memcpy(&relative, m_file.At(entry + 12), 4);
            // The true distance is 48, so 49 puts the eight bytes of code at 85 to 92. That is
            // still inside the file, which leaves alignment as the one thing wrong.
            value = relative + 1;
        }
        m_file.Set(entry + c.field, value);
        Install();
        m_console.lines.clear();
        {
            // The inner scope ends the record before the image that it points into is replaced.
            CCode code(0);
            if (c.field == 0)
                EXPECT_EQ(code.name, nullptr);
            else
                EXPECT_EQ(code.bytecode, nullptr);
        }
        ASSERT_EQ(m_console.lines.size(), 1u);
        EXPECT_NE(m_console.lines[0].find("Code entry 0: "), std::string::npos) << m_console.lines[0];
        EXPECT_NE(m_console.lines[0].find(c.message), std::string::npos) << m_console.lines[0];
        // Brings back the undamaged bytes; the tables are set again by the Install of the next
        // round.
        m_file = saved;
    }
}

TEST_F(CodeDebugData, EntryOrTableOutsideTheFileGivesAnEmptyRecord)
{
    Build({{"a", 0, 0, 0, {1}}, {"b", 0, 0, 0, {2}}}, true);
    const uint32_t end = m_file.Here();
    // Just 8 bytes remain at that offset. Unlike a single damaged field, an entry that does not
    // fit gives a wholly empty record, with "" as its source.
    m_file.Set(m_tableOffset + 4, end - 8); // entry 1 would need 20 bytes
    Install();
    {
        CCode code(1);
        EXPECT_EQ(code.bytecode, nullptr);
        EXPECT_EQ(code.name, nullptr);
        EXPECT_STREQ(code.source, "");
    }
    ASSERT_EQ(m_console.lines.size(), 1u);
    EXPECT_EQ(m_console.lines[0], "Code entry 1 lies outside the game file\n");

    // A count that runs the offset table past the file.
    g_CodeTables.codeCount = 1000;
    // Index 999 passes the raised count, but its slot would lie at 12 + 4 * 999 = 4008, far past
    // this small file. That is reported, whereas an index past the count is not.
    m_console.lines.clear();
    {
        CCode code(999);
        EXPECT_EQ(code.bytecode, nullptr);
    }
    EXPECT_EQ(m_console.lines.size(), 1u);
}

TEST_F(CodeDebugData, DamagedDebugDataIsReportedAndIgnored)
{
    Build({{"a", 0, 0, 0, {1}}, {"b", 0, 0, 0, {2}}, {"c", 0, 0, 0, {3}}}, true);
    Install();
    BuildDebug(false);
    const uint32_t end = m_debug.Here();
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"text record past the data", m_texts, end + 8, "source text lies outside"},
        {"text past the data", m_recordA, end + 8, "source text lies outside"},
        {"text without its end", m_recordA, end - 2, "source text lies outside"},
        {"line table past the data", m_lineTables, end, "line table lies outside"},
        {"line table count past the data", m_lineTableA, 0x40000000, "line table lies outside"},
        {"line table not on a word", m_lineTables, m_lineTableA + 1, "line table lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image saved = m_debug;
        m_debug.Set(c.at, c.value);
        // Finish may move the storage, so the pointers below are taken anew. The size stays the
        // same because Set adds no bytes.
        m_debug.Finish();
        g_CodeTables.debugBase = m_debug.Data();
        g_CodeTables.debugTexts = m_debug.At(m_texts);
        g_CodeTables.debugLineIndices = m_debug.At(m_lineIndices);
        g_CodeTables.debugLineTables = m_debug.At(m_lineTables);
        m_console.lines.clear();
        {
            CCode code(0);
            // Damage in the debug data must not cost the record what comes from the game file.
            ASSERT_NE(code.bytecode, nullptr);
            EXPECT_STREQ(code.name, "a");
            // The expected message tells which field should be null: the source text messages
            // contain "text", the line table ones do not.
            if (std::strstr(c.message, "text") != nullptr)
                EXPECT_EQ(code.source, nullptr);
            else
                EXPECT_EQ(code.lineTable, nullptr);
        }
        ASSERT_EQ(m_console.lines.size(), 1u);
        EXPECT_NE(m_console.lines[0].find(c.message), std::string::npos) << m_console.lines[0];
        m_debug = saved;
    }
}
} // namespace
