/*
 * Takes the script table through its whole life: loading from a game file, lookup, compiling,
 * running and freeing. A ScriptGame describes a small game, Build turns it into file bytes, Load
 * hands those to the loader, and Prepare compiles the scripts and runs the global-initialisation
 * code. The scripts are tiny assembled programs whose only visible effects come from two test
 * built-ins, which record their calls in file-level variables. Error handlers collect texts in the
 * same way, and Reset clears those records along with the engine's tables, so it has to come
 * before each new scenario that counts them.
 */
#include "Files/Runner/LoaderTestSupport.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Runner/Runner_Code.h"
#include "Files/Runner/Runner_Code_Texture.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Object.h"
#include "Files/Run/Run_Main.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Script/Script_Perform.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Code.h"
#include "support/GameFileBuilder_Script.h"
#include "support/Zasm.h"

#include <optional>

namespace {
// Codes 0, 1 and 4 note their number with the built-in "note"; code 1 then hands back its second
// argument; code 2 is empty; code 3 notes 3 and ends the game.
const char* const kCode = ".code main\n"
                          "    push.d 0\n"
                          "    conv.d.v\n"
                          "    call.i note, 1\n"
                          "    popz.v\n"
                          "    exit.i\n"
                          ".code helper\n"
                          "    push.d 1\n"
                          "    conv.d.v\n"
                          "    call.i note, 1\n"
                          "    popz.v\n"
                          "    push.v argscope.#1\n"
                          "    ret.v\n"
                          ".code empty\n"
                          ".code ender\n"
                          "    push.d 3\n"
                          "    conv.d.v\n"
                          "    call.i note, 1\n"
                          "    popz.v\n"
                          "    call.i end_game, 0\n"
                          "    popz.v\n"
                          "    exit.i\n"
                          ".code four\n"
                          "    push.d 4\n"
                          "    conv.d.v\n"
                          "    call.i note, 1\n"
                          "    popz.v\n"
                          "    exit.i\n";

// The outer code is code 0 and the function nested in it is code 1. The branch takes outer past
// the nested function to its own exit.
const char* const kNestedCode = ".code outer\n"
                                "    b L1\n"
                                ".func inner\n"
                                "L1:\n"
                                "    exit.i\n";

using Scripts = std::vector<std::optional<ScriptEntry>>;

// The constructor flag ends up as the top bit of the loaded index: code 1 with the flag set loads
// as 0x80000001.
ScriptEntry Entry(std::string name, uint32_t codeIndex, bool constructor = false)
{
    return ScriptEntry{std::move(name), codeIndex, constructor, std::nullopt};
}

// An entry that carries source text, for games built without code chunks. Its code index stays 0.
ScriptEntry SourceEntry(std::string name, std::string source)
{
    return ScriptEntry{std::move(name), 0, false, std::move(source)};
}

// The general settings as far as the header pass reads them: newer bytecode, no rooms.
void WriteHeader(GameFileBuilder& b)
{
    b.BeginChunk("GEN8");
    b.U8(0);
    b.U8(17);
    // The body adds up to 1 + 1 + 126 + 4 + 44 = 176 bytes, which puts the 32-bit zero that
    // follows at offset 128. Changing one run of zeros shifts the fields after it.
    b.Zeros(126);
    b.U32(0);
    b.Zeros(44);
    b.EndChunk();
}

struct ScriptGame {
    // The position in this list is the script's slot, and an entry without a value makes an empty
    // slot.
    Scripts scripts;
    const char* code = kCode; // null: no code chunks
    // Code indices in the order they are to run. An empty list leaves the GLOB chunk out
    // altogether.
    std::vector<uint32_t> globalInit;
};

std::vector<uint8_t> Build(const ScriptGame& g)
{
    GameFileBuilder b;
    WriteHeader(b);
    WriteScripts(b, g.scripts);
    if (!g.globalInit.empty())
        WriteCodeList(b, "GLOB", g.globalInit);
    if (g.code != nullptr) {
        ZasmUnit unit;
        std::vector<ZasmError> errors;
        // An expectation and not an assertion, since gtest's fatal assertions return without a
        // value and cannot be used in a function that returns one.
        EXPECT_TRUE(ZasmAssemble(g.code, ZasmOptions{}, unit, errors));
        CodeTable code(ZasmForm::Newer);
        code.Add(unit);
        WriteCodeChunks(b, code);
    }
    return b.Finish().bytes;
}

// What the built-ins saw: the numbers noted, with the self and other of each call.
struct Note {
    int32_t number;
    CInstance* self;
    CInstance* other;
};
std::vector<Note> s_notes;

void NoteBuiltin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // The number -1 marks a call that came without arguments, which no code in kCode produces.
    s_notes.push_back({argc > 0 ? static_cast<int32_t>(args[0].val) : -1, self, other});
    result->kind = KIND_UNDEFINED;
}

