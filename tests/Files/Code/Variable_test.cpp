/*
 * Tests how a variable name gets an id, how an id is turned back into a name, and how the table of
 * each code's locals is read from raw bytes. Ids below 100000 are built-in indexes; from 100000
 * up, an id is 100000 plus an entry number in g_VariableNames, or in g_OldVariableNames for older
 * bytecode. g_pVariableNameMap leads the other way, from name to id. All of these are globals, so
 * the fixture rebuilds them before each test and empties them after it. The locals tests extend
 * that fixture with a file image and a section they assemble word by word.
 */
#include "Files/Code/Code_Variable.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Only the registration of the built-ins matters to these tests, so the getter leaves its result
// untouched.
bool GetNothing(CInstance*, int32_t, RValue*)
{
    return true;
}

// Fresh tables (newer bytecode) with two built-in variables, "x" (0) and "speed" (1).
class VariableNames : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears whatever is left in the globals before adding anything. The order of the two Add
        // calls below then fixes the indexes: "x" gets 0 and "speed" gets 1.
        Variable_FreeTables();
        Variable_BuiltIn_Shutdown();
        Variable_BuiltIn_Add("x", GetNothing, nullptr);
        Variable_BuiltIn_Add("speed", GetNothing, nullptr);
        g_CodeTables = {};
        g_CodeTables.newerBytecode = true;
        // Both tables start without capacity, so the first name a test adds also exercises the
        // first growth.
        Variable_InitTables(0, 0);
    }

    void TearDown() override
    {
        Variable_FreeTables();
        Variable_BuiltIn_Shutdown();
        // Also drops the file pointer that a locals test installs, before the bytes it points at
        // are destroyed with the fixture.
        g_CodeTables = {};
    }

    // A missing map counts as holding no names, so a test may ask whether or not one has been
    // made.
    static int32_t MapCount() { return g_pVariableNameMap != nullptr ? g_pVariableNameMap->Count() : 0; }
};

TEST_F(VariableNames, NewNameGetsOneIdAndKeepsIt)
{
    const int32_t id = Variable_FindOrAllocSlot(nullptr, "hp");
    // The first entry is number 0, giving 100000 + 0. "mp" then becomes entry 1, and asking for
    // "hp" again adds nothing.
    EXPECT_EQ(id, 100000);
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "hp"), id);
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "mp"), 100001);
    EXPECT_EQ(g_VariableNames.count, 2);
    EXPECT_EQ(MapCount(), 2);
    EXPECT_EQ(Variable_FindSlot(nullptr, "hp"), id);
    EXPECT_EQ(Variable_FindSlotByName("mp"), 100001);
    EXPECT_STREQ(Variable_GetName(-1, id), "hp");
    EXPECT_STREQ(Variable_GetName(-1, 100001), "mp");
}

TEST_F(VariableNames, BuiltinNameResolvesToItsIndexWithoutAnEntry)
{
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "speed"), 1);
    EXPECT_EQ(Variable_FindOrAddName("x"), 0);
    EXPECT_EQ(g_VariableNames.count, 0);
    EXPECT_EQ(MapCount(), 0);
    // Never entered in the map: the map-only lookups do not know it.
    EXPECT_EQ(Variable_FindSlot(nullptr, "speed"), -1);
    EXPECT_EQ(Variable_FindSlotByName("x"), -1);
    EXPECT_STREQ(Variable_GetName(-1, 1), "speed");
}

TEST_F(VariableNames, NameInTheMapShadowsTheBuiltin)
{
    Variable_AddName("speed", 100003);
    // The map is asked before the built-in table, so the answer is 100003 and not the built-in
    // index 1.
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "speed"), 100003);
    EXPECT_EQ(Variable_FindOrAddName("speed"), 100003);
    EXPECT_EQ(Variable_FindSlot(nullptr, "speed"), 100003);
    // A later id for the same name replaces the earlier one.
    Variable_AddName("speed", 100005);
    EXPECT_EQ(Variable_FindSlot(nullptr, "speed"), 100005);
    // The second id overwrote the first under the same key, so the map still holds a single name.
    EXPECT_EQ(MapCount(), 1);
}

