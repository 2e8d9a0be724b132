#include "Files/Debug/Debug_Expression.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_CollectorHooks.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Locals.h"
#include "Files/Code/VM_LocalsPool.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <set>
#include <vector>

namespace {
constexpr uint32_t PUSH_DEBUG_STRING_WORD = 0xC0070000u;
constexpr uint32_t VARIABLE_ID_BITS = 0x07FFFFFFu;
constexpr char UNABLE_TO_EVALUATE[] = "Unable to evaluate";
// Instructions one evaluation may run, the code it calls included; a peer's loop ends there.
constexpr int64_t EXPRESSION_BUDGET = 5000000;
int64_t g_ExpressionBudget = EXPRESSION_BUDGET;
// The word that ends the running code once the budget is spent.
constexpr uint32_t EXIT_WORD = 0x9D000000u;

bool g_Evaluating = false;
bool g_ThreadServing = false;
int64_t g_ExpressionSteps = 0;
// The watches of one service of the link (a frame, or a pass of the pause loop) share one budget;
// a watch that runs past it is switched off for the rest of the session.
int64_t g_WatchSteps = 0;
std::set<uint32_t> g_SwitchedOffWatches;
constexpr char WATCH_SWITCHED_OFF[] = "Watch switched off: it ran past the instruction budget";
KKObjectBase* g_pEvaluationInstance = nullptr;

void QuietError(const char*)
{
    g_ErrorFlag = true;
}

KKObjectBase* EvaluationInstanceHook()
{
    return g_pEvaluationInstance;
}

// A compiled expression read from a request, with its code patched.
struct Expression {
    uint32_t* words = nullptr;
    int32_t size = 0;
    std::vector<char*> strings;
    bool sound = true;

    Expression() = default;
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;
    ~Expression()
    {
        MemoryManager::Free(words);
        for (char* text : strings)
            MemoryManager::Free(text);
    }

    // The word at a byte offset, or null when it does not lie wholly inside the code.
    uint32_t* WordAt(int64_t offset) const
    {
        if (offset < 0 || offset % 4 != 0 || offset + 4 > size)
            return nullptr;
        return words + offset / 4;
    }
};

int32_t FindFunctionId(const char* name)
{
    int32_t id = -1;
    if (Function_Find(name, &id))
        return id;
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        CScript* script = g_ppScripts != nullptr ? g_ppScripts[i] : nullptr;
        if (script != nullptr && script->m_pName != nullptr && std::strcmp(script->m_pName, name) == 0)
            return 100000 + i;
    }
    return -1;
}

// Reads and resolves one expression; a fix-up outside the code makes the expression unsound.
void ReadExpression(DebugRequest& request, Expression& expression, bool condition)
{
    MemoryManager::Free(request.String());
    const uint32_t length = request.U32();
    uint8_t* code = request.Bytes(length);
    if (code == nullptr) {
        expression.sound = false;
        return;
    }
    const uint32_t rounded = (length + 3) & ~3u;
    expression.words = static_cast<uint32_t*>(MemoryManager::Alloc(uint64_t{rounded} + 4, __FILE__, __LINE__, true));
    std::memcpy(expression.words, code, length);
    MemoryManager::Free(code);
    expression.size = static_cast<int32_t>(rounded);

    const uint32_t groups = request.U32();
    for (uint32_t g = 0; g < groups && request.Holds(1, 8); ++g) {
        char* name = request.String();
        const int32_t id = Variable_FindIdForDebugger(name, 0);
        const uint32_t pairs = request.U32();
        for (uint32_t k = 0; k < pairs && request.Holds(1, 8); ++k) {
            const auto scope = static_cast<int32_t>(request.U32());
            const uint32_t offset = request.U32();
            uint32_t* word = expression.WordAt(int64_t{offset} + 4);
            if (word == nullptr) {
                expression.sound = false;
                continue;
            }
            const int32_t scoped = name != nullptr ? Variable_FindIdForDebugger(name, scope) : id;
            *word = (*word & ~VARIABLE_ID_BITS) | (static_cast<uint32_t>(scoped) & VARIABLE_ID_BITS);
        }
        MemoryManager::Free(name);
    }
    const uint32_t functions = request.U32();
    for (uint32_t f = 0; f < functions && request.Holds(1, 8); ++f) {
        char* name = request.String();
        const int32_t id = name != nullptr ? FindFunctionId(name) : -1;
        const uint32_t count = request.U32();
        for (uint32_t k = 0; k < count && request.Holds(1, 4); ++k) {
            const uint32_t offset = request.U32();
            uint32_t* word = expression.WordAt(int64_t{offset} + (condition ? 4 : 0));
            if (word == nullptr)
                expression.sound = false;
            else
                *word = static_cast<uint32_t>(id);
        }
        MemoryManager::Free(name);
    }
    const uint32_t strings = request.U32();
    for (uint32_t s = 0; s < strings && request.Holds(1, 4); ++s)
        expression.strings.push_back(request.String());
    const uint32_t pushes = request.U32();
    for (uint32_t p = 0; p < pushes && request.Holds(1, 4); ++p) {
        const uint32_t offset = request.U32();
        uint32_t* word = expression.WordAt(int64_t{offset} - 4);
        if (word == nullptr || expression.WordAt(offset) == nullptr)
            expression.sound = false;
        else
            *word = PUSH_DEBUG_STRING_WORD;
    }
    if (request.Failed())
        expression.sound = false;
}

