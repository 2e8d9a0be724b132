/*
 * Checks how a position in source text becomes a line number and the text of that line, how a
 * debug record is chosen for a pc, and how the code entry table and the event flag answer. The
 * line tests write a record by hand as two words, the second being the source position, so they
 * need no compiled code. The entry test works on emptied global tables and puts the saved ones
 * back at its end.
 */
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Lines.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {
int32_t LineAt(const char* source, int32_t position, char** file = nullptr)
{
    const int32_t record[2] = {0, position};
    return GetLineForPC(record, source, file);
}
} // namespace

TEST(VMLines, TextWithoutNewlinesIsOneLine)
{
    static const char source[] = "abc";
    const VMLineTable* table = VM_GetLineTable(source);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->lineCount, 1);
    for (int32_t p = 0; p < 3; ++p)
        EXPECT_EQ(LineAt(source, p), 1) << p;
    // Position 3 is one past the last character of "abc" and so belongs to no line.
    EXPECT_EQ(LineAt(source, 3), -1);
    EXPECT_EQ(GetLineForPC(nullptr, source, nullptr), -1);
}

TEST(VMLines, PositionsCountCodePointsAcrossLines)
{
    static const char source[] = "a\xC3\xA9\nbc\nd"; // "aé" "bc" "d"
    struct Case {
        int32_t position;
        int32_t line;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {5, 3}, {6, 3}, {7, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(LineAt(source, c.position), c.line);
    }
}

TEST(VMLines, LineDirectiveRenumbersAndNamesTheFile)
{
    // The directive is recognised one character into the line after a newline.
    static const char source[] = "one\ntwo\n #line other 40\nnext\n";
    char* file = nullptr;
    EXPECT_EQ(LineAt(source, 0), 1);
    EXPECT_EQ(LineAt(source, 5), 2);
    // Position 10 lies inside the directive itself, which already carries the new number 40;
    // position 26, in "next", is one line further and gives 41.
    EXPECT_EQ(LineAt(source, 10, &file), 40);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "other");
    // The file name is handed over to the caller, who frees it through MemoryManager.
    MemoryManager::Free(file);
    EXPECT_EQ(LineAt(source, 26), 41);
}

TEST(VMLines, SharedSourceTextSharesOneTable)
{
    static const char source[] = "x\ny";
    EXPECT_EQ(VM_GetLineTable(source), VM_GetLineTable(source));
}

TEST(VMLines, DebugEntryIsTheLastRecordNotAbovePc)
{
    // Three pairs of pc and source position, at pcs 0, 8 and 16. A pc of 12 falls between the
    // second and third, so the second pair, at records + 2, answers.
    int32_t records[6] = {0, 10, 8, 20, 16, 30};
    VMBuffer info;
    info.words = reinterpret_cast<uint32_t*>(records);
    info.size = sizeof(records);
    EXPECT_EQ(VM_FindDebugEntry(&info, 0), records);
    EXPECT_EQ(VM_FindDebugEntry(&info, 12), records + 2);
    EXPECT_EQ(VM_FindDebugEntry(&info, 100), records + 4);
    records[0] = 4;
    EXPECT_EQ(VM_FindDebugEntry(&info, 0), nullptr);
    EXPECT_EQ(VM_FindDebugEntry(nullptr, 0), nullptr);
    // The buffer has only borrowed the array on the stack, so it lets go of it before it is
    // destroyed.
    info.words = nullptr;
}

TEST(VMLines, SourceLineTextIsCutTo255Bytes)
{
    std::string text = "first\n" + std::string(300, 'x') + "\nlast";
    const int32_t record[2] = {0, 10};
    EXPECT_EQ(std::string(VM_GetSourceLineText(record, text.c_str())), std::string(255, 'x'));
    const int32_t first[2] = {0, 2};
    EXPECT_STREQ(VM_GetSourceLineText(first, text.c_str()), "first");
    EXPECT_STREQ(VM_GetSourceLineText(nullptr, text.c_str()), "<unknown source line>");
}

TEST(CodeExec, EntryTableGrowsAndAnswersNullOutside)
{
    // With the table emptied first, the indices handed out below start at 0.
    Code_FreeEntries();
    const CodeTables saved = g_CodeTables;
    g_CodeTables = {};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Code_AddEntry(uint32_t(i)), i);
    EXPECT_EQ(g_CodeEntries.count, 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Code_GetEntry(i), nullptr); // no code chunk: every entry is null
    EXPECT_EQ(Code_GetEntry(5), nullptr);
    EXPECT_EQ(Code_GetEntry(-1), nullptr);
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, nullptr, nullptr));
    Code_FreeEntries();
    g_CodeTables = saved;
}

TEST(CodeExec, EventRunningFlagIsOneOrZero)
{
    Code_SetEventRunning(1);
    EXPECT_TRUE(Code_IsEventRunning());
    Code_SetEventRunning(2);
    EXPECT_FALSE(Code_IsEventRunning());
}

TEST(CodeExec, RecordNameIsItsNameTextAndNullForNoRecord)
{
    CCode code(0);
    code.name = "zvl_Script_move";
    EXPECT_STREQ(CCode_GetName(&code), "zvl_Script_move");
    EXPECT_EQ(CCode_GetName(nullptr), nullptr);
}