TEST_F(VariableNames, NewIdsFillHolesLeftBySparseLoad)
{
    Variable_AddName("a", 100000);
    Variable_AddName("c", 100002);
    // Id 100002 needs entry 2, so the count becomes 3 and entry 1 is left as a hole.
    ASSERT_EQ(g_VariableNames.count, 3);
    EXPECT_EQ(Variable_GetName(-1, 100001), nullptr) << "a hole has no name";

    // A name made at run time takes the lowest unnamed entry, here 1. With no hole left, "d" is
    // then appended as entry 3.
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "b"), 100001);
    EXPECT_STREQ(Variable_GetName(-1, 100001), "b");
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "d"), 100003);
    EXPECT_EQ(Variable_FindSlot(nullptr, "a"), 100000);
    EXPECT_EQ(Variable_FindSlot(nullptr, "c"), 100002);
    EXPECT_STREQ(Variable_GetName(-1, 100002), "c");
}

TEST_F(VariableNames, FixedIdsAreNeverHandedOutAgain)
{
    Variable_AddName("fixed", 100001);
    // "fixed" took entry 1, which leaves entry 0 as a hole. "first" fills it, and "second" has to
    // step over entry 1 to reach entry 2.
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "first"), 100000);
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "second"), 100002);
    EXPECT_EQ(Variable_FindOrAddName("third"), 100003);
    // An entry already named keeps its name.
    Variable_AddName("other", 100000);
    EXPECT_STREQ(Variable_GetName(-1, 100000), "first");
    // The map does accept the second name, so "first" and "other" both lead to 100000, while the
    // id itself is named back as "first".
    EXPECT_EQ(Variable_FindSlot(nullptr, "other"), 100000);
}

TEST_F(VariableNames, LoadTimeNamesAppendPastHoles)
{
    Variable_AddName("a", 100000);
    Variable_AddName("c", 100002);
    // Unlike Variable_FindOrAllocSlot, this path does not look for holes: with a count of 3 the
    // new name becomes entry 3, and entry 1 stays unnamed.
    EXPECT_EQ(Variable_FindOrAddName("d"), 100003);
    EXPECT_EQ(Variable_FindOrAddName("d"), 100003);
    EXPECT_EQ(Variable_FindOrAddName("a"), 100000);
    EXPECT_EQ(Variable_GetName(-1, 100001), nullptr);
    EXPECT_EQ(g_VariableNames.count, 4);
}

TEST_F(VariableNames, LoadTimeListIsSearchedFirst)
{
    Variable_InitTables(2, 0);
    ASSERT_EQ(g_VariableLoadNames.capacity, 2);
    g_VariableLoadNames.data[0] = KKStrDup("global_a");
    g_VariableLoadNames.data[1] = KKStrDup("global_b");
    g_VariableLoadNames.count = 2;
    Variable_AddName("global_b", 100007);

    // The result is the position in the load list, not the mapped 100007. Such a position can
    // equal a built-in index: 1 is also what "speed" gives.
    EXPECT_EQ(Variable_FindOrAddName("global_b"), 1);
    EXPECT_EQ(Variable_FindOrAddName("global_a"), 0);
    // Id 100007 is entry 7, so the count is 7 + 1 = 8; the two lookups added nothing.
    EXPECT_EQ(g_VariableNames.count, 8) << "only the fixed id took an entry";
}