bool s_gameEnded = false;
// Only raises a flag. The global-initialisation run learns of it through GameEnded, which Prepare
// passes in as a callback.
void EndGameBuiltin(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    s_gameEnded = true;
    result->kind = KIND_UNDEFINED;
}
bool GameEnded()
{
    return s_gameEnded;
}

// The start-up's order: every script compiled, then the global-initialisation code run.
bool Prepare()
{
    // The && keeps the global-initialisation code from running when a script failed to compile.
    return Script_Compile() && Script_RunGlobalInit(GameEnded);
}

// Script errors and fatal interpreter errors go to separate lists, so a test can demand the one
// and rule out the other.
std::vector<std::string> s_errors;
void CaptureError(const char* text)
{
    s_errors.emplace_back(text);
}
std::vector<std::string> s_fatals;
void CaptureFatal(const char* text)
{
    s_fatals.emplace_back(text);
}

// Adds to the loader fixture the test built-ins, the capturing error handlers and a way to load a
// described game.
class ScriptTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        Reset();
        // Comes after Reset, so nothing that the freeing may have logged is left in the text a
        // test compares.
        ClearConsoles();
        m_previousHandler = KKError_SetHandler(CaptureError);
        m_previousFatal = VM_SetFatalErrorHandler(CaptureFatal);
    }
    void TearDown() override
    {
        KKError_SetHandler(m_previousHandler);
        VM_SetFatalErrorHandler(m_previousFatal);
        Reset();
        // Reset has just registered the test built-ins again, so the function table is emptied
        // once more to keep them out of other tests.
        Function_Free();
        LoaderTest::TearDown();
    }
    // Also called in the middle of a test, between the cases of a table, to give each case empty
    // tables and empty records.
    static void Reset()
    {
        Script_Free();
        Code_FreeTables();
        TXTR_Free();
        Variable_FreeTables();
        // Emptying the table before the two additions keeps repeated calls from registering the
        // built-ins twice. Their counts, 1 and 0, agree with the call lines in kCode.
        Function_Free();
        Function_Add("note", NoteBuiltin, 1);
        Function_Add("end_game", EndGameBuiltin, 0);
        s_gameEnded = false;
        s_notes.clear();
        s_errors.clear();
        s_fatals.clear();
    }

    // Loads the code tables first and then the remaining chunks. On failure the debug console's
    // text is printed with the assertion. No code records are made yet; that takes Prepare or
    // Script_Compile.
    void Load(const ScriptGame& game)
    {
        m_data = Build(game);
        const auto size = static_cast<uint32_t>(m_data.size());
        ASSERT_TRUE(Code_Load(m_data.data(), size)) << DebugText();
        ASSERT_TRUE(ProcessGameChunks(m_data.data(), size)) << DebugText();
    }

    // Held in the fixture so the file's bytes outlive the call to Load. The next Load replaces
    // them.
    std::vector<uint8_t> m_data;
    KKErrorHandler m_previousHandler = nullptr;
    VMFatalErrorHandler m_previousFatal = nullptr;
};

// Five slots: 0 is main with code 0, 1 is empty, 2 is the prefixed helper with code 1, and 3 and 4
// share the name dup, with code 0 and with code 1 as a constructor. The lookup tests rely on these
// positions.
const ScriptGame kLookupGame = {
    {Entry("main", 0), std::nullopt, Entry("zvl_Script_helper", 1), Entry("dup", 0), Entry("dup", 1, true)}, kCode, {}};