void SetUnable(RValue* result)
{
    KKSetString(result, UNABLE_TO_EVALUATE);
}

// Runs the expression; the instructions it ran are added to steps.
void RunExpression(Expression& expression, RValue* result, int64_t* steps)
{
    if (!expression.sound || expression.size == 0 || g_ThreadServing) {
        SetUnable(result);
        return;
    }
    // Code from the peer runs only when every path through it is sound.
    VMVerifyLimits limits = VM_GameVerifyLimits();
    limits.debugStrings = static_cast<int32_t>(expression.strings.size());
    VMVerifyFault fault;
    if (!VM_Verify(expression.words, expression.size, limits, &fault)) {
        SetUnable(result);
        return;
    }
    std::vector<const char*> table(expression.strings.begin(), expression.strings.end());
    const char** savedTable = g_ppDebugStrings;
    const int32_t savedCount = g_DebugStringCount;
    g_ppDebugStrings = table.empty() ? nullptr : table.data();
    g_DebugStringCount = static_cast<int32_t>(table.size());
    VMBuffer code;
    code.words = expression.words;
    code.size = expression.size;
    *steps = Debug_RunExpression("watch", &code, result, *steps);
    code.words = nullptr;
    g_ppDebugStrings = savedTable;
    g_DebugStringCount = savedCount;
}
} // namespace

KKObjectBase* Debug_EvaluationInstance()
{
    if (g_pEvaluationInstance == nullptr) {
        g_pEvaluationInstance = new CInstance();
        g_GCEngineHooks.debugEvaluationInstance = EvaluationInstanceHook;
    }
    return g_pEvaluationInstance;
}

void Debug_FreeEvaluationInstance()
{
    if (g_pEvaluationInstance == nullptr)
        return;
    KKObjectBase::FreeObject(g_pEvaluationInstance, false);
    g_pEvaluationInstance = nullptr;
    g_GCEngineHooks.debugEvaluationInstance = nullptr;
}

bool Debug_IsEvaluating()
{
    return g_Evaluating;
}

uint32_t Debug_ChargeExpressionStep(VMExec* frame, uint32_t word)
{
    // Errors return while an evaluation runs, and an instruction whose error returned may leave
    // the stack other than its types say: the run ends before anything reads it, as it does past
    // the budget. Every frame of the evaluation ends at its next instruction; the reply is the
    // error text.
    if (g_ErrorFlag) {
        VM_FatalError(frame, "The expression stopped at an error");
        return EXIT_WORD;
    }
    if (++g_ExpressionSteps <= g_ExpressionBudget)
        return word;
    VM_FatalError(frame, "The expression ran past %lld instructions", static_cast<long long>(g_ExpressionBudget));
    return EXIT_WORD;
}

void Debug_SetExpressionBudget(int64_t instructions)
{
    g_ExpressionBudget = instructions > 0 ? instructions : EXPRESSION_BUDGET;
}

void Debug_SetThreadServing(bool serving)
{
    g_ThreadServing = serving;
}