TEST_F(VariableNames, GetNameOutsideTheTables)
{
    Variable_FindOrAllocSlot(nullptr, "hp");
    // The split is at 100000. Anything below it that was not registered, negative ids included, is
    // reported as a built-in; anything from there up without an entry is reported as a variable.
    // Only entry 0 exists here, so 100001 is the first unknown one.
    struct Case {
        int32_t id;
        const char* expected;
    } cases[] = {
        {0, "x"},
        {1, "speed"},
        {2, "<unknown built-in variable>"},
        {99999, "<unknown built-in variable>"},
        {-1, "<unknown built-in variable>"},
        {INT32_MIN, "<unknown built-in variable>"},
        {100000, "hp"},
        {100001, "<unknown variable>"},
        {200001, "<unknown variable>"},
        {INT32_MAX, "<unknown variable>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The first argument is -5 here and -1 in the other tests, with names resolved the same
        // way.
        EXPECT_STREQ(Variable_GetName(-5, c.id), c.expected);
    }
}

TEST_F(VariableNames, FindSlotCreatesNothing)
{
    Variable_FindOrAllocSlot(nullptr, "known");
    const int32_t count = g_VariableNames.count;
    const int32_t mapped = MapCount();
    EXPECT_EQ(Variable_FindSlot(nullptr, "never"), -1);
    EXPECT_EQ(Variable_FindSlotByName("never"), -1);
    // A null name is simply not found; it must be caught before it is hashed or compared.
    EXPECT_EQ(Variable_FindSlot(nullptr, nullptr), -1);
    EXPECT_EQ(g_VariableNames.count, count);
    EXPECT_EQ(MapCount(), mapped);
    EXPECT_EQ(Variable_FindSlot(nullptr, "never"), -1) << "the first lookup must not have entered the name";
}

TEST_F(VariableNames, NameTableGrowsByEight)
{
    Variable_FindOrAllocSlot(nullptr, "n0");
    EXPECT_EQ(g_VariableNames.capacity, 8);
    // Remembered to show that the table does not move while entries 1 to 7 fill the first eight
    // places.
    const char* const* first = g_VariableNames.data;
    for (int i = 1; i < 8; ++i)
        Variable_FindOrAllocSlot(nullptr, ("n" + std::to_string(i)).c_str());
    EXPECT_EQ(g_VariableNames.data, first);
    EXPECT_EQ(g_VariableNames.capacity, 8);
    // The ninth name is entry 8, which does not fit in 8 places, so the capacity goes to 16.
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "n8"), 100008);
    EXPECT_EQ(g_VariableNames.capacity, 16);
    EXPECT_EQ(MemoryManager::GetSize(g_VariableNames.data), 16 * sizeof(char*));
    // The names made before the growth must still be found in the larger table.
    for (int i = 0; i <= 8; ++i)
        EXPECT_STREQ(Variable_GetName(-1, 100000 + i), ("n" + std::to_string(i)).c_str());
}

TEST_F(VariableNames, InitTablesStartsOver)
{
    Variable_FindOrAllocSlot(nullptr, "old");
    // The two sizes become capacities only. Both counts go back to 0 and the old name is
    // forgotten, so numbering restarts at 100000.
    Variable_InitTables(3, 10);
    EXPECT_EQ(g_VariableLoadNames.capacity, 3);
    EXPECT_EQ(g_VariableLoadNames.count, 0);
    EXPECT_EQ(g_VariableNames.capacity, 10);
    EXPECT_EQ(g_VariableNames.count, 0);
    ASSERT_NE(g_pVariableNameMap, nullptr);
    EXPECT_EQ(g_pVariableNameMap->Capacity(), 128);
    EXPECT_EQ(MapCount(), 0);
    EXPECT_EQ(Variable_FindSlot(nullptr, "old"), -1);
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "new"), 100000);

    // Negative sizes are treated as 0, and the next new name must still be able to grow the table
    // from there.
    Variable_InitTables(-4, -1);
    EXPECT_EQ(g_VariableLoadNames.capacity, 0);
    EXPECT_EQ(g_VariableNames.capacity, 0);
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "again"), 100000);
}

TEST_F(VariableNames, OlderBytecodeNamesGrowByOne)
{
    g_CodeTables.newerBytecode = false;
    // Built-ins are tried first, so "speed" takes no place in the older list.
    EXPECT_EQ(Variable_FindNameIndex("speed"), 1);
    EXPECT_EQ(g_OldVariableCount, 0);
    EXPECT_EQ(Variable_FindNameIndex("hp"), 100000);
    EXPECT_EQ(Variable_FindNameIndex("mp"), 100001);
    EXPECT_EQ(Variable_FindNameIndex("hp"), 100000);
    EXPECT_EQ(g_OldVariableCount, 2);
    // Two names occupy exactly two pointers: this list grows by one place per new name, not by
    // eight.
    EXPECT_EQ(MemoryManager::GetSize(g_OldVariableNames), 2 * sizeof(char*));
    EXPECT_STREQ(Variable_GetName(-1, 100001), "mp");
    EXPECT_STREQ(Variable_GetName(-1, 100002), "<unknown variable>");
    // The newer name table is not consulted for older bytecode.
    Variable_AddName("newer", 100002);
    EXPECT_STREQ(Variable_GetName(-1, 100002), "<unknown variable>");
}