TEST_F(ScriptTest, LoadFillsOneSlotPerEntry)
{
    Load(kLookupGame);
    ASSERT_EQ(Script_Number(), 5);
    EXPECT_EQ(Script_Data(1), nullptr) << "offset 0 is an empty slot";
    EXPECT_EQ(Script_Data(5), nullptr);
    EXPECT_EQ(Script_Data(-1), nullptr);
    CScript* main = Script_Data(0);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->m_pName, "main");
    EXPECT_EQ(main->m_index, 0);
    EXPECT_EQ(main->m_pCode, nullptr) << "code records come with Script_Compile";
    EXPECT_STREQ(g_ppScriptNames[0], "main");
    EXPECT_NE(g_ppScriptNames[0], main->m_pName) << "the table keeps its own copy of the name";
    // Slot 4 has code index 1 and the constructor flag, so the signed field holds the bit pattern
    // 0x80000001.
    EXPECT_EQ(Script_Data(4)->m_index, static_cast<int32_t>(0x80000001u)) << "the constructor bit stays";

    // A script can be named by its slot or by its slot plus 100000, so 100004 means slot 4. The id
    // 99999 fits neither way: it is past the five slots and one short of the first large id.
    struct Case {
        int32_t id;
        bool exists;
    } cases[] = {{0, true},      {100000, true}, {1, false},      {100001, false}, {4, true},
                 {100004, true}, {5, false},     {100005, false}, {-1, false},     {99999, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Script_Exists(c.id), c.exists);
    }
}

