// The runner interface as the C test library uses it: the table it is handed, and each family of
// slots (output, memory, ds_maps and lists, events, buffers, Base64, files, time and locks, names,
// argument getters and conversions, structs, errors).
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Extension/Extension_Call.h"
#include "Files/Extension/Extension_RunnerInterface.h"
#include "Files/Extension/Support_DLLM.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_ListNative.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Run/Run_Main.h"
#include "Platform/Mutex.h"
#include "support/FileAreas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
// The C++ name of KKExtensionInitialise(const KKRunnerInterface*, unsigned long long); the C
// library exports its function under this exact symbol.
constexpr const char* kInitialise = "_Z21KKExtensionInitialisePK17KKRunnerInterfacey";

// Puts the C test library into a temporary game directory, hands it the runner interface, and lets
// each test call the library's functions by name through the same DLL_Define and
// Extension_CallFunction path. The library then calls back through its copy of the table, and a
// test checks the value it answers or the engine state it leaves. Number and Text wrap Call for
// the two result types, and the Value overloads make the arguments.
class RunnerInterface : public testing::Test {
protected:
    void SetUp() override
    {
        // The copy has to be in place before DLL_Define, which is given the bare file name.
        std::filesystem::copy_file(kTestPathTestExtension, m_areas.game / "testext.so");
        const int32_t initialise = DLL_Define("testext.so", kInitialise, 0, 0, nullptr, false);
        ASSERT_GE(initialise, 0);
        // Has to come before any runner_ or builtin_ call: those functions go through the
        // library's copy of the table, which is all null until now.
        Extension_HandRunnerInterface(DLL_GetFunction(initialise));
    }
    void TearDown() override
    {
        // Runs while m_areas still exists, since members are destroyed after TearDown.
        DLL_ClearTable();
        Async_FreeAllRequests();
    }

    // Defines the function afresh on each call, calls it with no instances and frees the
    // arguments, so a caller must not free what it passed in. The result belongs to the caller. In
    // kinds, 1 marks a text and 0 a number.
    static RValue Call(const char* name, std::vector<int32_t> kinds, bool returnsString, std::vector<RValue> args)
    {
        // DLL_Define gets a bare pointer with no length, so the vector is filled up to the full
        // number of arguments with 0.
        kinds.resize(DLL_MAX_ARGUMENTS, 0);
        const int32_t index =
            DLL_Define("testext.so", name, 0, static_cast<int32_t>(args.size()), kinds.data(), returnsString);
        // An ASSERT macro needs a function returning void, so a missing function is recorded here
        // and the call goes on.
        EXPECT_GE(index, 0) << name;
        RValue result{};
        result.kind = KIND_UNDEFINED;
        Extension_CallFunction(nullptr, nullptr, index, static_cast<int32_t>(args.size()), args.data(), &result);
        for (RValue& arg : args)
            RValue_Free(&arg);
        return result;
    }
    static double Number(const char* name, std::vector<RValue> args = {})
    {
        // The kinds are all 0, and Call pads with 0 in any case. The result is a plain number with
        // nothing to free.
        RValue result = Call(name, std::vector<int32_t>(args.size(), 0), false, std::move(args));
        return result.val;
    }
    static std::string Text(const char* name, std::vector<int32_t> kinds, std::vector<RValue> args)
    {
        RValue result = Call(name, std::move(kinds), true, std::move(args));
        // The text is copied out before the value that holds it is freed.
        std::string text = RValue_Kind(result) == KIND_STRING ? result.pRefString->m_pText : "<not a text>";
        RValue_Free(&result);
        return text;
    }
    // Integers convert to this overload too, but a literal 0 would be ambiguous with the text one;
    // write 0.0.
    static RValue Value(double number)
    {
        RValue v{};
        RValue_SetNumber(&v, number);
        return v;
    }
    static RValue Value(const char* text)
    {
        RValue v{};
        v.kind = KIND_UNDEFINED;
        KKSetString(&v, text);
        return v;
    }
    // Answers a pointer into the map itself, or null for a missing key, so it must be read before
    // the map is changed or destroyed.
    static const RValue* Entry(int32_t map, const char* key)
    {
        RValue name = Value(key);
        const DsMapEntry* entry = GetDsMap(map)->Find(name);
        RValue_Free(&name);
        return entry != nullptr ? &entry->value : nullptr;
    }

    FileAreas m_areas;
};
} // namespace