// The loader enters each older name at its position in the name table and the map; a name made while
// the game runs then takes the next id and is named by the older list as well.
TEST_F(VariableNames, OlderBytecodeNamesMadeAtRunTimeJoinTheOlderList)
{
    g_CodeTables.newerBytecode = false;
    for (const char* name : {"hp", "mp"})
        Variable_AddName(name, Variable_FindNameIndex(name));
    // Found through the map, so no third entry is made.
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "mp"), 100001);
    EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "made"), 100002);
    EXPECT_EQ(g_OldVariableCount, 3);
    EXPECT_STREQ(Variable_GetName(-1, 100002), "made");
    EXPECT_EQ(Variable_FindNameIndex("made"), 100002);
    EXPECT_STREQ(Variable_GetName(-1, 100003), "<unknown variable>");
    // A new load starts the older list afresh.
    Variable_InitTables(0, 0);
    EXPECT_EQ(g_OldVariableCount, 0);
    // The map and the older list are both empty again, so the name that had 100002 now gets the
    // first id.
    EXPECT_EQ(Variable_FindNameIndex("made"), 100000);
}

// Both forms load "hp" and "mp" as their loader does (the newer form with the ids its chunk fixes,
// the older through its own list), then the running game makes names by every path that makes one:
// each new name is named back, and an id past them is still unknown.
TEST_F(VariableNames, NamesMadeAtRunTimeAreNamedInBothForms)
{
    for (const bool newer : {true, false}) {
        SCOPED_TRACE(newer ? "newer bytecode" : "older bytecode");
        g_CodeTables.newerBytecode = newer;
        // Each pass needs empty tables; otherwise the names of the first pass would still be in
        // the map during the second.
        Variable_InitTables(0, 0);
        const char* loaded[] = {"hp", "mp"};
        // Either way "hp" ends up as 100000 and "mp" as 100001, which is why both passes can
        // expect the same ids below.
        for (int32_t i = 0; i < 2; ++i)
            Variable_AddName(loaded[i], newer ? VARIABLE_ID_BASE + i : Variable_FindNameIndex(loaded[i]));
        const int32_t member = Variable_FindOrAllocSlot(nullptr, "made_member");
        const int32_t declared = Variable_FindOrAddName("made_declared");
        EXPECT_EQ(member, 100002);
        EXPECT_EQ(declared, 100003);
        EXPECT_STREQ(Variable_GetName(-1, 100001), "mp");
        EXPECT_STREQ(Variable_GetName(-1, member), "made_member");
        EXPECT_STREQ(Variable_GetName(-1, declared), "made_declared");
        EXPECT_STREQ(Variable_GetName(-1, 100004), "<unknown variable>");
        EXPECT_EQ(Variable_FindOrAllocSlot(nullptr, "made_member"), member);
    }
}

TEST_F(VariableNames, DebuggerLookupDependsOnKind)
{
    Variable_FindOrAllocSlot(nullptr, "hp");
    // For kinds 0, 1, 2 and 4 the allocated "hp" is found; for 3, 5 and -1 it is not. The built-in
    // "speed" is found for kind 3 as well as for kind 0.
    struct Case {
        const char* name;
        int32_t kind;
        int32_t expected;
    } cases[] = {
        {"hp", 0, 100000}, {"hp", 1, 100000}, {"hp", 2, 100000}, {"hp", 4, 100000}, {"hp", 3, -1},    {"hp", 5, -1},
        {"hp", -1, -1},    {"speed", 3, 1},   {"speed", 0, 1},   {"absent", 0, -1}, {nullptr, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "(null)") + " kind " + std::to_string(c.kind));
        EXPECT_EQ(Variable_FindIdForDebugger(c.name, c.kind), c.expected);
    }
}

// The function chunk's locals section, with its names in a small game file.
class CodeLocalsSection : public VariableNames {
protected:
    // Appends the text with its terminating zero and returns the offset where it starts, which is
    // the form the section stores names in. The image begins with eight zero bytes, so the first
    // text is at offset 8 and no name has offset 0.
    uint32_t Text(const char* text)
    {
        const uint32_t at = static_cast<uint32_t>(m_file.size());
        m_file.insert(m_file.end(), text, text + std::strlen(text) + 1);
        return at;
    }

    void Word(uint32_t value)
    {
        const size_t at = m_section.size();
        m_section.resize(at + 4);
        // The word is copied bytewise in the host's byte order, so the byte vector needs no
        // particular alignment.
        std::memcpy(&m_section[at], &value, 4);
    }

    // Call this after the last text is added. A later insertion may reallocate m_file and leave
    // fileBase pointing at freed bytes.
    void InstallFile()
    {
        g_CodeTables.fileBase = m_file.data();
        g_CodeTables.fileSize = m_file.size();
    }