int64_t Debug_RunExpression(const char* name, VMBuffer* code, RValue* result, int64_t spent)
{
    RValue_SetUndefined(result);
    result->kind = KIND_UNSET;
    const bool savedSuppressed = g_ErrorsSuppressed;
    const bool savedFlag = g_ErrorFlag;
    const bool savedEvaluating = g_Evaluating;
    const KKErrorHandler savedHandler = KKError_SetHandler(QuietError);
    const bool savedAttached = g_VMDebuggerAttached;
    g_ErrorsSuppressed = true;
    g_ErrorFlag = false;
    if (!savedEvaluating)
        g_ExpressionSteps = spent;
    g_Evaluating = true;
    // The debug loop counts the expression's instructions against its budget.
    g_VMDebuggerAttached = true;

    VMExec* frame = g_pCurrentExec;
    KKObjectBase* self = frame != nullptr ? frame->self : Debug_EvaluationInstance();
    KKObjectBase* other = frame != nullptr ? frame->other : Debug_EvaluationInstance();
    KKObjectBase* locals = frame != nullptr ? VM_LevelLocals(frame) : nullptr;
    // The paused level's locals are handed to another run: the collector must know them.
    VM_LocalsEscape(locals);

    // An unlisted code record over the words: never a breakpoint target, never in the code list.
    auto* record = new CCode(0x7FFFFFFF);
    record->Unlist();
    record->name = name;
    auto* buffer = new VMBuffer();
    buffer->words = code->words;
    buffer->size = code->size;
    delete record->bytecode;
    record->bytecode = buffer;

    const int32_t savedStep = g_DebugLink.stepMode;
    g_DebugLink.stepMode = -1;
    RValue value{};
    value.kind = KIND_UNSET;
    bool failed = false;
    try {
        VM_ExecCode(record, self, other, &value, locals, 0, nullptr);
    } catch (...) {
        failed = true;
    }
    g_pCurrentExec = frame;
    g_VMDebuggerAttached = savedAttached;
    g_DebugLink.stepMode = savedStep;
    buffer->words = nullptr;
    delete record;

    if (failed || g_ErrorFlag) {
        RValue_Free(&value);
        SetUnable(result);
    } else {
        *result = value;
    }
    KKError_SetHandler(savedHandler);
    g_ErrorsSuppressed = savedSuppressed;
    g_ErrorFlag = savedFlag;
    g_Evaluating = savedEvaluating;
    return savedEvaluating ? spent : g_ExpressionSteps;
}

void Debug_EvaluateCondition(RValue* result, IBuffer* condition)
{
    DebugRequest request(condition->m_pData, condition->m_Size);
    Expression expression;
    ReadExpression(request, expression, true);
    int64_t steps = 0;
    RunExpression(expression, result, &steps);
}

void Debug_RefillWatchBudget()
{
    g_WatchSteps = 0;
}

void Debug_EvaluateWatches(DebugRequest& request, IBuffer* writeBuffer)
{
    const uint32_t n = request.U32();
    const int32_t countAt = Debug_BeginCount(writeBuffer);
    uint32_t written = 0;
    VMExec* frame = g_pCurrentExec;
    for (uint32_t i = 0; i < n && request.Holds(1, 8); ++i) {
        const uint32_t id = request.U32();
        Expression expression;
        ReadExpression(request, expression, false);
        g_pCurrentExec = frame;
        RValue value{};
        value.kind = KIND_UNSET;
        if (g_SwitchedOffWatches.count(id) != 0) {
            KKSetString(&value, WATCH_SWITCHED_OFF);
        } else if (g_WatchSteps >= g_ExpressionBudget) {
            SetUnable(&value); // the budget of this service is spent: the watch runs at the next
        } else {
            RunExpression(expression, &value, &g_WatchSteps);
            if (g_WatchSteps > g_ExpressionBudget) {
                g_SwitchedOffWatches.insert(id);
                OutputConsole.Output("Debugger: watch %u ran past %lld instructions and is switched off\n", id,
                                     static_cast<long long>(g_ExpressionBudget));
                RValue_Free(&value);
                KKSetString(&value, WATCH_SWITCHED_OFF);
            }
        }
        writeBuffer->WriteNumber(BUFFER_U32, id);
        Debug_WriteValue(&value, writeBuffer);
        RValue_Free(&value);
        ++written;
        if (!expression.sound && request.Failed())
            break;
    }
    g_pCurrentExec = frame;
    Debug_PatchCount(writeBuffer, countAt, written);
}
