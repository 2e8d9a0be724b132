// Feeds arbitrary bytecode to the verifier and runs what it accepts. The input makes a small game:
// byte 0 is the word count of its global-initialisation code, byte 1 that of an instance's Create
// event, and the remaining words are a script, which a fixed caller calls. Each accepted piece of
// code runs on the debugger's loop, which stops it after a bounded number of instructions (and at
// the first error), and, when it cannot loop (forward branches only, calls only to built-ins that
// do nothing), once more on the fast loop, where errors throw as in a game. A read or write outside a value stack or a
// piece of code shows as an overflow.

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_ObjectPool.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/GC_CollectorHooks.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Debug/Debug_Expression.h"
#include "Files/Function/Function_Internal.h"
#include "Files/Runner/Runner_GlobalObject.h"
#include "Files/Runner/Runner_VMServices.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Fuzz_Input.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
constexpr int32_t kScriptBase = 100000;
const char* const kStrings[] = {"", "alpha", "12", "true"};
const char* const kNames[] = {"a", "b", "c", "x", "y", "steps", "list", "tag"};

int32_t g_FirstNoOp = 0;
int32_t g_NoOpCount = 0;

void NoOp(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

void Quiet(const char*) {}

// A fatal error ends the running code; the process goes on with the next input.
void KeepRunning(const char*) {}

// A code record over words of its own, outside any game file.
struct FuzzCode {
    std::vector<uint32_t> words;
    CCode* code = nullptr;

    explicit FuzzCode(std::vector<uint32_t> w) : words(std::move(w))
    {
        code = new CCode(0x7FFFFFFF);
        if (g_pCCodeList == code) {
            g_pCCodeList = code->next;
            --g_CCodeCount;
        }
        code->unlisted = true;
        code->name = "fuzz";
        delete code->bytecode;
        code->bytecode = new VMBuffer();
        code->bytecode->words = words.data();
        code->bytecode->size = static_cast<int32_t>(words.size() * 4);
    }
    ~FuzzCode()
    {
        code->bytecode->words = nullptr;
        delete code;
    }
    FuzzCode(const FuzzCode&) = delete;
    FuzzCode& operator=(const FuzzCode&) = delete;
};

void SetUp()
{
    KKError_SetHandler(Quiet);
    VM_SetFatalErrorHandler(KeepRunning);
    Debug_SetExpressionBudget(20000);
    // As while a game runs: the global object and its container are the collector's roots, and a
    // room exists, so the evaluation instance is one too.
    Form_BeginGlobalObjects();
    Form_EndGlobalObjects();
    Runner_InstallVMServices();
    g_GCEngineHooks.roomExists = [] { return true; };
    g_FirstNoOp = g_BuiltinFunctions.count;
    Function_Add("show_debug_message", NoOp, 1);
    Function_Add("noop_any", NoOp, -1);
    g_NoOpCount = g_BuiltinFunctions.count - g_FirstNoOp;
    InitInternalFunctions();
    g_ppStrings = const_cast<const char**>(kStrings);
    g_StringCount = static_cast<int32_t>(std::size(kStrings));
    for (const char* name : kNames)
        Variable_FindOrAddName(name);
    g_ScriptCount = 1;
    g_ppScripts = new CScript* [1] { new CScript() };
    g_ppScriptNames = new char* [1] { const_cast<char*>("fuzz_script") };
}

// Code that cannot run for ever on the fast loop: every branch goes forward and every call reaches
// a built-in that does nothing.
bool CannotLoop(const std::vector<uint32_t>& words)
{
    const int32_t size = static_cast<int32_t>(words.size() * 4);
    for (int32_t pc = 0; pc < size;) {
        const uint32_t word = words[size_t(pc / 4)];
        const int32_t length = VM_InstructionSize(word);
        const uint32_t opcode = word >> 24;
        if ((opcode >= 0xB6 && opcode <= 0xBB) && VM_BranchOffset(word) <= 0)
            return false;
        if (opcode == 0x99)
            return false;
        if (opcode == 0xD9 && length == 8) {
            const auto id = static_cast<int32_t>(words[size_t(pc / 4) + 1]);
            if (id < g_FirstNoOp || id >= g_FirstNoOp + g_NoOpCount)
                return false;
        }
        pc += length;
    }
    return true;
}

void Run(FuzzCode& fuzz)
{
    RValue result{};
    Debug_RunExpression("fuzz", fuzz.code->bytecode, &result);
    RValue_Free(&result);
    if (!CannotLoop(fuzz.words))
        return;
    // As in a game: a run-time error throws the script error, which leaves the run here.
    const KKErrorHandler quiet = KKError_SetHandler(nullptr);
    RValue value{};
    value.kind = KIND_UNSET;
    KKObjectBase* self = Debug_EvaluationInstance();
    try {
        VM_ExecCode(fuzz.code, self, self, &value, nullptr, 0, nullptr);
    } catch (...) {
    }
    RValue_Free(&value);
    KKError_SetHandler(quiet);
    g_ErrorFlag = false;
}

std::vector<uint32_t> Take(const uint8_t* data, size_t words)
{
    std::vector<uint32_t> out(words);
    if (words != 0)
        std::memcpy(out.data(), data, words * 4);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    static bool ready = (SetUp(), true);
    (void)ready;
    if (size < 2 || size > 1 << 16)
        return 0;
    size_t words = (size - 2) / 4;
    const size_t initWords = data[0] < words ? data[0] : words;
    words -= initWords;
    const size_t createWords = data[1] < words ? data[1] : words;
    words -= createWords;
    const uint8_t* at = data + 2;
    FuzzCode init(Take(at, initWords));
    FuzzCode create(Take(at + initWords * 4, createWords));
    FuzzCode script(Take(at + (initWords + createWords) * 4, words));
    // call.i script 0, no arguments; popz.v; exit.i
    FuzzCode caller({0xD9020000u, uint32_t(kScriptBase), 0x9E050000u, 0x9D020000u});

    const VMVerifyLimits limits = VM_GameVerifyLimits();
    VMVerifyFault fault;
    const bool initSound = VM_Verify(init.words.data(), int32_t(init.words.size() * 4), limits, &fault);
    const bool createSound = VM_Verify(create.words.data(), int32_t(create.words.size() * 4), limits, &fault);
    const bool scriptSound = VM_Verify(script.words.data(), int32_t(script.words.size() * 4), limits, &fault);

    g_ppScripts[0]->m_pCode = scriptSound ? script.code : nullptr;
    if (initSound)
        Run(init);
    if (createSound)
        Run(create);
    if (scriptSound)
        Run(caller);
    g_ppScripts[0]->m_pCode = nullptr;
    // What the code made (structs, arrays, methods) lives until a collection, as in a game; the freed
    // objects' pools are then emptied, as the runner does in a frame's spare time. Locals objects
    // that held named values go to the struct pool when their level ends, so without the drain the
    // pool grows by one for each such call.
    static uint32_t runs = 0;
    if (++runs % 512 == 0) {
        GC_FullCollect();
        KKObjectBase_DrainPools();
    }
    return 0;
}
