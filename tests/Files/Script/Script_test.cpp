#include "Files/Runner/LoaderTestSupport.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Runner/Runner_Code.h"
#include "Files/Runner/Runner_Code_Texture.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Code.h"
#include "support/GameFileBuilder_Script.h"
#include "support/Zasm.h"

#include <optional>

namespace {
const char* const kCode = ".code main\n"
                          "    exit.i\n"
                          ".code helper\n"
                          "    push.v self.x\n"
                          "    popz.v\n"
                          "    exit.i\n"
                          ".code empty\n";

const char* const kNestedCode = ".code outer\n"
                                "    b L1\n"
                                ".func inner\n"
                                "L1:\n"
                                "    exit.i\n";

using Scripts = std::vector<std::optional<ScriptEntry>>;

ScriptEntry Entry(std::string name, uint32_t codeIndex, bool constructor = false)
{
    return ScriptEntry{std::move(name), codeIndex, constructor, std::nullopt};
}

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
    b.Zeros(126);
    b.U32(0);
    b.Zeros(44);
    b.EndChunk();
}

struct ScriptGame {
    Scripts scripts;
    const char* code = kCode; // null: no code chunks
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
        EXPECT_TRUE(ZasmAssemble(g.code, ZasmOptions{}, unit, errors));
        CodeTable code(ZasmForm::Newer);
        code.Add(unit);
        WriteCode(b, code);
        WriteVariables(b, code);
        WriteFunctions(b, code);
    }
    return b.Finish().bytes;
}

// What a fake interpreter saw.
struct Run {
    int32_t codeIndex;
    CInstance* self;
    CInstance* other;
    std::vector<std::string> arguments; // texts of string arguments, "n" + number otherwise
};
std::vector<Run> s_runs;
int32_t s_globalInitsBeforeEnd = -1; // the run at this position ends the game

bool RunGlobalInit(CCode* code)
{
    s_runs.push_back({code->index, nullptr, nullptr, {}});
    return static_cast<int32_t>(s_runs.size()) != s_globalInitsBeforeEnd;
}

void RunScript(CCode* code, CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue* args)
{
    Run run{code->index, self, other, {}};
    for (int32_t i = 0; i < argc; ++i) {
        if ((args[i].kind & KIND_MASK) == KIND_STRING)
            run.arguments.emplace_back(args[i].pRefString->m_pText);
        else
            run.arguments.push_back("n" + std::to_string(static_cast<int>(args[i].val)));
    }
    s_runs.push_back(run);
    result->val = 42.0;
    result->flags = 0;
    result->kind = KIND_NUMBER;
}

std::vector<std::string> s_errors;
void CaptureError(const char* text)
{
    s_errors.emplace_back(text);
}

class ScriptTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        Reset();
        ClearConsoles();
        m_previousHandler = KKError_SetHandler(CaptureError);
    }
    void TearDown() override
    {
        KKError_SetHandler(m_previousHandler);
        Reset();
        LoaderTest::TearDown();
    }
    static void Reset()
    {
        Script_Free();
        Code_FreeTables();
        TXTR_Free();
        Variable_FreeTables();
        g_ScriptCodeRunners = {};
        s_runs.clear();
        s_errors.clear();
        s_globalInitsBeforeEnd = -1;
    }

    void Load(const ScriptGame& game)
    {
        m_data = Build(game);
        const auto size = static_cast<uint32_t>(m_data.size());
        ASSERT_TRUE(Code_Load(m_data.data(), size)) << DebugText();
        ASSERT_TRUE(ProcessGameChunks(m_data.data(), size)) << DebugText();
    }

    std::vector<uint8_t> m_data;
    KKErrorHandler m_previousHandler = nullptr;
};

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
    EXPECT_STREQ(main->name, "main");
    EXPECT_EQ(main->codeIndex, 0);
    EXPECT_EQ(main->code, nullptr) << "code records come with Script_Prepare";
    EXPECT_STREQ(Script_Main_names[0], "main");
    EXPECT_NE(Script_Main_names[0], main->name) << "the table keeps its own copy of the name";
    EXPECT_EQ(Script_Data(4)->codeIndex, static_cast<int32_t>(0x80000001u)) << "the constructor bit stays";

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
    EXPECT_EQ(Script_Find("dup"), 4) << "the highest index wins";
    EXPECT_EQ(Script_Find("main"), 0);
    EXPECT_EQ(Script_Find("helper"), -1) << "Script_Find compares whole names";
    EXPECT_EQ(Script_Find("zvl_Script_helper"), 2);
    EXPECT_EQ(Script_Find("Main"), -1);
    EXPECT_EQ(Script_Find(nullptr), -1);

    EXPECT_EQ(Script_FindName("helper"), 100002);
    EXPECT_EQ(Script_FindName("zvl_Script_helper"), 100002);
    EXPECT_EQ(Script_FindName("main"), 100000);
    EXPECT_EQ(Script_FindName("dup"), 100004);
    EXPECT_EQ(Script_FindName("zvl_Script_"), -1);
    EXPECT_EQ(Script_FindName("nothing"), -1);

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
    ASSERT_TRUE(Script_Prepare());
    EXPECT_TRUE(s_errors.empty());
    EXPECT_NE(g_pFunctionPrototype, nullptr);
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
        EXPECT_EQ((code->flags & CODE_FLAG_CONSTRUCTOR) != 0, c.constructor);
        EXPECT_NE(code->bytecode, nullptr);
    }
    EXPECT_EQ(Script_FindByCodeIndex(1), Script_Data(2)) << "the first slot with that code";
    EXPECT_EQ(Script_FindByCodeIndex(0), Script_Data(0));
    EXPECT_EQ(Script_FindByCodeIndex(2), nullptr);
    EXPECT_EQ(Script_FindByFunction(nullptr), nullptr);
}