TEST_F(RunnerInterface, EveryLibraryGetsTheWholeTable)
{
    // 94 slots of 8 bytes make 752.
    EXPECT_EQ(Number("runner_size"), 752.0);
    EXPECT_EQ(Number("runner_filled"), 93.0) << "every slot but the empty slot 31";
    EXPECT_EQ(Number("runner_initialisations"), 1.0);
    KKRunnerInterface first{}, second{};
    Extension_FillRunnerInterface(&first);
    Extension_FillRunnerInterface(&second);
    // Filling twice must give the same bytes, so the table holds nothing that differs from one
    // fill to the next.
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    EXPECT_EQ(first.slots[31], nullptr);
}

TEST_F(RunnerInterface, OutputGoesToTheDebugAndOutputConsoles)
{
    testing::internal::CaptureStdout();
    RValue result = Call("runner_print", {1}, false, {Value("hi")});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.val, 1.0);
    EXPECT_NE(printed.find("debug: hi 1\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("output: hi 2\n"), std::string::npos) << printed;
}

TEST_F(RunnerInterface, MemoryIsAllocatedGrownCopiedAndFreed)
{
    // The library puts "abc" in a block, grows it and appends its copy of the argument.
    EXPECT_EQ(Text("runner_memory", {1}, {Value("def")}), "abcdef");
}

TEST_F(RunnerInterface, MapsAndListsAreMadeAndFilled)
{
    const int32_t map = static_cast<int32_t>(Number("runner_map"));
    DsMutexLock ds;
    ASSERT_TRUE(DsExists(map, DS_KIND_MAP));
    EXPECT_EQ(Entry(map, "one")->val, 1.0);
    // The triple for "two" held both 0.0 and "2"; the text wins when there is one.
    EXPECT_STREQ(Entry(map, "two")->pRefString->m_pText, "2");
    EXPECT_EQ(Entry(map, "three")->val, 3.0);
    EXPECT_STREQ(Entry(map, "four")->pRefString->m_pText, "4");
    EXPECT_EQ(RValue_Kind(*Entry(map, "five")), KIND_INT64);
    EXPECT_EQ(RValue_Kind(*Entry(map, "six")), KIND_BOOL);
    EXPECT_EQ(Entry(map, "seven")->val, 7.0);
    // The list's id is read out now because its entry goes away with the map.
    const int32_t list = static_cast<int32_t>(Entry(map, "list")->val);
    ASSERT_TRUE(DsExists(list, DS_KIND_LIST));
    // The two items are the inner map and the int64 9.
    EXPECT_EQ(GetDsListSize(list), 2);
    DestroyDsMap(map);
    EXPECT_FALSE(DsExists(list, DS_KIND_LIST)) << "the nested list went with its map";

    const int32_t cleared = CreateDsMap(1, "a", 1.0, nullptr);
    const int32_t emptied = CreateDsList();
    DsListAddInt64(emptied, 1);
    const int32_t destroyed = CreateEmptyDsMap();
    EXPECT_EQ(Number("runner_clear", {Value(cleared), Value(emptied), Value(destroyed)}), 1.0);
    EXPECT_EQ(GetDsMap(cleared)->Size(), 0);
    EXPECT_EQ(GetDsListSize(emptied), 0);
    EXPECT_FALSE(DsExists(destroyed, DS_KIND_MAP));
    DestroyDsMap(cleared);
    DestroyDsList(emptied);
}

TEST_F(RunnerInterface, EventsAreQueuedWithTheIdTheLibraryRead)
{
    const int32_t map = CreateDsMap(1, "from", 0.0, "library");
    // A buffer of -1 sends the library down the path without a buffer. The id it answers was read
    // before queuing, so finding a record under it shows that the record took that id.
    const double id = Number("runner_event", {Value(map), Value(70), Value(-1)});
    HTTP_REQ_CONTEXT* record = Async_FindRequest(static_cast<int32_t>(id));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->state, HTTP_STATE_READY);
}

TEST_F(RunnerInterface, BuffersAreWrittenAndReadUnderTheBufferLock)
{
    Mutex lock("g_pBufferMutex");
    Mutex* saved = g_pBufferMutex;
    // The test supplies its own mutex for the global pointer and puts the old one back before
    // destroying it, so the global does not point at a destroyed mutex.
    g_pBufferMutex = &lock;
    // The fields are the text copied out, its size of 7, the text read through the buffer object,
    // and the number from slot 86.
    EXPECT_EQ(Text("runner_buffer", {1}, {Value("zorvane")}), "zorvane|7|zorvane|0");
    g_pBufferMutex = saved;
    lock.Destroy();
}

TEST_F(RunnerInterface, Base64NeedsRoomForTheTextAndItsEnd)
{
    EXPECT_EQ(Text("runner_base64", {1, 0}, {Value("abc"), Value(8)}), "YWJj");
    // "abc" encodes to 4 characters, yet 7 bytes of room are refused and 8 accepted: the slot
    // wants more than the characters and one end byte.
    EXPECT_EQ(Text("runner_base64", {1, 0}, {Value("abc"), Value(7)}), "refused");
    EXPECT_EQ(Text("runner_base64", {1, 0}, {Value("abcd"), Value(12)}), "YWJjZA==");
}