    std::vector<uint8_t> m_file = std::vector<uint8_t>(8, 0);
    std::vector<uint8_t> m_section;
};

TEST_F(CodeLocalsSection, RecordsPointAtTheGameFilesCodeAndLocalNames)
{
    const uint32_t codeA = Text("zvl_Script_move");
    const uint32_t localA = Text("dx");
    const uint32_t localB = Text("dy");
    const uint32_t codeB = Text("zvl_Object_obj_Step_0");
    InstallFile();
    // The section opens with the number of codes. Each record is then a local count, the offset of
    // the code's name, and for each local a pair of a number and a name offset. The first record
    // below has two pairs, the second has none.
    Word(2);
    Word(2), Word(codeA), Word(0), Word(localA), Word(1), Word(localB);
    Word(0), Word(codeB);

    ASSERT_TRUE(Variable_LoadCodeLocals(m_section.data(), m_section.size()));
    ASSERT_EQ(g_CodeLocalsCount, 2);
    EXPECT_STREQ(g_CodeLocals[0].codeName, "zvl_Script_move");
    ASSERT_EQ(g_CodeLocals[0].count, 2);
    EXPECT_STREQ(g_CodeLocals[0].names[0], "dx");
    EXPECT_STREQ(g_CodeLocals[0].names[1], "dy");
    EXPECT_EQ(g_CodeLocals[0].names[0], reinterpret_cast<const char*>(m_file.data() + localA))
        << "names are the game file's own texts, not copies";
    EXPECT_EQ(g_CodeLocals[0].codeName, reinterpret_cast<const char*>(m_file.data() + codeA));
    EXPECT_STREQ(g_CodeLocals[1].codeName, "zvl_Object_obj_Step_0");
    EXPECT_EQ(g_CodeLocals[1].count, 0);

    // A second load replaces the table.
    m_section.clear();
    // Reusing m_section does no harm to names already loaded, since they point into m_file.
    Word(1), Word(0), Word(codeB);
    ASSERT_TRUE(Variable_LoadCodeLocals(m_section.data(), m_section.size()));
    ASSERT_EQ(g_CodeLocalsCount, 1);
    EXPECT_STREQ(g_CodeLocals[0].codeName, "zvl_Object_obj_Step_0");

    // The table goes before the game file it points into.
    Variable_FreeCodeLocals();
    EXPECT_EQ(g_CodeLocals, nullptr);
    EXPECT_EQ(g_CodeLocalsCount, 0);
}

TEST_F(CodeLocalsSection, DamagedSectionKeepsWhatWasRead)
{
    const uint32_t code = Text("zvl_Script_a");
    const uint32_t local = Text("i");
    m_file.push_back('z'); // a last text without its terminator
    // The offset of that final "z". A search for its terminating zero runs into the end of the
    // file.
    const uint32_t open = static_cast<uint32_t>(m_file.size() - 1);
    InstallFile();
    // A record counts only once it is whole. In the second case the first record is complete, but
    // the next claims 500 pairs that the section does not contain, so one code is kept. In the
    // third, offset 0x10000 lies beyond the small file and spoils the only record, so none is
    // kept.
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        int32_t keptCodes;
    } cases[] = {
        {"code count past the section", {1000000}, 0},
        {"local count past the section", {2, 1, code, 0, local, 500, code}, 1},
        {"local name past the file", {1, 1, code, 0, 0x10000}, 0},
        {"code name without its end", {2, 0, code, 0, open}, 1},
        {"section cut inside a pair", {2, 0, code, 1, code, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_section.clear();
        for (uint32_t w : c.words)
            Word(w);
        // Failure does not empty the table: the result is false, yet the records read before the
        // damage remain.
        EXPECT_FALSE(Variable_LoadCodeLocals(m_section.data(), m_section.size()));
        EXPECT_EQ(g_CodeLocalsCount, c.keptCodes);
        // With nothing kept there is no first record to look at.
        if (c.keptCodes > 0) {
            EXPECT_STREQ(g_CodeLocals[0].codeName, "zvl_Script_a");
        }
    }
    // The last case left one code behind, so a count of 0 shows that loading an empty section also
    // discards the previous table.
    EXPECT_FALSE(Variable_LoadCodeLocals(nullptr, 0));
    EXPECT_EQ(g_CodeLocalsCount, 0);
}
} // namespace