TEST_F(ScriptTest, SiblingOfANestedFunctionIsTheScriptThatHoldsIt)
{
    Load({{Entry("inner", 1), Entry("outer", 0), Entry("other", 1)}, kNestedCode, {}});
    EXPECT_EQ(Script_FindSibling("inner"), nullptr) << "no code records yet";
    ASSERT_TRUE(Script_Prepare());
    ASSERT_NE(Script_Data(0)->code->parentOffset, 0u);
    EXPECT_EQ(Script_FindSibling("inner"), Script_Data(1));
    EXPECT_EQ(Script_FindSibling("other"), Script_Data(1));
    EXPECT_EQ(Script_FindSibling("outer"), Script_Data(1));
    EXPECT_EQ(Script_FindSibling("absent"), nullptr);
}

TEST_F(ScriptTest, ScriptsThatCannotBeCompiledFailThePreparation)
{
    struct Case {
        const char* name;
        ScriptGame game;
        const char* error;
    } cases[] = {
        {"no code chunk",
         {{SourceEntry("first", "return 1;")}, nullptr, {}},
         "COMPILATION ERROR in Script: first\nthe game file holds no compiled code"},
        {"code index past the table",
         {{Entry("ok", 1), std::nullopt, Entry("far", 3)}, kCode, {}},
         "COMPILATION ERROR in Script: far\nthe script's code index lies outside the code table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Load(c.game);
        EXPECT_FALSE(Script_Prepare());
        ASSERT_EQ(s_errors.size(), 1u);
        EXPECT_EQ(s_errors[0], c.error);
    }
}

TEST_F(ScriptTest, WithoutCodeTheScriptKeepsACopyOfItsSource)
{
    Load({{SourceEntry("first", "return 1;")}, nullptr, {}});
    CScript* script = Script_Data(0);
    ASSERT_NE(script, nullptr);
    ASSERT_NE(script->source, nullptr);
    EXPECT_STREQ(script->source, "return 1;");
    EXPECT_FALSE(script->source >= reinterpret_cast<char*>(m_data.data()) &&
                 script->source < reinterpret_cast<char*>(m_data.data() + m_data.size()))
        << "a copy, not the file's text";
}

TEST_F(ScriptTest, BrokenScriptEntriesFailTheLoad)
{
    struct Case {
        const char* name;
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
        ClearConsoles();
        GameFileBuilder b;
        WriteHeader(b);
        WriteScripts(b, {Entry("a", 0)});
        BuiltGameFile built = b.Finish();
        const ChunkLayout* chunk = built.Find("SCPT");
        ASSERT_NE(chunk, nullptr);
        std::memcpy(built.bytes.data() + chunk->offset + 8 + c.word, &c.value, 4);
        m_data = built.bytes;
        const auto size = static_cast<uint32_t>(m_data.size());
        ASSERT_TRUE(Code_Load(m_data.data(), size));
        EXPECT_FALSE(ProcessGameChunks(m_data.data(), size));
        EXPECT_NE(DebugText().find(c.message), std::string::npos) << DebugText();
    }
}

TEST_F(ScriptTest, GlobalInitialisationRunsInOrderUntilTheGameEnds)
{
    ScriptGame game{{Entry("main", 0)}, kCode, {1, 0, 2}};
    Load(game);
    ASSERT_TRUE(Script_Prepare());
    EXPECT_TRUE(s_runs.empty()) << "no interpreter installed: the records are made, nothing runs";
    ASSERT_EQ(Script_GlobalInit_number, 3);
    EXPECT_EQ(Script_GlobalInit_codes[0]->index, 1);
    EXPECT_EQ(Script_GlobalInit_codes[2]->index, 2);

    g_ScriptCodeRunners.runGlobalInit = RunGlobalInit;
    ASSERT_TRUE(Script_Prepare());
    ASSERT_EQ(s_runs.size(), 3u);
    EXPECT_EQ(s_runs[0].codeIndex, 1);
    EXPECT_EQ(s_runs[1].codeIndex, 0);
    EXPECT_EQ(s_runs[2].codeIndex, 2);

    s_runs.clear();
    s_globalInitsBeforeEnd = 2;
    ASSERT_TRUE(Script_Prepare()) << "ending the game is no failure";
    EXPECT_EQ(s_runs.size(), 2u) << "nothing runs after the run that ended the game";
    EXPECT_EQ(Script_GlobalInit_number, 2);
}

TEST_F(ScriptTest, PerformRunsTheScriptAndConsumesItsArguments)
{
    Load({{Entry("main", 0), std::nullopt, Entry("helper", 1), Entry("empty", 2)}, kCode, {}});
    ASSERT_TRUE(Script_Prepare());
    g_ScriptCodeRunners.runScript = RunScript;
    auto* self = reinterpret_cast<CInstance*>(uintptr_t{0x1000});
    auto* other = reinterpret_cast<CInstance*>(uintptr_t{0x2000});

    RValue args[2] = {};
    KKSetString(&args[0], "abc");
    args[1].val = 7.0;
    args[1].flags = 0;
    args[1].kind = KIND_NUMBER;
    ScriptArgumentBlock block{2, args};
    RValue result{};
    result.kind = KIND_UNDEFINED;
    ASSERT_TRUE(Script_Perform(100002, self, other, 2, &result, &block));
    ASSERT_EQ(s_runs.size(), 1u);
    EXPECT_EQ(s_runs[0].codeIndex, 1);
    EXPECT_EQ(s_runs[0].self, self);
    EXPECT_EQ(s_runs[0].other, other);
    EXPECT_EQ(s_runs[0].arguments, (std::vector<std::string>{"abc", "n7"}));
    EXPECT_EQ(result.val, 42.0);
    for (const RValue& arg : args)
        EXPECT_EQ(arg.kind & KIND_MASK, uint32_t{KIND_UNDEFINED}) << "every argument is consumed";

    // Ids that name no script run nothing; an empty script runs nothing and succeeds.
    struct Case {
        int32_t id;
        bool result;
    } cases[] = {{-1, false}, {4, false}, {100004, false}, {1, false}, {3, true}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        s_runs.clear();
        EXPECT_EQ(Script_Perform(c.id, self, other, 0, &result, nullptr), c.result);
        EXPECT_EQ(s_runs.size(), c.id == 0 ? 1u : 0u);
    }

    // Without an interpreter nothing runs and the arguments stay as they are.
    g_ScriptCodeRunners.runScript = nullptr;
    KKSetString(&args[0], "kept");
    EXPECT_FALSE(Script_Perform(0, self, other, 1, &result, &block));
    EXPECT_EQ(args[0].kind & KIND_MASK, uint32_t{KIND_STRING});
    RValue_SetUndefined(&args[0]);
}

TEST_F(ScriptTest, PerformNeedsPreparedScripts)
{
    Load({{Entry("main", 0)}, kCode, {}});
    g_ScriptCodeRunners.runScript = RunScript;
    RValue result{};
    EXPECT_FALSE(Script_Perform(0, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_TRUE(s_runs.empty());
}

TEST_F(ScriptTest, InitAndFreeReportAndEmptyTheTable)
{
    Load({{Entry("main", 0), std::nullopt}, kCode, {0}});
    ASSERT_TRUE(Script_Prepare());
    Script_Init();
    EXPECT_EQ(Script_Number(), 0);
    EXPECT_EQ(Script_Find("main"), -1);
    Script_Init();
    EXPECT_EQ(OutputText(), "Script_Init called with Script_Main_number 2\n") << "only a table is reported";

    ClearConsoles();
    Load({{Entry("main", 0), std::nullopt, Entry("helper", 1)}, kCode, {0, 1}});
    ASSERT_TRUE(Script_Prepare());
    Script_Free();
    EXPECT_EQ(OutputText(), "Script_Free called with 3 and global 2\n");
    EXPECT_EQ(Script_Number(), 0);
    EXPECT_EQ(Script_GlobalInit_number, 0);
    EXPECT_EQ(Script_GlobalInit_codes, nullptr);
}

TEST_F(ScriptTest, ReloadingReplacesTheTable)
{
    Load({{Entry("first", 0), Entry("second", 1)}, kCode, {}});
    Load({{Entry("only", 2)}, kCode, {}});
    EXPECT_EQ(Script_Number(), 1);
    EXPECT_EQ(Script_Find("first"), -1);
    EXPECT_EQ(Script_Find("only"), 0);
}
} // namespace
