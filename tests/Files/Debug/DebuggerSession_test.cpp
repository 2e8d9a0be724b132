// A game run by the interpreter while a python3 editor client drives the debugger link.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Services.h"
#include "Files/Debug/Debug_Breakpoints.h"
#include "Files/Debug/Debug_Expression.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Profiler.h"
#include "Files/Object/Object_Instance.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Host/Os/Clock.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"
#include "Zorvane_CommandLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Runs a small hand-assembled game in the interpreter while a separate python3 process drives its
// debugger through a port. The fixture builds the variable slots, an instance holding a number, a
// struct and an array, and two code blocks, of which obj_step calls scr_inner. The test starts the
// server, spawns the client with the server's port, then alternates server updates with game steps
// until the client exits. Two counters raised by the bytecode must equal the number of steps run,
// so a lost or repeated step shows up.
extern char** environ;

namespace {
// Counts passes of the loop, paused ones included. With a 1 ms sleep in each pass, the client gets
// about a minute or more.
constexpr int32_t FRAME_LIMIT = 60000;
constexpr int32_t SELF_ID = 7;

// Packs one instruction: opcode in the top byte, t2 in bits 20 to 23, t1 in bits 16 to 19, operand
// in the low 16. Word(0x45, 5, 5, 0xFFFF) gives 0x4555FFFF. The masks keep a wide argument from
// spilling into its neighbour.
uint32_t Word(uint32_t opcode, uint32_t t1 = 0, uint32_t t2 = 0, uint32_t imm = 0)
{
    return opcode << 24 | (t2 & 0xF) << 20 | (t1 & 0xF) << 16 | (imm & 0xFFFF);
}

bool IdGetter(CInstance*, int32_t, RValue* result)
{
    result->val = SELF_ID;
    result->flags = 0;
    result->kind = KIND_NUMBER;
    return true;
}

// The block is one word longer than its contents, and size leaves that word out: the 13 words of
// scr_inner give a size of 52 and an allocation of 56.
VMBuffer* WordBuffer(const std::vector<uint32_t>& words)
{
    auto* buffer = new VMBuffer();
    buffer->size = static_cast<int32_t>(words.size() * 4);
    buffer->words = static_cast<uint32_t*>(MemoryManager::Alloc(words.size() * 4 + 4, __FILE__, __LINE__, true));
    std::memcpy(buffer->words, words.data(), words.size() * 4);
    buffer->ownsWords = true;
    return buffer;
}

CCode* MakeCode(const std::vector<uint32_t>& words, const char* name, const char* source,
                const std::vector<uint32_t>& lines)
{
    auto* code = new CCode(g_CodeTables.codeCount + 1000000 + g_CCodeCount);
    // The buffer made by the constructor is released before its pointer is overwritten, or it
    // would be lost.
    delete code->bytecode;
    code->bytecode = WordBuffer(words);
    code->name = name;
    code->source = source;
    code->locals = 4;
    if (!lines.empty())
        code->lineTable = WordBuffer(lines);
    return code;
}

std::string ClientPath()
{
    return ZV_DEBUG_TESTS_DIR + "/debugger_client.py";
}

class DebuggerSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        Timing_Init();
        // Process-wide state is saved before it is changed so that TearDown can put it back for
        // later tests.
        m_savedSlots = g_LocalsSlotCount;
        g_LocalsSlotCount = 8;
        m_savedGlobal = g_pGlobalObject;
        g_pGlobalObject = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        m_savedNewer = g_CodeTables.newerBytecode;
        g_CodeTables.newerBytecode = true;
        Variable_InitTables(16, 16);
        // The slot numbers are embedded in the bytecode below, so the names must be registered
        // before the code is assembled.
        counter = Variable_FindOrAllocSlot(nullptr, "counter");
        info = Variable_FindOrAllocSlot(nullptr, "info");
        data = Variable_FindOrAllocSlot(nullptr, "data");
        tmp = Variable_FindOrAllocSlot(nullptr, "tmp");
        frames = Variable_FindOrAllocSlot(nullptr, "frames");
        Variable_FindOrAllocSlot(nullptr, "a");
        Variable_FindOrAllocSlot(nullptr, "b");
        // TearDown leaves this built-in registered, so it is added only when the table does not
        // have it yet.
        if (Variable_BuiltIn_Find("id") < 0)
            Variable_BuiltIn_Add("id", IdGetter, nullptr);
        g_GameMajorVersion = 2;
        // Port 0 leaves the choice of a free port to the system; the test reads the real number
        // from serverPort.
        g_GeneralSettings.debuggerPort = 0;
        g_DebugMode = false;