TEST_F(RunnerInterface, FilesAreResolvedAndAllowListsFilled)
{
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // library looks for it. It is written to the game directory only, hence the 0 for the save
    // area.
    std::ofstream(m_areas.game / "here.txt") << "x";
    // bundle exists, save exists, bundle resolves, save resolves, read dir allowed, added prefix
    // allowed, write dir allowed, write file allowed, other path not, save directory exists.
    EXPECT_EQ(Text("runner_files", {1}, {Value("here.txt")}), "1011111101");
}

TEST_F(RunnerInterface, TimeLocksAndNames)
{
    EXPECT_EQ(Number("runner_time"), 1.0);
    // Registers a built-in that does nothing, since only its name is looked up; the second call
    // below uses a name that was not added.
    Function_Add(
        "extension_test_builtin", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {}, 0);
    EXPECT_EQ(Text("runner_names", {1, 1}, {Value("no_script"), Value("extension_test_builtin")}), "-1,1");
    EXPECT_EQ(Text("runner_names", {1, 1}, {Value("no_script"), Value("no_builtin")}), "-1,0");
}

TEST_F(RunnerInterface, GettersAndConversionsReadTheArguments)
{
    RValue yes{};
    yes.val = 1.0;
    yes.kind = KIND_BOOL;
    testing::internal::CaptureStdout();
    RValue result = Call("builtin_getters", {}, false, {yes, Value(-2.75), Value("12.5")});
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(RValue_Kind(result), KIND_ARRAY);
    // In the order the library stores them. -2.75 becomes -2 as an integer, cut toward zero, and
    // 4294967294 as an unsigned one. The 3 is the argument count, and the last 1 says that slot 19
    // gave a pointer.
    const double expected[] = {
        1,           -2.75f, -2.75, -2, static_cast<double>(static_cast<uint32_t>(-2)), -2, 12.5, 1, -2.75, -2, -2, 1,
        KIND_STRING, 3,      -2,    1};
    for (int32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const RValue* item = result.pArray->GetItem(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->val, expected[i]);
    }
    RValue_Free(&result);
    EXPECT_NE(printed.find("kind string"), std::string::npos) << printed;
}

TEST_F(RunnerInterface, StructsAreMadeReadAndCounted)
{
    RValue given{};
    given.kind = KIND_UNDEFINED;
    KKCreateStruct(&given);
    // Call frees the struct in given together with the other arguments, so the test does not free
    // it again.
    RValue result = Call("builtin_struct", {}, false, {Value("copied text"), given});
    ASSERT_EQ(RValue_Kind(result), KIND_OBJECT);
    KKObjectBase* object = result.pObj;
    EXPECT_EQ(RValue_Kind(*object->FindProperty("flag")), KIND_BOOL);
    EXPECT_EQ(object->FindProperty("real")->val, 2.5);
    EXPECT_EQ(object->FindProperty("int")->val, 3.0);
    EXPECT_EQ(object->FindProperty("int_again")->val, 4.0);
    EXPECT_EQ(RValue_Kind(*object->FindProperty("int64")), KIND_INT64);
    EXPECT_STREQ(object->FindProperty("text")->pRefString->m_pText, "six");
    EXPECT_STREQ(object->FindProperty("copied")->pRefString->m_pText, "copied text");
    // 7 x 10 + 2: the keys were counted before "keys", "member" and "given" were added, and the
    // library offered room for 2 names.
    EXPECT_EQ(object->FindProperty("keys")->val, 72.0) << "7 properties, 2 names stored";
    EXPECT_EQ(object->FindProperty("member")->val, 2.5);
    EXPECT_EQ(object->FindProperty("given")->val, 1.0);
    RValue_Free(&result);
}

TEST_F(RunnerInterface, ALibraryRaisesRunTimeErrors)
{
    std::string raised;
    static std::string* s_raised = nullptr;
    // The handler has no captures and reaches the string through this static. It is assigned
    // separately because a static's initialiser runs once, while the test may be repeated in one
    // process with a new string.
    s_raised = &raised;
    const KKErrorHandler saved = KKError_SetHandler([](const char* text) { *s_raised = text; });
    RValue result = Call("builtin_error", {}, false, {});
    // Put back before the checks, so a later error does not write to a string that is gone.
    KKError_SetHandler(saved);
    RValue_Free(&result);
    EXPECT_EQ(raised, "native error 7");
}