TEST_F(ScriptTest, LookupsByName)
{
    Load(kLookupGame);
    // Both slots 3 and 4 carry this name.
    EXPECT_EQ(Script_Find("dup"), 4) << "the highest index wins";
    EXPECT_EQ(Script_Find("main"), 0);
    EXPECT_EQ(Script_Find("helper"), -1) << "Script_Find compares whole names";
    EXPECT_EQ(Script_Find("zvl_Script_helper"), 2);
    EXPECT_EQ(Script_Find("Main"), -1);
    EXPECT_EQ(Script_Find(nullptr), -1);

    // Unlike Script_Find, this lookup also accepts the name without its prefix, and it returns the
    // large id: the helper sits in slot 2, giving 100002.
    EXPECT_EQ(Script_FindName("helper"), 100002);
    EXPECT_EQ(Script_FindName("zvl_Script_helper"), 100002);
    EXPECT_EQ(Script_FindName("main"), 100000);
    EXPECT_EQ(Script_FindName("dup"), 100004);
    EXPECT_EQ(Script_FindName("zvl_Script_"), -1);
    EXPECT_EQ(Script_FindName("nothing"), -1);

    // Script_GetName takes either form of id and drops the prefix. Script_GetRawName keeps the
    // prefix and answers "<undefined>" to 100002, although that id names a filled slot.
    struct Case {
        int32_t id;
        const char* name;
        const char* raw;
    } cases[] = {
        {2, "helper", "zvl_Script_helper"}, {100002, "helper", "<undefined>"}, {0, "main", "main"},
        {1, "<undefined>", "<undefined>"},  {5, "<undefined>", "<undefined>"}, {-1, "<undefined>", "<undefined>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(Script_GetName(c.id), c.name);
        EXPECT_STREQ(Script_GetRawName(c.id), c.raw) << "the raw name takes an index only";
    }
}

TEST_F(ScriptTest, PrepareMakesACodeRecordPerScript)
{
    Load(kLookupGame);
    ASSERT_TRUE(Prepare());
    EXPECT_TRUE(s_errors.empty());
    EXPECT_NE(g_pFunctionPrototype, nullptr);
    // The filled slots only; slot 1 is empty and has no script to ask.
    struct Case {
        int32_t slot;
        int32_t codeIndex;
        bool constructor;
    } cases[] = {{0, 0, false}, {2, 1, false}, {3, 0, false}, {4, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        CCode* code = Script_GetCode(Script_Data(c.slot));
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->index, c.codeIndex);
        // In the code record the constructor bit has become a flag of its own. Slot 4 shows the
        // plain index 1 with the flag set, where the script's own index still had both in one
        // number.
        EXPECT_EQ((code->flags & CODE_FLAG_CONSTRUCTOR) != 0, c.constructor);
        EXPECT_NE(code->bytecode, nullptr);
    }
    // Code 1 belongs to slots 2 and 4, and here the lower slot wins, the reverse of the lookup by
    // name.
    EXPECT_EQ(Script_FindByCodeIndex(1), Script_Data(2)) << "the first slot with that code";
    EXPECT_EQ(Script_FindByCodeIndex(0), Script_Data(0));
    // Code 2 exists in the assembled program, but no slot of this game uses it.
    EXPECT_EQ(Script_FindByCodeIndex(2), nullptr);
    EXPECT_EQ(Script_FindByFunction(nullptr), nullptr);
}

TEST_F(ScriptTest, SiblingOfANestedFunctionIsTheScriptThatHoldsIt)
{
    // Slots 0 and 2 both point at the nested code 1, and slot 1 points at the outer code 0 that
    // contains it.
    Load({{Entry("inner", 1), Entry("outer", 0), Entry("other", 1)}, kNestedCode, {}});
    EXPECT_EQ(Script_FindSibling("inner"), nullptr) << "no code records yet";
    ASSERT_TRUE(Prepare());
    // A parent offset other than zero is what tells a nested function from code that stands alone.
    // Checking it first shows that the assembled program really has the nesting this test is
    // about.
    ASSERT_NE(Script_Data(0)->m_pCode->parentOffset, 0u);
    EXPECT_EQ(Script_FindSibling("inner"), Script_Data(1));
    EXPECT_EQ(Script_FindSibling("other"), Script_Data(1));
    // The outer script counts as its own sibling, as its code is the one that holds the nested
    // function.
    EXPECT_EQ(Script_FindSibling("outer"), Script_Data(1));
    EXPECT_EQ(Script_FindSibling("absent"), nullptr);
}

TEST_F(ScriptTest, ScriptsThatCannotBeCompiledFailThePreparation)
{
    // In the first case there is only source text and no code. In the second, index 9 lies past
    // the five codes of kCode, and the sound script and the empty slot before it must not be
    // blamed.
    struct Case {
        const char* name;
        ScriptGame game;
        const char* error;
    } cases[] = {
        {"no code chunk",
         {{SourceEntry("first", "return 1;")}, nullptr, {}},
         "COMPILATION ERROR in Script: first\nthe game file holds no compiled code"},
        {"code index past the table",
         {{Entry("ok", 1), std::nullopt, Entry("far", 9)}, kCode, {}},
         "COMPILATION ERROR in Script: far\nthe script's code index lies outside the code table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Load(c.game);
        EXPECT_FALSE(Prepare());
        // Reset empties the list for each case, so a count of one means this case reported its
        // error exactly once.
        ASSERT_EQ(s_errors.size(), 1u);
        EXPECT_EQ(s_errors[0], c.error);
    }
}

TEST_F(ScriptTest, WithoutCodeTheScriptKeepsACopyOfItsSource)
{
    Load({{SourceEntry("first", "return 1;")}, nullptr, {}});
    CScript* script = Script_Data(0);
    ASSERT_NE(script, nullptr);
    ASSERT_NE(script->m_pSource, nullptr);
    EXPECT_STREQ(script->m_pSource, "return 1;");
    // The text must not start inside the file's bytes, so the script does not depend on that
    // buffer.
    EXPECT_FALSE(script->m_pSource >= reinterpret_cast<char*>(m_data.data()) &&
                 script->m_pSource < reinterpret_cast<char*>(m_data.data() + m_data.size()))
        << "a copy, not the file's text";
}

// Builds a sound file with one script, overwrites one 32-bit word of its script chunk and expects
// the load to fail with a message that names the broken part.
TEST_F(ScriptTest, BrokenScriptEntriesFailTheLoad)
{
    struct Case {
        const char* name;
        // With a single script the body holds the count at 0, the offset of the entry at 4, and
        // the entry itself from 8 on, starting with its name.
        uint32_t word; // position in the chunk body
        uint32_t value;
        const char* message;
    } cases[] = {
        {"count too large", 0, 0x10000000, "script count"},
        {"entry past the end", 4, 0x7FFFFFF0, "the script at offset"},
        {"name past the end", 8, 0x7FFFFFF0, "script name"},
        {"source text past the end", 12, 0x7FFFFFF0, "script source text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Drops the messages of the case before, which could otherwise satisfy the search below.
        ClearConsoles();
        GameFileBuilder b;
        WriteHeader(b);
        WriteScripts(b, {Entry("a", 0)});
        BuiltGameFile built = b.Finish();
        const ChunkLayout* chunk = built.Find("SCPT");
        ASSERT_NE(chunk, nullptr);
        // The 8 steps over the header in front of the chunk's body, so the case for the name
        // writes 16 bytes past the chunk's offset. memcpy makes no demand on alignment.
        std::memcpy(built.bytes.data() + chunk->offset + 8 + c.word, &c.value, 4);
        m_data = built.bytes;
        const auto size = static_cast<uint32_t>(m_data.size());
        // The damage is confined to the script chunk, so this first pass still succeeds and the
        // failure has to come from the chunk pass.
        ASSERT_TRUE(Code_Load(m_data.data(), size));
        EXPECT_FALSE(ProcessGameChunks(m_data.data(), size));
        EXPECT_NE(DebugText().find(c.message), std::string::npos) << DebugText();
    }
}

TEST_F(ScriptTest, GlobalInitialisationRunsInOrderUntilTheGameEnds)
{
    Load({{Entry("main", 0)}, kCode, {4, 0, 2}});
    ASSERT_TRUE(Prepare());
    // Three codes run but only two leave a note, because code 2 is empty. It still gets a record,
    // which the count of 3 below confirms.
    ASSERT_EQ(s_notes.size(), 2u);
    EXPECT_EQ(s_notes[0].number, 4);
    EXPECT_EQ(s_notes[1].number, 0);
    ASSERT_EQ(g_GlobalInitCodeCount, 3);
    EXPECT_EQ(g_ppGlobalInitCode[0]->index, 4);
    EXPECT_EQ(g_ppGlobalInitCode[2]->index, 2);
    EXPECT_TRUE(s_fatals.empty());

    // Code 3 ends the game: what follows it is neither made nor run.
    Reset();
    Load({{Entry("main", 0)}, kCode, {0, 3, 4, 0}});
    ASSERT_TRUE(Prepare()) << "ending the game is no failure";
    ASSERT_EQ(s_notes.size(), 2u);
    EXPECT_EQ(s_notes[1].number, 3);
    // Codes 0 and 3 got records. The two entries after them did not, as the run stopped once the
    // game had ended.
    EXPECT_EQ(g_GlobalInitCodeCount, 2);
}

TEST_F(ScriptTest, PerformRunsTheScriptAndConsumesItsArguments)
{
    Load({{Entry("main", 0), std::nullopt, Entry("helper", 1), Entry("empty", 2)}, kCode, {}});
    ASSERT_TRUE(Prepare());
    // Two separate objects, so that a swap of self and other would be noticed in the recorded
    // note.
    KKObjectBase* self = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    KKObjectBase* other = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);

    RValue args[2] = {};
    args[0].val = 7.0;
    KKSetString(&args[1], "abc");
    // The block carries the argument count along with the array, and the same count is passed to
    // the call on its own.
    ScriptArgumentBlock block{2, args};
    RValue result{};
    result.kind = KIND_UNDEFINED;
    // Remembered because the call puts its own arguments in this global while the script runs and
    // has to restore it afterwards.
    RValue* const callerArgs = g_pArgs;
    ASSERT_TRUE(Script_Perform(100002, self, other, 2, &result, &block));
    ASSERT_EQ(s_notes.size(), 1u);
    EXPECT_EQ(s_notes[0].number, 1);
    EXPECT_EQ(s_notes[0].self, reinterpret_cast<CInstance*>(self));
    EXPECT_EQ(s_notes[0].other, reinterpret_cast<CInstance*>(other));
    // The helper pushes argument number 1, counted from 0, and returns it, so the string comes
    // back and not the 7. The mask leaves only the type part of the kind for the comparison.
    ASSERT_EQ(result.kind & KIND_MASK, uint32_t{KIND_STRING}) << "the script handed back its second argument";
    EXPECT_STREQ(result.pRefString->m_pText, "abc");
    // Lets go of the returned string before the result is used again for the cases below.
    RValue_SetUndefined(&result);
    for (const RValue& arg : args)
        EXPECT_EQ(arg.kind & KIND_MASK, uint32_t{KIND_UNDEFINED}) << "every argument is consumed";
    EXPECT_EQ(g_pArgs, callerArgs) << "the caller's arguments come back";
    EXPECT_TRUE(s_fatals.empty());

    // Ids that name no script run nothing; an empty script runs nothing and succeeds.
    struct Case {
        int32_t id;
        bool result;
        size_t notes;
    } cases[] = {{-1, false, 0}, {4, false, 0}, {100004, false, 0}, {1, false, 0}, {3, true, 0}, {0, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        s_notes.clear();
        EXPECT_EQ(Script_Perform(c.id, self, other, 0, &result, nullptr), c.result);
        EXPECT_EQ(s_notes.size(), c.notes);
        RValue_SetUndefined(&result);
    }
    KKObjectBase::FreeObject(self, false);
    KKObjectBase::FreeObject(other, false);
}

// After loading alone a script has no code record, so performing it must return false and run
// nothing.
TEST_F(ScriptTest, PerformNeedsPreparedScripts)
{
    Load({{Entry("main", 0)}, kCode, {}});
    RValue result{};
    EXPECT_FALSE(Script_Perform(0, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_TRUE(s_notes.empty());
}

TEST_F(ScriptTest, LookupsAmongThousandsOfNamesFindEachSlotBeforeAndAfterCompiling)
{
    // Enough names that many share the index's first probe; every fifth name comes again later,
    // whose later slot is found; names that differ by a letter or a prefix are not.
    constexpr int kNames = 3000;
    // The first 3000 slots hold the names in order, and the 600 repeats follow in slots 3000 to
    // 3599.
    ScriptGame game{{}, kCode, {}};
    for (int i = 0; i < kNames; ++i)
        game.scripts.push_back(Entry("script_" + std::to_string(i), 0));
    for (int i = 0; i < kNames; i += 5)
        game.scripts.push_back(Entry("script_" + std::to_string(i), 1));
    Load(game);
    // The same lookups run on the freshly loaded table and again after compiling, which must not
    // disturb the name index.
    for (const bool compiled : {false, true}) {
        SCOPED_TRACE(compiled ? "compiled" : "loaded");
        if (compiled) {
            ASSERT_TRUE(Script_Compile());
        }
        for (int i = 0; i < kNames; ++i) {
            const std::string name = "script_" + std::to_string(i);
            // Name 10 is repeated as the third of the later entries, so its slot is 3000 + 10 / 5
            // = 3002. Name 11 is not repeated and stays in slot 11.
            const int32_t expected = i % 5 == 0 ? kNames + i / 5 : i;
            // Asserted, so a broken index stops the test at the first wrong name and does not
            // print thousands of failures.
            ASSERT_EQ(Script_Find(name.c_str()), expected) << name;
            ASSERT_EQ(Script_Find(("zvl_" + name).c_str()), -1);
            ASSERT_EQ(Script_Find((name + "x").c_str()), -1);
        }
        EXPECT_EQ(Script_Find("script_"), -1);
        EXPECT_EQ(Script_Find(""), -1);
    }
}

TEST_F(ScriptTest, InitAndFreeReportAndEmptyTheTable)
{
    Load({{Entry("main", 0), std::nullopt}, kCode, {0}});
    ASSERT_TRUE(Prepare());
    Script_Init();
    EXPECT_EQ(Script_Number(), 0);
    EXPECT_EQ(Script_Find("main"), -1);
    Script_Init();
    // The number counts slots and not scripts, so the empty one is included. Init ran twice, and
    // the single line shows that the second call, on an empty table, logged nothing.
    EXPECT_EQ(DebugText(), "Script_Init called with Script_Main_number 2\n") << "only a table is reported";

    ClearConsoles();
    Load({{Entry("main", 0), std::nullopt, Entry("helper", 1)}, kCode, {0, 1}});
    ASSERT_TRUE(Prepare());
    Script_Free();
    // Three slots, one of them empty, and two global-initialisation codes.
    EXPECT_EQ(DebugText(), "Script_Free called with 3 and global 2\n");
    EXPECT_EQ(Script_Number(), 0);
    EXPECT_EQ(g_GlobalInitCodeCount, 0);
    EXPECT_EQ(g_ppGlobalInitCode, nullptr);
}

// Walks the global list of code records and counts them.
int32_t ListedCodeRecords()
{
    int32_t count = 0;
    // Follows the links themselves, so the result can be checked against the separately kept
    // g_CCodeCount.
    for (const CCode* code = g_pCCodeList; code != nullptr; code = code->next)
        ++count;
    return count;
}

TEST_F(ScriptTest, CodeRecordsComeAndGoWithTheTable)
{
    // Records may exist before the load, so the checks below compare against this number and not
    // against zero.
    const int32_t before = g_CCodeCount;
    Load(kLookupGame);
    ASSERT_TRUE(Script_Compile());
    EXPECT_EQ(g_CCodeCount, before + 4) << "one record per filled slot";

    // A script compiled on its own has a record of its own; compiling the table again replaces
    // every record, and each still runs.
    const char* error = "";
    // Replaces the record that the table's compilation made for slot 2. The next full compilation
    // has to release this one too, or the count would end at more than four.
    ASSERT_TRUE(Script_Data(2)->Compile(&error));
    ASSERT_TRUE(Script_Compile());
    EXPECT_EQ(g_CCodeCount, before + 4);
    EXPECT_EQ(ListedCodeRecords(), g_CCodeCount);
    KKObjectBase* self = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    struct Case {
        int32_t slot;
        int32_t codeIndex;
    } cases[] = {{0, 0}, {2, 1}, {3, 0}, {4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const CCode* code = Script_GetCode(Script_Data(c.slot));
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->index, c.codeIndex);
        ASSERT_NE(code->bytecode, nullptr);
        EXPECT_NE(code->bytecode->words, nullptr);
        // Only the scripts with code 0 are run. Code 1 reads a second argument, and the calls here
        // pass none.
        if (c.codeIndex != 0)
            continue;
        s_notes.clear();
        RValue result{};
        result.kind = KIND_UNDEFINED;
        ASSERT_TRUE(Script_Perform(c.slot, self, self, 0, &result, nullptr));
        RValue_SetUndefined(&result);
        ASSERT_EQ(s_notes.size(), 1u);
        EXPECT_EQ(s_notes[0].number, 0);
    }
    KKObjectBase::FreeObject(self, false);
    ASSERT_TRUE(Script_Data(0)->Compile(&error)) << "one record replaced after the table's";

    // Loading a table over this one releases every record, whichever way it was made.
    Load({{Entry("only", 2)}, kCode, {}});
    // Loading makes no records itself, so the count is back at the start until the new table is
    // compiled.
    EXPECT_EQ(g_CCodeCount, before);
    ASSERT_TRUE(Script_Compile());
    EXPECT_EQ(g_CCodeCount, before + 1);
    Script_Init();
    EXPECT_EQ(g_CCodeCount, before);
    // The list must agree with the counter after everything is released, which shows that no freed
    // record is still linked.
    EXPECT_EQ(ListedCodeRecords(), g_CCodeCount);
}

TEST_F(ScriptTest, ReloadingReplacesTheTable)
{
    Load({{Entry("first", 0), Entry("second", 1)}, kCode, {}});
    // Loads straight over the first table, without a Reset between, so the loader itself has to
    // drop the old slots and names.
    Load({{Entry("only", 2)}, kCode, {}});
    EXPECT_EQ(Script_Number(), 1);
    EXPECT_EQ(Script_Find("first"), -1);
    EXPECT_EQ(Script_Find("only"), 0);
}
} // namespace