        self = new CInstance();
        RValue zero{};
        zero.kind = KIND_NUMBER;
        RValue_Copy(self->GetOrAddSlot(counter), &zero);
        RValue_Copy(g_pGlobalObject->GetOrAddSlot(frames), &zero);
        structure = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        structure->AddReal("a", 1.0, 7);
        structure->AddString("b", "bee", 7);
        RValue* infoCell = self->GetOrAddSlot(info);
        infoCell->pObj = structure;
        infoCell->flags = 0;
        infoCell->kind = KIND_OBJECT;
        RefDynamicArrayOfRValue* array = CreateArray();
        for (int32_t i = 0; i < 3; ++i) {
            RValue item{};
            item.val = 10.0 * (i + 1);
            item.kind = KIND_NUMBER;
            RValue_Copy(array->ItemForWrite(i), &item);
        }
        RValue* dataCell = self->GetOrAddSlot(data);
        dataCell->pArray = array;
        dataCell->flags = 0;
        dataCell->kind = KIND_ARRAY;

        // scr_inner: counter += 1 (line 1); tmp = counter * 2 (line 2, a local); exit (line 3).
        const uint32_t self32 = 0xFFFF;
        // Read as signed 16-bit numbers, the scope operands are -1 for self, -7 here for a local
        // and -5 for global.
        const uint32_t local32 = 0xFFF9;
        inner = MakeCode(
            {
                Word(0xC0, 5, 0, self32), 0xA0000000u | uint32_t(counter), // 0
                Word(0x84, 2, 0, 1),                                       // 8
                Word(0x0C, 2, 5),                                          // 12
                Word(0x45, 5, 5, self32), 0xA0000000u | uint32_t(counter), // 16
                Word(0xC0, 5, 0, self32), 0xA0000000u | uint32_t(counter), // 24
                Word(0x84, 2, 0, 2),                                       // 32
                Word(0x08, 2, 5),                                          // 36
                Word(0x45, 5, 5, local32), 0xA0000000u | uint32_t(tmp),    // 40
                Word(0x9D, 9),                                             // 48
            },
            "scr_inner", "counter += 1\ntmp = counter * 2\nexit\n", {0, 0, 24, 13, 48, 31});
        script = new CScript();
        script->m_pCode = inner;
        script->m_pName = "scr_inner";
        scripts[0] = script;
        g_ppScripts = scripts;
        g_ScriptCount = 1;
        // obj_step: scr_inner(); global.frames += 1.
        const uint32_t global32 = 0xFFFB;
        // Call operand 100000 reaches scripts[0], so one run of this code raises both counter and
        // frames by one.
        step = MakeCode(
            {
                Word(0xD9, 2, 0, 0),
                100000u,
                Word(0x9E, 5),
                Word(0xC0, 5, 0, global32),
                0xA0000000u | uint32_t(frames),
                Word(0x84, 2, 0, 1),
                Word(0x0C, 2, 5),
                Word(0x45, 5, 5, global32),
                0xA0000000u | uint32_t(frames),
                Word(0x9D, 9),
            },
            "obj_step", nullptr, {});
    }

    // The debugger and profiler are shut down before the code and objects they can refer to are
    // deleted, and the script table is cleared before its script goes.
    void TearDown() override
    {
        Debug_Shutdown();
        Debug_FreeEvaluationInstance();
        g_Profiler.Free();
        g_ppScripts = nullptr;
        g_ScriptCount = 0;
        delete script;
        delete inner;
        delete step;
        KKObjectBase::FreeObject(self, false);
        KKObjectBase::FreeObject(structure, false);
        KKObjectBase::FreeObject(g_pGlobalObject, false);
        g_pGlobalObject = m_savedGlobal;
        g_LocalsSlotCount = m_savedSlots;
        g_CodeTables.newerBytecode = m_savedNewer;
        g_GameMajorVersion = 0;
        g_GeneralSettings.debuggerPort = GEN8_DEFAULT_DEBUGGER_PORT;
    }

    // Reads the cell as a real without checking its kind, and adds the slot if the object lacks
    // it.
    double Number(KKObjectBase* object, int32_t slot) { return object->GetOrAddSlot(slot)->val; }

    int32_t counter = -1, info = -1, data = -1, tmp = -1, frames = -1;
    KKObjectBase* self = nullptr;
    KKObjectBase* structure = nullptr;
    CCode* inner = nullptr;
    CCode* step = nullptr;
    CScript* script = nullptr;
    CScript* scripts[1] = {};

private:
    int32_t m_savedSlots = 0;
    bool m_savedNewer = false;
    KKObjectBase* m_savedGlobal = nullptr;
};
} // namespace

TEST_F(DebuggerSession, EditorClientDrivesTheRunningGame)
{
    g_Profiler.Init(nullptr, 0, nullptr);
    Debug_StartServer();
    ASSERT_NE(g_pDebugServer, nullptr);
    ASSERT_GT(g_DebugLink.serverPort, 0);
    // The flag is expected as soon as the server runs, before a client process exists.
    EXPECT_TRUE(g_VMDebuggerAttached);

    // Both strings are named locals because argv keeps pointers into them until the spawn has
    // returned.
    const std::string client = ClientPath();
    const std::string port = std::to_string(g_DebugLink.serverPort);
    char* argv[] = {const_cast<char*>(kTestPathPython3), const_cast<char*>(client.c_str()), const_cast<char*>(port.c_str()),
                    nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kTestPathPython3, nullptr, nullptr, argv, environ), 0);

    int status = 0;
    bool finished = false;
    int32_t ran = 0;
    for (int32_t frame = 0; frame < FRAME_LIMIT && !finished; ++frame) {
        // Runs on paused passes too; otherwise the client's request to resume would never be read.
        Debug_Update();
        // A paused pass runs no step and is not counted, which keeps ran comparable with the
        // counters.
        if (!g_DebugLink.paused) {
            g_Profiler.BeginFrame();
            VM_ExecCode(step, self, self, nullptr, nullptr, 0, nullptr);
            g_Profiler.EndFrame();
            ++ran;
        }
        // WNOHANG makes the call return 0 while the client runs. Once it returns pid the child is
        // reaped, so it must not be waited for again.
        finished = waitpid(pid, &status, WNOHANG) == pid;
        Sleep_ms(1);
    }
    if (!finished) {
        // The blocking wait after the kill reaps the child, so a failed run leaves no process
        // behind.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(finished) << "the client did not finish within the frame limit";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the client's output above";
    // The game ran on after the session: every frame added one to the counter.
    EXPECT_EQ(Number(self, counter), static_cast<double>(ran));
    EXPECT_EQ(Number(g_pGlobalObject, frames), static_cast<double>(ran));
    EXPECT_EQ(Debug_FindBreakpoint(reinterpret_cast<uint64_t>(inner->bytecode->words) + 24), nullptr);
    // The quit command takes the server down once the editor has gone: the client has ended, but
    // its socket's close may reach the server a moment later on a busy machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Debug_Update();
    while (g_pDebugServer != nullptr && std::chrono::steady_clock::now() < end) {
        Sleep_ms(1);
        Debug_Update();
    }
    EXPECT_EQ(g_pDebugServer, nullptr);
}
