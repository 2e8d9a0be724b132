#include "Files/Code/VM_Exec.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_Scratch.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Locals.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_FastOps.h"
#include "Files/Code/VM_FusedSites.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_ReleaseLevel.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_PlainCells.h"
#include "Files/Code/VM_RealArith.h"
#include "Files/Code/VM_RunningCode.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Code/VM_ScriptLevel.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_StackGuard.h"
#include "Files/Code/VM_StringAppend.h"
#include "Files/Code/VM_Value.h"
#include "Files/Code/VM_DebugHooks.h"
#include "Files/Code/VM_Services.h"
#include "Platform/Bucket.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

CBucket<32768, 1048576, 0> VM_StackPool;
VMExec* g_pCurrentExec = nullptr;
RValue* g_pArgs = nullptr;
int32_t g_ArgCount = 0;
bool g_VMDebuggerAttached = false;

namespace {
bool g_stackPoolReady = false;

// Argument n of the running level when it holds a number; null past its argument slots.
inline const RValue* NumberArgument(const VMExec* frame, uint32_t n)
{
    if (n >= uint32_t(frame->argumentSlots) || RValue_Kind(frame->arguments[n]) != KIND_NUMBER)
        return nullptr;
    return &frame->arguments[n];
}

// What a variable read leaves for the next instruction: no array last written through. The
// not-found flag and a pending index error need no clearing here: every access that reads them
// clears them first, so neither outlives the access that set it.
inline void ResetReadAccess()
{
    g_pWrittenArray = nullptr;
}

inline void ResetVariableAccess()
{
    ResetReadAccess();
    g_pCurrentVariableOwner = nullptr;
}

// True for a value whose kind word says popz.v drops it as it is: it holds no reference and is set.
inline bool DropsAsItIs(uint32_t kindWord)
{
    return !RValue_IsRefKind(kindWord) && (kindWord & KIND_MASK) != KIND_UNSET;
}

// push.v argument.argumentN, push c, add/sub/mul of a number argument: the argument's copy with the
// new number (*pushed) is pushed. False, with nothing done, when the argument holds no number.
[[gnu::always_inline]] inline bool PushArgumentArith(const VMFusedSite& site, const VMExec* frame, uint8_t*& sp,
                                                     double* pushed)
{
    const RValue* argument = NumberArgument(frame, site.argument);
    if (argument == nullptr)
        return false;
    if (site.resetsAccess)
        ResetReadAccess();
    RValue value = *argument;
    value.val = VM_MultiplyAddReal(value.val, site.factor, site.addend);
    sp -= sizeof(RValue);
    VM_Write(sp, value);
    *pushed = value.val;
    return true;
}

// What a call site keeps of its callee (VM_FusedSites.h) once it may enter it quickly: how the level
// gets its locals and the form its first instruction starts, good while the script table keeps the
// version the callee was found in. A code that may not be entered quickly, or has no instruction,
// takes the call's own road.
void LearnCallee(const VMFusedSite& site, bool quick)
{
    site.quickVersion = 0;
    site.calleeTestsArgument = false;
    if (!quick || site.callee->bytecode->size < 4)
        return;
    const VMBuffer* buffer = site.callee->bytecode;
    site.calleeLocals = VM_QuickLocalsOf(site.callee);
    site.calleeEntryForm = buffer->fastOpTable[0];
    site.calleeEntrySite =
        site.calleeEntryForm >= VM_FAST_FIRST_SITE_FORM ? &VM_FusedSiteAt(buffer->fusedTable, 0) : nullptr;
    site.calleeTestsArgument = site.calleeEntryForm == VM_FAST_ARGUMENT_COMPARE_BRANCH && site.index == 1 &&
                               site.calleeEntrySite->argument == 0;
    site.quickVersion = site.calleeVersion;
}

// Inline local [index] when it holds a number; null past the inline slots.
[[gnu::always_inline]] inline RValue* NumberLocal(VMLocalSlots localSlots, uint32_t index)
{
    if (index >= localSlots.count || RValue_Kind(localSlots.base[index]) != KIND_NUMBER)
        return nullptr;
    return localSlots.base + index;
}

// The step of a local's fused `x op= constant`: the number local changes in place. The local, or
// null (nothing done) when it holds no number.
[[gnu::always_inline]] inline RValue* StepLocal(const VMFusedSite& site, VMLocalSlots localSlots)
{
    RValue* cell = NumberLocal(localSlots, site.local);
    if (cell == nullptr)
        return nullptr;
    if (site.resetsAccess)
        ResetVariableAccess();
    cell->val = VM_FusedArith(site.operation, cell->val, site.constant);
    return cell;
}

// How the rounds of RepeatStepTest ended.
enum class RepeatEnd : uint8_t {
    Left,          // the test's outcome leaves the loop
    NanDifference, // the step is made; its difference with the bound is NaN, which the test's own form decides
    PumpDue,       // the next round's branch pumps the window messages: the forms run it
};

// The rounds after the first of a loop whose whole body is its step and its test (`repeats`), each
// doing what the body (given the counter's number before the step) and the step and the test forms
// do: the local's number stays in a register from one round to the next, where going through its
// cell would put a store and its reload on every round's path. The access globals stay as the
// first round left them. The cell ends with the last step's number. Each whole round counts its
// branches (`roundBranches`); the rounds stop before the one in which the window messages are
// pumped.
template <typename Body>
[[gnu::always_inline]] inline RepeatEnd RepeatStepTest(const VMFusedSite& step, const VMDecision& decision, bool again,
                                                       double bound, RValue* cell, int64_t& branchesBeforePump,
                                                       Body&& body)
{
    const double eps = g_MathEpsilon;
    const uint8_t operation = step.operation;
    const double constant = step.constant;
    const int64_t roundBranches = step.roundBranches;
    const int64_t given = (branchesBeforePump - 1) / roundBranches;
    int64_t rounds = given;
    double value = cell->val;
    RepeatEnd end = RepeatEnd::PumpDue;
    while (rounds > 0) {
        body(value);
        value = VM_FusedArith(operation, value, constant);
        const double d = value - bound;
        if (d != d) {
            end = RepeatEnd::NanDifference;
            break;
        }
        --rounds;
        if (VM_Decide(decision, d, eps) != again) {
            end = RepeatEnd::Left;
            break;
        }
    }
    branchesBeforePump -= (given - rounds) * roundBranches;
    cell->val = value;
    return end;
}

// A loop body of `combined` op= `other` (two number locals), `other` being the stepped local,
// `combined` itself or a local the loop leaves alone: the total stays in a register until the
// rounds end.
struct CombinedBody {
    uint8_t operation;
    bool otherIsStepped;
    bool otherIsCombined;
    double fixed;
    double total;
    void operator()(double counter)
    {
        total = VM_FusedArith(operation, total, otherIsStepped ? counter : otherIsCombined ? total : fixed);
    }
};

// The field of the struct in inline local [index] that the site's `other` names, when it holds a
// number that may be read and written as a plain copy; null otherwise.
[[gnu::always_inline]] inline RValue* NumberLocalField(VMLocalSlots localSlots, uint32_t index, const VMFusedSite& site)
{
    RValue* field = VM_PlainSiteCell(VM_LocalObjectAt(localSlots, index), site.other, site.field);
    return field != nullptr && RValue_Kind(*field) == KIND_NUMBER ? field : nullptr;
}

uint8_t* AllocStack(uint64_t bytes)
{
    if (bytes == uint64_t(VM_STACK_SIZE)) {
        if (VM_StackPool.m_FreeCount == 0)
            MemoryManager::ReportBucket(1048576, VM_STACK_SIZE);
        if (void* element = VM_StackPool.Alloc(false))
            return static_cast<uint8_t*>(element);
    }
    return static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
}

void FreeStack(uint8_t* stack)
{
    if (!VM_StackPool.Free(stack))
        MemoryManager::Free(stack);
}

// Gives the number value in the stack slot the result of op on its number. The whole value is
// rewritten, so that the whole-value read that usually follows takes it from one store.
template <class Op> inline void VM_StoreNumber(uint8_t* slot, Op op)
{
    RValue value = VM_Read<RValue>(slot);
    value.val = op(value.val);
    VM_Write(slot, value);
}

// Pushes the number 0 as the result of a script that ran past the end of its code.
uint8_t* PushZero(uint8_t* sp)
{
    sp -= sizeof(RValue);
    VM_Write(sp, VM_MakeNumber(0.0));
    return sp;
}

// Steps 5 and 6 of both loops: a script level that ran off its code returns the number 0; at the
// frame's own level the top value becomes the result.
bool FinishLevel(VMExec* frame, uint8_t*& sp)
{
    if (frame->callDepth > 0 && !frame->aborted) {
        sp = PushZero(VM_ReturnFromScript(sp, frame));
        return true;
    }
    return false;
}

void TakeResult(VMExec* frame, uint8_t* sp, RValue* result)
{
    if (result != nullptr && !frame->aborted && sp < reinterpret_cast<uint8_t*>(frame->callRecord))
        std::memcpy(result, sp, sizeof(RValue));
}

// The script method that a callee object is; null for any other object.
inline const CScriptRef* ScriptMethod(const KKObjectBase* callee)
{
    return callee->m_objectKind == OBJECT_KIND_METHOD ? static_cast<const CScriptRef*>(callee) : nullptr;
}

// The self a method runs with: its bound struct when it has one, else the call's target.
inline KKObjectBase* MethodCallSelf(const CScriptRef* method, KKObjectBase* target)
{
    return RValue_Kind(method->m_boundSelf) == KIND_OBJECT && method->m_boundSelf.pObj != nullptr
               ? method->m_boundSelf.pObj
               : target;
}

// VM_EnterQuickly into a method's code, which runs with callSelf and sees the method's captured
// scope around its own locals. Returns the new stack pointer (the record).
[[gnu::always_inline]] inline uint8_t* EnterMethodQuickly(const CScriptRef* method, int32_t quickLocals,
                                                          KKObjectBase* callSelf, int32_t argc, uint8_t* sp,
                                                          VMExec* frame, int32_t returnPc,
                                                          const VMFusedSite* callerSite)
{
    sp = VM_EnterQuickly<true>(method->m_pCode, quickLocals, argc, sp, frame, returnPc, callerSite, callSelf);
    if (RValue_Kind(method->m_capturedValue) == KIND_OBJECT)
        VM_LevelLocals(frame)->m_pPrev = method->m_capturedValue.pObj;
    return sp;
}

// Calls the quick entry of built-in id on the argc values at sp, as the call's handler would leave
// things: the result's slot, or null when the built-in has no quick entry, the profiler runs, the
// values are off RValue's alignment or the entry declines them (the stack as it was).
inline uint8_t* CallQuickly(int32_t id, int32_t argc, uint8_t* sp, VMExec* frame)
{
    const BuiltinQuick quick = Function_Quick(id);
    if (quick == nullptr || g_ProfilerActive || !VM_AtValueAlignment(sp))
        return nullptr;
    RValue returned = VM_MakeValue(KIND_UNDEFINED);
    if (!quick(&returned, reinterpret_cast<RValue*>(sp), argc))
        return nullptr;
    g_pCurrentExec = frame;
    ScratchReset();
    return VM_StoreCallResult(sp, argc, returned);
}

// Runs a quick entry on copies of values that hold no reference, args[0] the last pushed: they need
// no release after the call, so its result goes straight into the call's result slot (sp - 16,
// over the arguments' slots below sp). The slot, or null when the entry declined them.
inline uint8_t* CallQuicklyOnCopies(BuiltinQuick quick, const RValue& first, const RValue& second, int32_t argc,
                                    uint8_t* sp, VMExec* frame)
{
    RValue args[2] = {second, first};
    RValue returned = VM_MakeValue(KIND_UNDEFINED);
    if (!quick(&returned, args, argc))
        return nullptr;
    g_pCurrentExec = frame;
    ScratchReset();
    return VM_WriteCallResult(sp - 16, returned);
}

// push local.a (push local.b), call.i of a built-in: the quick entry runs on the values the pushes
// would leave, as the call's inline form runs it. The result's slot; null when a local holds no
// plain value (nothing done, *copied false) or the entry did not run (the values copied below sp
// as the pushes copy them, *copied true). Kept out of the loop, whose other forms would lose
// registers to it.
[[gnu::noinline]] uint8_t* CallQuicklyOnLocals(const VMFusedSite& site, VMLocalSlots localSlots, uint8_t* sp,
                                               VMExec* frame, bool* copied)
{
    const bool two = site.index != UINT32_MAX;
    const uint32_t other = two ? site.index : site.local; // the first argument of two; else the one again
    if (site.local >= localSlots.count || other >= localSlots.count)
        return nullptr;
    const RValue& first = localSlots.base[site.local];
    const RValue& second = localSlots.base[other];
    const int32_t argc = two ? 2 : 1;
    const BuiltinQuick quick = Function_Quick(site.other);
    if (quick != nullptr && !g_ProfilerActive && ((first.kind | second.kind) & KIND_MASK) == KIND_NUMBER) {
        // Numbers, the usual arguments: copied onto the stack only when the entry declines them.
        if (site.callResetsAccess)
            ResetVariableAccess();
        if (uint8_t* const slot = CallQuicklyOnCopies(quick, first, second, argc, sp, frame))
            return slot;
        VM_Write(sp - 16, first);
        if (two)
            VM_Write(sp - 32, second);
        *copied = true;
        return nullptr;
    }
    if (!VM_IsPlainKind(first) || !VM_IsPlainKind(second))
        return nullptr;
    if (site.callResetsAccess)
        ResetVariableAccess();
    VM_WritePlainCopy(sp - 16, &first);
    if (two)
        VM_WritePlainCopy(sp - 32, &second);
    *copied = true;
    if (quick == nullptr || g_ProfilerActive || RValue_IsRefKind(first.kind) || RValue_IsRefKind(second.kind))
        return CallQuickly(site.other, argc, sp - 16 * argc, frame);
    return CallQuicklyOnCopies(quick, first, second, argc, sp, frame);
}

// push local.a, push local.b, call.i of a built-in with an entry of two numbers
// (Function_QuickNumbers), numbers in both locals: the entry runs on them, its result in
// *returned. False, with nothing done but the access state's reset, when the call is not of that
// kind or the entry declined the numbers. The entry uses no scratch memory: nothing to reset.
[[gnu::always_inline]] inline bool CallQuicklyOnNumbers(const VMFusedSite& site, VMLocalSlots localSlots, VMExec* frame,
                                                        RValue* returned)
{
    const BuiltinQuickNumbers quick = Function_QuickNumbers(site.other);
    if (quick == nullptr || site.callLocalsBound >= localSlots.count || g_ProfilerActive)
        return false;
    const RValue& first = localSlots.base[site.index]; // args[0]: the last pushed
    const RValue& second = localSlots.base[site.local];
    if (((first.kind | second.kind) & KIND_MASK) != KIND_NUMBER)
        return false;
    if (site.callResetsAccess)
        ResetVariableAccess();
    *returned = VM_MakeValue(KIND_UNDEFINED);
    if (!quick(returned, first.val, second.val))
        return false;
    g_pCurrentExec = frame;
    return true;
}

// What CallQuicklyToAccumulate did.
enum class QuickAccumulate { NotTried, Declined, Ran };

// The call of localsCallBuiltin's sequence inside localsAccumulateBuiltin's, with numbers in the
// argument locals: the quick entry runs on their copies, its result in *result when it ran.
// Nothing is done when a local holds no number or the call has no quick entry to try.
[[gnu::noinline]] QuickAccumulate CallQuicklyToAccumulate(const VMFusedSite& site, VMLocalSlots localSlots,
                                                          VMExec* frame, RValue* result)
{
    const bool two = site.index != UINT32_MAX;
    const uint32_t other = two ? site.index : site.local;
    if (site.local >= localSlots.count || other >= localSlots.count)
        return QuickAccumulate::NotTried;
    const RValue& first = localSlots.base[site.local];
    const RValue& second = localSlots.base[other];
    const BuiltinQuick quick = Function_Quick(site.other);
    if (quick == nullptr || g_ProfilerActive || ((first.kind | second.kind) & KIND_MASK) != KIND_NUMBER)
        return QuickAccumulate::NotTried;
    if (site.callResetsAccess)
        ResetVariableAccess();
    RValue args[2] = {second, first};
    *result = VM_MakeValue(KIND_UNDEFINED);
    if (!quick(result, args, two ? 2 : 1))
        return QuickAccumulate::Declined;
    g_pCurrentExec = frame;
    ScratchReset();
    return QuickAccumulate::Ran;
}
} // namespace

void VM_PrepareCode(CCode* code)
{
    if (VM_VerifyBeforeRun(code, nullptr, 0))
        code->bytecode->Prepare();
}

void VM_SetUnpreparedCode(VMExec* frame, CCode* code, int32_t pc)
{
    char refusal[256];
    if (!VM_VerifyBeforeRun(code, refusal, sizeof refusal)) {
        VM_TakeCode(frame, code, pc);
        frame->aborted = true;
        frame->pc = VM_FrameCodeSize(frame);
        VM_RefusedCode(frame, refusal);
        return;
    }
    code->bytecode->Prepare();
    VM_TakeCode(frame, code, pc);
    if (VM_FrameOrdinals(frame) == nullptr || VM_FrameHandlers(frame) == nullptr) {
        frame->aborted = true;
        frame->pc = VM_FrameCodeSize(frame);
        VM_FatalError(frame, "Unable to prepare the code of %s", VM_FrameNameOrUnknown(frame));
        return;
    }
    frame->handlerIndex = VM_FrameOrdinals(frame)[std::clamp(pc, 0, VM_FrameCodeSize(frame)) / 4];
}

bool VM_JumpTo(VMExec* frame, int64_t target)
{
    if (target >= 0 && target <= VM_FrameCodeSize(frame)) {
        const int32_t ordinal = VM_FrameOrdinals(frame)[target / 4];
        if (ordinal >= 0) {
            frame->pc = static_cast<int32_t>(target);
            frame->handlerIndex = ordinal;
            return true;
        }
    }
    VM_FatalError(frame, "Branch target %lld out of range in %s", static_cast<long long>(target),
                  VM_FrameNameOrUnknown(frame));
    return false;
}

uint8_t* DoTruncatedCode(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    VM_FatalError(frame, "Instruction %08x at %d runs past the end of %s", word, frame->instructionPc,
                  VM_FrameNameOrUnknown(frame));
    return sp;
}

uint8_t* VM_GrowStack(uint8_t* sp, VMExec* frame)
{
    // Doubling keeps the copying linear in the depth a run reaches; the old stack goes at the top
    // of the new one, so positions measured from the top stay valid and pointers into it move by
    // one shift.
    const int32_t growth = frame->stackSize;
    const bool fits = growth > 0 && growth <= INT32_MAX - frame->stackSize;
    const int32_t newSize = fits ? frame->stackSize + growth : 0;
    uint8_t* stack = fits ? AllocStack(uint64_t(newSize)) : nullptr;
    if (stack == nullptr) {
        VM_FatalError(frame, "Out of memory growing the value stack of %s", VM_FrameNameOrUnknown(frame));
        return sp;
    }
    uint8_t* old = frame->stackBase;
    uint8_t* const oldTop = old + frame->stackSize;
    std::memcpy(stack + growth, old, size_t(frame->stackSize));
    const ptrdiff_t shift = (stack + growth) - old;
    const auto moved = [&](auto* p) {
        const auto* at = reinterpret_cast<const uint8_t*>(p);
        return at >= old && at <= oldTop ? reinterpret_cast<decltype(p)>(reinterpret_cast<uintptr_t>(p) + shift) : p;
    };
    sp += shift;
    g_pArgs = moved(g_pArgs);
    frame->arguments = moved(frame->arguments);
    frame->callRecord = moved(frame->callRecord);
    for (VMCallRecord* record = frame->callRecord; record != nullptr && record->marker == VM_CALL_RECORD_MARKER;
         record = record->callerRecord) {
        record->callerRecord = moved(record->callerRecord);
        record->callerArgs = moved(record->callerArgs);
    }
    frame->stackBase = stack;
    frame->stackSize = newSize;
    FreeStack(old);
    return sp;
}

void VM_Loop(VMExec* frame, RValue* result)
{
    // Threaded dispatch: every inline form ends with its own jump to the next instruction's form,
    // which the processor predicts far better than one shared jump. The frame's pc and handler
    // index are written only around handler calls; a handler that jumps, calls, returns or ends
    // the run leaves another pc, call record or code behind, and the loop reloads from the frame.
    static const void* const forms[] = {
        &&none,
        &&pushI16,
        &&push4,
        &&push8,
        &&dup4,
        &&dup8,
        &&popz4,
        &&popz8,
        &&branch,
        &&branch,
        &&branch,
        &&addII,
        &&subII,
        &&addDD,
        &&subDD,
        &&addVV,
        &&addVV,
        &&setII,
        &&setDD,
        &&setVV,
        &&convIV,
        &&addVI,
        &&addVI,
        &&setVI,
        &&pushArg,
        &&pushSelf,
        &&popSelf,
        &&retV,
        &&pushSelfItem,
        &&popSelfItem,
        &&popzV,
        &&pushLocal,
        &&pushArgument,
        &&popLocal,
        &&pushField,
        &&popField,
        &&mulVV,
        &&mulVI,
        &&arithVD,
        &&convVI,
        &&convVD,
        &&pushLocalItem,
        &&popLocalItem,
        &&exitScript,
        &&callMethod,
        &&setVD,
        &&pushTargetField,
        &&popTargetField,
        &&callBuiltin,
        &&callScript,
        &&localCompareBranch,
        &&localArithConstant,
        &&localArithConstantJump,
        &&localArgumentCompareBranch,
        &&localFieldRead,
        &&localFieldWrite,
        &&localAppendConstant,
        &&localArithConstantPush,
        &&localItemRead,
        &&localItemWrite,
        &&localFieldArith,
        &&arithPopLocal,
        &&localItemAccumulate,
        &&localMethodCall,
        &&localsCallBuiltin,
        &&argumentCompareBranch,
        &&argumentArithConstant,
        &&selfArith,
        &&argumentReturn,
        &&arithReturn,
        &&topCompareBranch,
        &&topAddJump,
        &&selfAppendConstant,
        &&localStepTest,
        &&localsAccumulateBuiltin,
        &&argumentArithCall,
        &&localPushOn,
        &&localArithLocal,
        &&localFieldAccumulate,
        &&localFieldArithConstant,
    };
    static_assert(sizeof(forms) / sizeof(forms[0]) == VM_FAST_LAST_FORM + 1);
    // The site forms' entries that take the record from the form before them (VM_GO_ON).
    static const void* const formsGivenSite[] = {
        &&callScriptAt,
        &&localCompareBranchAt,
        &&localArithConstantAt,
        &&localArithConstantJumpAt,
        &&localArgumentCompareBranchAt,
        &&localFieldReadAt,
        &&localFieldWriteAt,
        &&localAppendConstantAt,
        &&localArithConstantPushAt,
        &&localItemReadAt,
        &&localItemWriteAt,
        &&localFieldArithAt,
        &&arithPopLocalAt,
        &&localItemAccumulateAt,
        &&localMethodCallAt,
        &&localsCallBuiltinAt,
        &&argumentCompareBranchAt,
        &&argumentArithConstantAt,
        &&selfArithAt,
        &&argumentReturnAt,
        &&arithReturnAt,
        &&topCompareBranchAt,
        &&topAddJumpAt,
        &&selfAppendConstantAt,
        &&localStepTestAt,
        &&localsAccumulateBuiltinAt,
        &&argumentArithCallAt,
        &&localPushOnAt,
        &&localArithLocalAt,
        &&localFieldAccumulateAt,
        &&localFieldArithConstantAt,
    };
    static_assert(sizeof(formsGivenSite) / sizeof(formsGivenSite[0]) ==
                  VM_FAST_LAST_FORM + 1 - VM_FAST_FIRST_SITE_FORM);
    // Where a script level entered quickly starts, by its first form: a site form's entry takes the
    // record its call site keeps, so one jump serves both kinds of form.
    static const auto entryForms = [] {
        std::array<const void*, VM_FAST_LAST_FORM + 1> entries{};
        for (size_t form = 0; form < entries.size(); ++form)
            entries[form] =
                form < VM_FAST_FIRST_SITE_FORM ? forms[form] : formsGivenSite[form - VM_FAST_FIRST_SITE_FORM];
        return entries;
    }();
    // The built-in ids that argumentN reads are numbered from; fixed while code runs.
    const int32_t argument0Id = VM_Argument0Id();
    const int32_t argumentId = VM_ArgumentId();

    uint8_t* sp = reinterpret_cast<uint8_t*>(frame->callRecord);
    const int32_t savedArgCount = g_ArgCount;
    const uint32_t* words;
    const uint8_t* fastOps;
    const int32_t* ordinals;
    const uint8_t* stackLimit;
    VMLocalSlots localSlots;           // the running level's, reloaded with the code and after every handler
    const VMFusedSite* site = nullptr; // the site form's record
    const int32_t* fused;              // the running code's table of form records (VM_FusedSites.h)
    // Branches left before the window messages are pumped, kept in a register: a count in memory
    // would put a store and its reload on every loop's path. It goes back to the shared count
    // wherever code that counts branches may run: the handlers, the pump and the loop's end.
    int64_t branchesBeforePump = g_BranchesBeforePump;
    // The number an argument test compares (argumentCompareBranchOn), given by the form before it.
    double testedArgument = 0;
    int32_t codeSize;
    int32_t pc;
    // The running instruction's word, read where a form needs it: keeping it in a variable would
    // put its load and a spill on every dispatch.
#define VM_WORD() (words[pc >> 2])
    // The slot id in the running variable instruction's operand.
#define VM_OPERAND_SLOT() int32_t(words[(pc >> 2) + 1] & 0x7FFFFFFu)

#define VM_LOAD_TABLES() VM_LOAD_TABLES_OF(frame->codeBuffer)
#define VM_LOAD_TABLES_OF(buffer)                                                                                      \
    do {                                                                                                               \
        const VMBuffer* const running = (buffer);                                                                      \
        words = running->words;                                                                                        \
        fastOps = running->fastOpTable;                                                                                \
        fused = running->fusedTable;                                                                                   \
        ordinals = running->ordinalTable;                                                                              \
        codeSize = running->size & ~3;                                                                                 \
    } while (false)
#define VM_LOAD()                                                                                                      \
    do {                                                                                                               \
        localSlots = VM_LocalSlotsOf(frame->locals);                                                                   \
        VM_LOAD_TABLES();                                                                                              \
        stackLimit = frame->stackBase + VM_STACK_MARGIN;                                                               \
        pc = frame->pc;                                                                                                \
    } while (false)
// After a script level was entered or left without growing the stack: the level's locals, and the
// code's tables when the level runs another code (a code that could not be prepared ended the run).
#define VM_LOAD_LEVEL()                                                                                                \
    do {                                                                                                               \
        localSlots = VM_LocalSlotsOf(frame->locals);                                                                   \
        if (frame->codeBuffer->words != words) {                                                                       \
            if (frame->aborted)                                                                                        \
                goto done;                                                                                             \
            VM_LOAD_TABLES();                                                                                          \
        }                                                                                                              \
    } while (false)
// Goes to the next instruction's form; `leave` sends the loop to its checks instead.
#define VM_DISPATCH_UNLESS(leave)                                                                                      \
    do {                                                                                                               \
        if (leave) [[unlikely]]                                                                                        \
            goto check;                                                                                                \
        goto* forms[fastOps[pc >> 2]];                                                                                 \
    } while (false)
#define VM_DISPATCH() VM_DISPATCH_UNLESS(pc >= codeSize || sp < stackLimit)
#define VM_NEXT(bytes)                                                                                                 \
    do {                                                                                                               \
        pc += (bytes);                                                                                                 \
        VM_DISPATCH();                                                                                                 \
    } while (false)
// After a form that only pops or keeps the stack pointer: the stack had room before, so it still has.
#define VM_DISPATCH_POPPED() VM_DISPATCH_UNLESS(pc >= codeSize)
#define VM_NEXT_POPPED(bytes)                                                                                          \
    do {                                                                                                               \
        pc += (bytes);                                                                                                 \
        VM_DISPATCH_POPPED();                                                                                          \
    } while (false)
// Goes on to the instruction at the site's `next` or `target` (`where`). A fused form there takes
// its record from this one: finding it through the per-word table would put two dependent loads
// between one form and the next, and on a loop's path those loads, not the work, set the pace.
// The record right after this one is reached by a predicted branch, without waiting for a load.
#define VM_GO_ON_UNLESS(where, leave)                                                                                  \
    do {                                                                                                               \
        pc = site->where;                                                                                              \
        const uint8_t form = site->where##Form;                                                                        \
        if (form != VM_FAST_NONE && !(leave)) {                                                                        \
            if (site->where##Adjacent) {                                                                               \
                ++site;                                                                                                \
                goto* formsGivenSite[size_t(form) - VM_FAST_FIRST_SITE_FORM];                                          \
            }                                                                                                          \
            site = &VM_FusedSiteAtOffset(fused, site->where##Site);                                                    \
            goto* formsGivenSite[size_t(form) - VM_FAST_FIRST_SITE_FORM];                                              \
        }                                                                                                              \
        VM_DISPATCH_UNLESS(pc >= codeSize || (leave));                                                                 \
    } while (false)
#define VM_GO_ON(where) VM_GO_ON_UNLESS(where, sp < stackLimit)
// After a form that only pops or keeps the stack pointer.
#define VM_GO_ON_POPPED(where) VM_GO_ON_UNLESS(where, false)
// A fused test's end: to its branch's target or past the branch. Each way has its own dispatch, so
// the choice stays a predicted jump: computing pc from the outcome would make every following
// instruction wait for the comparison.
#define VM_TAKE_BRANCH_IF(taken)                                                                                       \
    do {                                                                                                               \
        if (taken)                                                                                                     \
            VM_GO_ON_POPPED(target);                                                                                   \
        VM_GO_ON_POPPED(next);                                                                                         \
    } while (false)
// Ends the called level with `result` (taken before the level's arguments go) and goes on in the
// caller: the quick way, for a return VM_CanLeaveQuickly lets through, and the full way. The
// callee's arguments and record are gone: the stack has more room than before. The quick way goes
// on from the record of the call form that entered the level, when one did: past the popz.v after
// the call when that drops the result as it is (popzV). The left record stays where it was, below
// the stack's top, until something is pushed there.
#define VM_RETURN_QUICKLY(result)                                                                                      \
    do {                                                                                                               \
        const RValue returned = (result);                                                                              \
        VMCallRecord* const leaving = frame->callRecord;                                                               \
        uint8_t* const top = VM_LeaveQuickly(frame, leaving);                                                          \
        if (VM_ReturnsToOtherBuffer(frame)) [[unlikely]] {                                                             \
            const VMBuffer* const callerBuffer = VM_TakeCallerBuffer(frame, leaving);                                  \
            if (callerBuffer == nullptr) [[unlikely]] {                                                                \
                sp = top - sizeof(RValue);                                                                             \
                VM_Write(sp, returned);                                                                                \
                goto done;                                                                                             \
            }                                                                                                          \
            VM_LOAD_TABLES_OF(callerBuffer);                                                                           \
        }                                                                                                              \
        /* The loop's tables are the caller's buffer's: only the level's locals change. */                             \
        localSlots = VM_LocalSlotsOf(frame->locals);                                                                   \
        const VMFusedSite* const resume = leaving->callerSite;                                                         \
        if (resume != nullptr) [[likely]] {                                                                            \
            site = resume;                                                                                             \
            if (resume->dropsResult && DropsAsItIs(returned.kind)) {                                                   \
                sp = top;                                                                                              \
                VM_GO_ON_POPPED(target);                                                                               \
            }                                                                                                          \
            sp = top - sizeof(RValue);                                                                                 \
            VM_Write(sp, returned);                                                                                    \
            VM_GO_ON_POPPED(next);                                                                                     \
        }                                                                                                              \
        pc = static_cast<int32_t>(leaving->callerPc);                                                                  \
        sp = top - sizeof(RValue);                                                                                     \
        VM_Write(sp, returned);                                                                                        \
        VM_DISPATCH_POPPED();                                                                                          \
    } while (false)
#define VM_RETURN_FULLY(result)                                                                                        \
    do {                                                                                                               \
        const RValue returned = (result);                                                                              \
        frame->instructionPc = pc;                                                                                     \
        frame->pc = pc + VM_InstructionSize(VM_WORD());                                                                \
        uint8_t* const position = VM_LeaveScript<false>(sp, frame);                                                    \
        if (frame->aborted)                                                                                            \
            goto done;                                                                                                 \
        sp = position - sizeof(RValue);                                                                                \
        VM_Write(sp, returned);                                                                                        \
        VM_LOAD();                                                                                                     \
        VM_DISPATCH();                                                                                                 \
    } while (false)
// The entered callee's first instruction, with the form its call site kept for it (LearnCallee).
#define VM_ENTER_CALLEE()                                                                                              \
    do {                                                                                                               \
        pc = 0;                                                                                                        \
        const uint8_t entryForm = site->calleeEntryForm;                                                               \
        site = site->calleeEntrySite;                                                                                  \
        goto* entryForms[entryForm];                                                                                   \
    } while (false)
#define VM_COUNT_BRANCH()                                                                                              \
    do {                                                                                                               \
        if (--branchesBeforePump == 0) [[unlikely]] {                                                                  \
            g_BranchesBeforePump = VM_BRANCHES_PER_PUMP;                                                               \
            g_VMServices.pumpMessages();                                                                               \
            branchesBeforePump = g_BranchesBeforePump;                                                                 \
        }                                                                                                              \
    } while (false)

    VM_LOAD();
    VM_DISPATCH();

check:
    if (pc < codeSize) {
        // Stack growth before the next instruction.
        frame->pc = pc;
        frame->handlerIndex = ordinals[pc >> 2];
        sp = VM_GrowStack(sp, frame);
        if (frame->aborted)
            goto done;
        VM_LOAD();
        goto* forms[fastOps[pc >> 2]];
    }
    frame->pc = pc;
    frame->handlerIndex = ordinals[pc >> 2];
    // A script level that ran off its code returns the number 0 and the caller goes on.
    if (FinishLevel(frame, sp)) {
        VM_LOAD();
        VM_DISPATCH();
    }
    goto done;

pushI16:
    sp -= 4;
    VM_Store<int32_t>(sp, static_cast<int16_t>(VM_WORD() & 0xFFFF));
    VM_NEXT(4);
push4:
    sp -= 4;
    std::memcpy(sp, words + (pc >> 2) + 1, 4);
    VM_NEXT(8);
push8:
    sp -= 8;
    std::memcpy(sp, words + (pc >> 2) + 1, 8);
    VM_NEXT(12);
dup4:
    sp -= 4;
    std::memcpy(sp, sp + 4, 4);
    VM_NEXT(4);
dup8:
    sp -= 8;
    std::memcpy(sp, sp + 8, 8);
    VM_NEXT(4);
popz4:
    sp += 4;
    VM_NEXT_POPPED(4);
popz8:
    sp += 8;
    VM_NEXT_POPPED(4);
branch : {
    // The preparation gives the inline form only to branches whose target is valid.
    const int32_t to = pc + 4 * VM_BranchOffset(VM_WORD());
    VM_COUNT_BRANCH();
    const uint32_t opcode = VM_WORD() >> 24;
    if (opcode != 0xB6) {
        const int32_t condition = VM_Load<int32_t>(sp);
        sp += 4;
        if ((condition != 0) != (opcode == 0xB7))
            VM_NEXT_POPPED(4);
    }
    pc = to;
    VM_DISPATCH_POPPED();
}
addII:
    VM_Store<int32_t>(sp + 4, VM_Add32(VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp)));
    sp += 4;
    VM_NEXT_POPPED(4);
subII:
    VM_Store<int32_t>(sp + 4, VM_Sub32(VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp)));
    sp += 4;
    VM_NEXT_POPPED(4);
addDD:
    VM_Store<double>(sp + 8, VM_AddReal(VM_Load<double>(sp + 8), VM_Load<double>(sp)));
    sp += 8;
    VM_NEXT_POPPED(4);
subDD:
    VM_Store<double>(sp + 8, VM_Load<double>(sp + 8) - VM_Load<double>(sp));
    sp += 8;
    VM_NEXT_POPPED(4);
addVV : {
    if (!VM_BothNumberValues(sp))
        goto none;
    const double r = VM_Load<double>(sp);
    VM_StoreNumber(sp + 16, [&](double l) { return (VM_WORD() >> 24) == 0x0C ? VM_AddReal(l, r) : l - r; });
    sp += 16;
    VM_NEXT_POPPED(4);
}
setII : {
    const int64_t d = int64_t(VM_Load<int32_t>(sp + 4)) - VM_Load<int32_t>(sp);
    sp = VM_PushBoolSlot(sp + 8, VM_DecideComparison(VM_Mode(VM_WORD()), static_cast<double>(d)));
    VM_NEXT_POPPED(4);
}
setDD : {
    const double d = VM_Load<double>(sp + 8) - VM_Load<double>(sp);
    if (d != d)
        goto none;
    sp = VM_PushBoolSlot(sp + 16, VM_DecideComparison(VM_Mode(VM_WORD()), d));
    VM_NEXT_POPPED(4);
}
setVV : {
    if (!VM_BothNumberValues(sp))
        goto none;
    const double d = VM_Load<double>(sp + 16) - VM_Load<double>(sp);
    if (d != d)
        goto none;
    sp = VM_PushBoolSlot(sp + 32, VM_DecideComparison(VM_Mode(VM_WORD()), d));
    VM_NEXT_POPPED(4);
}
convIV : {
    const double value = VM_Load<int32_t>(sp);
    sp -= 12;
    VM_Write(sp, VM_MakeNumber(value));
    VM_NEXT(4);
}
addVI : {
    // The left number value sits above the int32; the sum replaces both as a number value.
    if ((VM_Load<uint32_t>(sp + 16) & KIND_MASK) != KIND_NUMBER)
        goto none;
    const double r = VM_Load<int32_t>(sp);
    VM_StoreNumber(sp + 4, [&](double l) { return (VM_WORD() >> 24) == 0x0C ? l + r : l - r; });
    sp += 4;
    VM_NEXT_POPPED(4);
}
mulVV : {
    if (!VM_BothNumberValues(sp))
        goto none;
    const double r = VM_Load<double>(sp);
    VM_StoreNumber(sp + 16, [&](double l) { return VM_MulReal(l, r); });
    sp += 16;
    VM_NEXT_POPPED(4);
}
mulVI : {
    if ((VM_Load<uint32_t>(sp + 16) & KIND_MASK) != KIND_NUMBER)
        goto none;
    const double r = VM_Load<int32_t>(sp);
    VM_StoreNumber(sp + 4, [&](double l) { return l * r; });
    sp += 4;
    VM_NEXT_POPPED(4);
}
arithVD : {
    // The left number value sits above the double; the result replaces both as a number value.
    if ((VM_Load<uint32_t>(sp + 20) & KIND_MASK) != KIND_NUMBER)
        goto none;
    const double r = VM_Load<double>(sp);
    const uint32_t opcode = VM_WORD() >> 24;
    VM_StoreNumber(sp + 8, [&](double l) {
        return opcode == 0x0C ? VM_AddReal(l, r) : opcode == 0x0D ? l - r : VM_MulReal(l, r);
    });
    sp += 8;
    VM_NEXT_POPPED(4);
}
convVI : {
    const uint32_t kind = VM_Load<uint32_t>(sp + 12) & KIND_MASK;
    if (kind != KIND_NUMBER && kind != KIND_BOOL)
        goto none;
    VM_Store<int32_t>(sp + 12, VM_Trunc32(VM_Load<double>(sp)));
    sp += 12;
    VM_NEXT_POPPED(4);
}
convVD : {
    const uint32_t kind = VM_Load<uint32_t>(sp + 12) & KIND_MASK;
    if (kind != KIND_NUMBER && kind != KIND_BOOL)
        goto none;
    VM_Store<double>(sp + 8, VM_Load<double>(sp));
    sp += 8;
    VM_NEXT_POPPED(4);
}
setVI : {
    if ((VM_Load<uint32_t>(sp + 16) & KIND_MASK) != KIND_NUMBER)
        goto none;
    const double d = VM_Load<double>(sp + 4) - VM_Load<int32_t>(sp);
    sp = VM_PushBoolSlot(sp + 20, VM_DecideComparison(VM_Mode(VM_WORD()), d));
    VM_NEXT_POPPED(4);
}
setVD : {
    // The number value sits above the double; a NaN difference has the handler's own rules.
    if ((VM_Load<uint32_t>(sp + 20) & KIND_MASK) != KIND_NUMBER)
        goto none;
    const double d = VM_Load<double>(sp + 8) - VM_Load<double>(sp);
    if (d != d)
        goto none;
    sp = VM_PushBoolSlot(sp + 24, VM_DecideComparison(VM_Mode(VM_WORD()), d));
    VM_NEXT_POPPED(4);
}
pushArg : {
    const uint32_t k = words[(pc >> 2) + 1] & 0xFF;
    if (k >= uint32_t(frame->argumentSlots) || (frame->arguments[k].kind & KIND_MASK) != KIND_NUMBER)
        goto none;
    sp -= 16;
    std::memcpy(sp, &frame->arguments[k], sizeof(RValue));
    VM_NEXT(8);
}
pushSelf : {
    // The handler's read of a plain cell: a copy, with the access globals left as it leaves them.
    const RValue* cell = VM_PlainSiteCell(frame->self, VM_OPERAND_SLOT(), VM_FieldSiteAt(fused, pc).cache);
    if (cell == nullptr)
        goto none;
    ResetVariableAccess();
    sp -= 16;
    VM_WritePlainCopy(sp, cell);
    VM_NEXT(8);
}
popSelf : {
    // The handler copies the value into the cell and releases the stack's reference; moving it
    // leaves the same.
    const auto value = VM_Read<RValue>(sp);
    const uint32_t kind = value.kind & KIND_MASK;
    RValue* cell = VM_PlainSiteCell(frame->self, VM_OPERAND_SLOT(), VM_FieldSiteAt(fused, pc).cache);
    if (cell == nullptr || kind == KIND_ARRAY || kind == KIND_OBJECT)
        goto none;
    RValue old = *cell;
    *cell = value;
    RValue_Free(&old);
    sp += 16;
    VM_NEXT_POPPED(8);
}
pushSelfItem : {
    // The handler's read of a plain array item: the index popped, a copy of the item pushed.
    const RValue* item = VM_PlainArrayItemForRead(
        VM_SiteArray(frame->self, VM_OPERAND_SLOT(), VM_FieldSiteAt(fused, pc).cache), VM_Load<int32_t>(sp));
    if (item == nullptr)
        goto none;
    ResetVariableAccess();
    sp = sp + 4 - sizeof(RValue);
    VM_WritePlainCopy(sp, item);
    VM_NEXT(8);
}
popSelfItem : {
    // The number on top, the index below it; the item holds no reference, so it is overwritten.
    const int32_t width = VM_SecondType(VM_WORD()) == VMTYPE_INT32 ? 4 : 8;
    RValue* item = VM_PlainArrayItemForWrite(
        VM_SiteArray(frame->self, VM_OPERAND_SLOT(), VM_FieldSiteAt(fused, pc).cache), VM_Load<int32_t>(sp + width));
    if (item == nullptr)
        goto none;
    *item = VM_MakeNumber(width == 4 ? VM_Load<int32_t>(sp) : VM_Load<double>(sp));
    sp += width + 4;
    VM_NEXT_POPPED(8);
}
popzV : {
    // A value holding no reference is dropped as it is; unset values and references take the handler.
    if (!DropsAsItIs(VM_Load<uint32_t>(sp + 12)))
        goto none;
    sp += sizeof(RValue);
    VM_NEXT_POPPED(4);
}
pushLocal : {
    // push.v resets the access globals as its handler leaves them; pushlocal's handler touches none.
    // A struct value's copy never owns the object. Its handler passes the copy through the write
    // barrier under the code's context; here it goes without: the value stack is no object, so the
    // copy makes no reference between objects that the barrier would have to record, and no
    // collection runs while bytecode runs, so the stack never has to be scanned. A store of the
    // value into an object later passes the barrier with that object as the container.
    const int32_t slot = VM_OPERAND_SLOT();
    if (const RValue* cell = VM_PlainLocalCell(localSlots, slot)) {
        VM_WritePlainCopy(sp - 16, cell);
    } else if (const RValue* object = VM_ObjectLocalCell(localSlots, slot)) {
        RValue value = *object;
        value.flags &= ~RVALUE_FLAG_OWNS_OBJECT;
        VM_Write(sp - 16, value);
    } else {
        goto none;
    }
    if ((VM_WORD() >> 24) == 0xC0)
        ResetVariableAccess();
    sp -= 16;
    VM_NEXT(8);
}
pushArgument : {
    // argumentN of the running level: a copy of a plain value, undefined past its argument slots.
    const int32_t slot = VM_OPERAND_SLOT();
    const int32_t n = slot - argument0Id;
    if (argument0Id < 0 || n < 0 || slot == argumentId)
        goto none;
    if (n < frame->argumentSlots) {
        const RValue* argument = &frame->arguments[n];
        if (!VM_IsPlainKind(*argument))
            goto none;
        g_pWrittenArray = nullptr;
        VM_WritePlainCopy(sp - 16, argument);
    } else {
        VM_Write(sp - 16, VM_MakeValue(KIND_UNDEFINED));
    }
    sp -= 16;
    VM_NEXT(8);
}
popLocal : {
    // The handler moves the stack value into the cell; with no reference in the old value and none
    // to trace in the new one, that is the whole store.
    const auto value = VM_Read<RValue>(sp);
    RValue* cell = VM_PlainLocalCellForWrite(localSlots, VM_OPERAND_SLOT());
    if (cell == nullptr || !VM_IsPlainKind(value))
        goto none;
    *cell = value;
    sp += 16;
    VM_NEXT_POPPED(8);
}
pushField : {
    // The scope -9 on top, the struct or instance value below it: the copy of the field replaces
    // the value, whose release does nothing.
    KKObjectBase* object =
        VM_Load<int32_t>(sp) == VM_SCOPE_STACKTOP ? VM_PlainTarget(VM_Read<RValue>(sp + 4)) : nullptr;
    if (!VM_ReadSiteCell(sp + 4, object, VM_OPERAND_SLOT(), VM_FieldSiteAt(fused, pc).cache))
        goto none;
    ResetVariableAccess();
    sp += 4;
    VM_NEXT_POPPED(8);
}
popField : {
    // The scope -9, the target value and the stored value, top down; the store is popSelf's.
    KKObjectBase* object =
        VM_Load<int32_t>(sp) == VM_SCOPE_STACKTOP ? VM_PlainTarget(VM_Read<RValue>(sp + 4)) : nullptr;
    const auto value = VM_Read<RValue>(sp + 4 + sizeof(RValue));
    RValue* cell = VM_PlainSiteCell(object, VM_OPERAND_SLOT(), VM_FieldSiteAt(fused, pc).cache);
    if (cell == nullptr || !VM_IsPlainKind(value))
        goto none;
    RValue old = *cell;
    *cell = value;
    RValue_Free(&old);
    sp += 4 + 2 * sizeof(RValue);
    VM_NEXT_POPPED(8);
}
pushTargetField : {
    // pushField with the scope in the word: the struct or instance value on top is the target, and
    // the copy of the field replaces it.
    if (!VM_ReadSiteCell(sp, VM_PlainTarget(VM_Read<RValue>(sp)), VM_OPERAND_SLOT(), VM_FieldSiteAt(fused, pc).cache))
        goto none;
    ResetVariableAccess();
    VM_NEXT_POPPED(8);
}
popTargetField : {
    // popField with the scope in the word: the target value on top, the stored value below it.
    KKObjectBase* object = VM_PlainTarget(VM_Read<RValue>(sp));
    const auto value = VM_Read<RValue>(sp + sizeof(RValue));
    RValue* cell = VM_PlainSiteCell(object, VM_OPERAND_SLOT(), VM_FieldSiteAt(fused, pc).cache);
    if (cell == nullptr || !VM_IsPlainKind(value))
        goto none;
    RValue old = *cell;
    *cell = value;
    RValue_Free(&old);
    sp += 2 * sizeof(RValue);
    VM_NEXT_POPPED(8);
}
pushLocalItem : {
    // The index popped, a copy of the plain item of the local's array pushed; the handler leaves
    // the variable owner alone on this path.
    const RValue* item =
        VM_PlainArrayItemForRead(VM_CellArray(VM_InlineLocalCell(localSlots, VM_OPERAND_SLOT())), VM_Load<int32_t>(sp));
    if (item == nullptr)
        goto none;
    ResetReadAccess();
    sp = sp + 4 - sizeof(RValue);
    VM_WritePlainCopy(sp, item);
    VM_NEXT(8);
}
popLocalItem : {
    // The index on top, the value below it: moved into an item that holds no reference.
    const auto value = VM_Read<RValue>(sp + 4);
    if (!VM_IsPlainKind(value))
        goto none;
    RValue* item = VM_PlainArrayItemForWrite(VM_CellArray(VM_InlineLocalCell(localSlots, VM_OPERAND_SLOT())),
                                             VM_Load<int32_t>(sp));
    if (item == nullptr)
        goto none;
    *item = value;
    sp += 4 + sizeof(RValue);
    VM_NEXT_POPPED(8);
}
localCompareBranch:
    site = &VM_FusedSiteAt(fused, pc);
localCompareBranchAt : {
    // push local.x, push c, set, bf/bt: the comparison of a number local with the constant decides
    // the branch; the stack ends as it was. A NaN difference has the handler's own rules.
    if (site->local >= localSlots.count || RValue_Kind(localSlots.base[site->local]) != KIND_NUMBER)
        goto testAlone;
    const double d = localSlots.base[site->local].val - site->constant;
    if (d != d)
        goto testAlone;
    if (site->resetsAccess)
        ResetVariableAccess();
    const bool taken = VM_Decide(site->decision, d, g_MathEpsilon);
    VM_COUNT_BRANCH();
    VM_TAKE_BRANCH_IF(taken);
}
localArgumentCompareBranch:
    site = &VM_FusedSiteAt(fused, pc);
localArgumentCompareBranchAt : {
    // push local.x, push.v argument.argumentN, set.v.v, bf/bt with two numbers whose difference is
    // a number: the comparison decides the branch; the stack ends as it was.
    const RValue* argument = NumberArgument(frame, site->argument);
    if (site->local >= localSlots.count || RValue_Kind(localSlots.base[site->local]) != KIND_NUMBER ||
        argument == nullptr)
        goto testAlone;
    const double d = localSlots.base[site->local].val - argument->val;
    if (d != d)
        goto testAlone;
    if (site->resetsAccess)
        g_pCurrentVariableOwner = nullptr;
    ResetReadAccess();
    const bool taken = VM_Decide(site->decision, d, g_MathEpsilon);
    VM_COUNT_BRANCH();
    VM_TAKE_BRANCH_IF(taken);
}
testAlone:
    // A local test that runs its instructions one by one.
    goto pushLocal;
localFieldRead:
    site = &VM_FusedSiteAt(fused, pc);
localFieldReadAt : {
    // push local.x, pushi.e -9, push.v stack.f: the field of the struct the local holds is pushed;
    // the struct's copy on the stack never shows (and, as in pushLocal, needs no barrier).
    if (!VM_ReadSiteCell(sp - 16, VM_LocalObjectAt(localSlots, site->local), site->other, site->field))
        goto pushLocal;
    ResetVariableAccess();
    sp -= 16;
    VM_GO_ON(next);
}
localFieldArith:
    site = &VM_FusedSiteAt(fused, pc);
localFieldArithAt : {
    // push local.x, pushi.e -9, push.v stack.f, add/sub/mul.v.v of a number value and a number
    // field: the value below becomes the result, as the operation leaves it.
    const RValue* cell = NumberLocalField(localSlots, site->local, *site);
    if (cell == nullptr || (VM_Load<uint32_t>(sp + 12) & KIND_MASK) != KIND_NUMBER)
        goto pushLocal;
    ResetVariableAccess();
    VM_StoreNumber(sp, [&](double l) { return VM_FusedArith(site->operation, l, cell->val); });
    VM_GO_ON_POPPED(next);
}
arithPopLocal:
    site = &VM_FusedSiteAt(fused, pc);
arithPopLocalAt : {
    // add/sub/mul.v.v of two number values, pop.v.v local.x of a local whose value holds no
    // reference: the left value with the result goes into the local.
    RValue* cell = site->local < localSlots.count ? localSlots.base + site->local : nullptr;
    if (cell == nullptr || RValue_IsRefKind(cell->kind) || !VM_BothNumberValues(sp)) {
        if (site->operation == VM_FUSED_MUL)
            goto mulVV;
        goto addVV;
    }
    RValue value = VM_Read<RValue>(sp + sizeof(RValue));
    value.val = VM_FusedArith(site->operation, value.val, VM_Load<double>(sp));
    *cell = value;
    sp += 2 * sizeof(RValue);
    VM_GO_ON_POPPED(next);
}
localItemAccumulate:
    site = &VM_FusedSiteAt(fused, pc);
localItemAccumulateAt : {
    // push local.x, push local.i, conv.v.i, push.v local.a[], add/sub/mul.v.v, pop.v.v local.x
    // with numbers in x, i and the item: x changes in place.
    if (site->local >= localSlots.count || site->index >= localSlots.count ||
        RValue_Kind(localSlots.base[site->local]) != KIND_NUMBER ||
        RValue_Kind(localSlots.base[site->index]) != KIND_NUMBER)
        goto pushLocal;
    const RValue* item = VM_NumberArrayItem(VM_CellArray(VM_InlineLocalCell(localSlots, site->other)),
                                            VM_Trunc32(localSlots.base[site->index].val));
    if (item == nullptr)
        goto pushLocal;
    if (site->resetsAccess || site->indexResetsAccess)
        ResetVariableAccess();
    else
        ResetReadAccess();
    RValue* cell = localSlots.base + site->local;
    cell->val = VM_FusedArith(site->operation, cell->val, item->val);
    VM_GO_ON_POPPED(next);
}
localMethodCall:
    site = &VM_FusedSiteAt(fused, pc);
localMethodCallAt : {
    // push local.x twice, pushi.e -9, push.v stack.f, callv.v n with a struct in x whose field f
    // holds a script method that callMethod would enter quickly: the method is entered as
    // callMethod enters it, the struct its target, without the two values ever reaching the stack.
    KKObjectBase* object = VM_LocalObjectAt(localSlots, site->local);
    const RValue* cell =
        object != nullptr && !Variable_RollbackMode ? VM_SiteCell(object, site->other, site->field) : nullptr;
    const CScriptRef* method = cell != nullptr && VM_HoldsPlainObject(*cell) ? ScriptMethod(cell->pObj) : nullptr;
    const auto argc = static_cast<int32_t>(site->index);
    if (method == nullptr)
        goto pushLocal;
    // The site keeps what it learnt of the method's code, as a script call site does.
    if (method->m_pCode != site->callee || site->quickVersion != g_ScriptTableVersion) [[unlikely]] {
        site->callee = method->m_pCode;
        site->calleeVersion = g_ScriptTableVersion;
        LearnCallee(*site, VM_IsQuickCallee(site->callee, argc));
    }
    if (site->quickVersion != g_ScriptTableVersion || !VM_FrameTakesQuickCall(sp, stackLimit, frame))
        goto pushLocal;
    ResetVariableAccess();
    sp = EnterMethodQuickly(method, site->calleeLocals, MethodCallSelf(method, object), argc, sp, frame, site->next,
                            site);
    VM_LOAD_LEVEL();
    VM_ENTER_CALLEE();
}
localsCallBuiltin:
    site = &VM_FusedSiteAt(fused, pc);
localsCallBuiltinAt : {
    // push local.a (push local.b), call.i of a built-in (CallQuicklyOnLocals); locals that hold no
    // plain value are pushed one by one, and values the quick entry did not take go on to the
    // call's own form (and its handler).
    RValue returned;
    if (CallQuicklyOnNumbers(*site, localSlots, frame, &returned)) {
        // The popz.v after it, as popzV runs it: a result holding no reference goes.
        if (site->dropsResult && DropsAsItIs(returned.kind))
            VM_GO_ON_POPPED(target);
        sp = VM_WriteCallResult(sp - sizeof(RValue), returned);
        VM_GO_ON(next);
    }
    // The quick entry's call left no pc: the sequence's own is taken again.
    pc = site->at;
    bool copied = false;
    uint8_t* const top = CallQuicklyOnLocals(*site, localSlots, sp, frame, &copied);
    if (top != nullptr) {
        sp = top;
        // The popz.v after it, as popzV runs it: a result holding no reference goes.
        if (site->dropsResult && DropsAsItIs(VM_Load<uint32_t>(sp + 12))) {
            sp += sizeof(RValue);
            VM_GO_ON_POPPED(target);
        }
        VM_GO_ON(next);
    }
    if (!copied)
        goto pushLocal;
    sp -= site->index != UINT32_MAX ? 32 : 16;
    pc = site->next - 8;
    if (sp >= stackLimit)
        goto none;
    VM_DISPATCH();
}
localsAccumulateBuiltin:
    site = &VM_FusedSiteAt(fused, pc);
localsAccumulateBuiltinAt : {
    // push local.x, localsCallBuiltin's sequence, add/sub/mul.v.v, pop.v.v local.x with numbers in
    // x and the arguments: a number result changes x in place. A result of another kind is left on
    // the stack over x's copy for the operation's own form, and arguments the quick entry declines
    // go on the stack over it for the call's handler; locals this form does not serve run the push
    // alone.
    RValue* cell = NumberLocal(localSlots, site->accumulator);
    RValue returned;
    const QuickAccumulate call = cell == nullptr ? QuickAccumulate::NotTried
                                 : CallQuicklyOnNumbers(*site, localSlots, frame, &returned)
                                     ? QuickAccumulate::Ran
                                     : CallQuicklyToAccumulate(*site, localSlots, frame, &returned);
    if (call == QuickAccumulate::NotTried) {
        pc = site->at;
        goto pushLocal;
    }
    if (call == QuickAccumulate::Ran && RValue_Kind(returned) == KIND_NUMBER) {
        cell->val = VM_FusedArith(site->operation, cell->val, returned.val);
        VM_GO_ON_POPPED(next);
    }
    if (call == QuickAccumulate::Ran) {
        sp -= 2 * sizeof(RValue);
        VM_Write(sp + sizeof(RValue), *cell);
        VM_WriteCallResult(sp, returned);
        pc = site->next - 12; // the operation, before the pop
        VM_DISPATCH();
    }
    // Declined: the values the pushes leave (x's copy, then the arguments), and the call's handler.
    const bool two = site->index != UINT32_MAX;
    sp -= (two ? 3 : 2) * sizeof(RValue);
    VM_Write(sp + (two ? 2 : 1) * sizeof(RValue), *cell);
    VM_Write(sp + (two ? sizeof(RValue) : 0), localSlots.base[site->local]);
    if (two)
        VM_Write(sp, localSlots.base[site->index]);
    pc = site->next - 20; // the call
    if (sp >= stackLimit)
        goto none;
    VM_DISPATCH();
}
localFieldAccumulate:
    site = &VM_FusedSiteAt(fused, pc);
localFieldAccumulateAt : {
    // push local.x, push local.s, pushi.e -9, push.v stack.f, add/sub/mul.v.v, pop.v.v local.x with
    // a number in x and in the field of the struct in s: x changes in place, its flags kept.
    RValue* cell = NumberLocal(localSlots, site->local);
    const RValue* field = cell != nullptr ? NumberLocalField(localSlots, site->index, *site) : nullptr;
    if (field == nullptr)
        goto pushLocal;
    ResetVariableAccess();
    cell->val = VM_FusedArith(site->operation, cell->val, field->val);
    VM_GO_ON_POPPED(next);
}
localFieldArithConstant:
    site = &VM_FusedSiteAt(fused, pc);
localFieldArithConstantAt : {
    // push local.s, pushi.e -9, push.v stack.f, push c, add/sub/mul, push local.s, pushi.e -9,
    // pop.v.v stack.f with a number in the field of the struct in s: the field changes in place,
    // its flags kept, as the read, the operation and the write leave it.
    RValue* field = NumberLocalField(localSlots, site->local, *site);
    if (field == nullptr)
        goto pushLocal;
    ResetVariableAccess();
    field->val = VM_FusedArith(site->operation, field->val, site->constant);
    VM_GO_ON_POPPED(next);
}
localArithLocal:
    site = &VM_FusedSiteAt(fused, pc);
localArithLocalAt : {
    // push local.x, push local.y, add/sub/mul.v.v, pop.v.v local.x with numbers in x and y: x
    // changes in place, its flags kept.
    RValue* cell = NumberLocal(localSlots, site->local);
    const RValue* other = NumberLocal(localSlots, site->index);
    if (cell == nullptr || other == nullptr)
        goto pushLocal;
    if (site->resetsAccess || site->indexResetsAccess)
        ResetVariableAccess();
    cell->val = VM_FusedArith(site->operation, cell->val, other->val);
    VM_GO_ON_POPPED(next);
}
localFieldWrite:
    site = &VM_FusedSiteAt(fused, pc);
localFieldWriteAt : {
    // push local.x, pushi.e -9, pop.v.v stack.f: the plain value on the stack moves into the field;
    // it holds no reference, and the struct's copy needs no barrier (pushLocal).
    KKObjectBase* object = VM_LocalObjectAt(localSlots, site->local);
    const auto value = VM_Read<RValue>(sp);
    RValue* cell = VM_PlainSiteCell(object, site->other, site->field);
    if (cell == nullptr || !VM_IsPlainKind(value))
        goto pushLocal;
    if (site->resetsAccess)
        ResetVariableAccess();
    RValue old = *cell;
    *cell = value;
    RValue_Free(&old);
    sp += sizeof(RValue);
    VM_GO_ON_POPPED(next);
}
localAppendConstant:
    site = &VM_FusedSiteAt(fused, pc);
localAppendConstantAt : {
    // push local.x, push.s c, conv.s.v, add.v.v, pop.v.v local.x with a string local that no other
    // value holds: the handlers would make the joined string and drop the old one, which nothing
    // else could see, so the constant's text goes onto the end of the local's own text instead.
    RValue* cell = site->local < localSlots.count ? localSlots.base + site->local : nullptr;
    const int32_t index = site->other;
    if (cell == nullptr || RValue_Kind(*cell) != KIND_STRING || cell->pRefString == nullptr ||
        cell->pRefString->m_refCount != 1 || index < 0 || index >= g_StringCount || g_ppStrings == nullptr ||
        !VM_AppendInPlace(cell->pRefString, g_ppStrings[index]))
        goto pushLocal;
    cell->flags = 0;
    if (site->resetsAccess)
        ResetVariableAccess();
    VM_GO_ON_POPPED(next);
}
localArithConstant:
    site = &VM_FusedSiteAt(fused, pc);
localArithConstantAt : {
    // push local.x, push c, add/sub/mul, pop.v.v local.x: the number local changes in place.
    if (StepLocal(*site, localSlots) == nullptr)
        goto pushLocal;
    VM_GO_ON_POPPED(next);
}
localArithConstantJump:
    site = &VM_FusedSiteAt(fused, pc);
localArithConstantJumpAt : {
    // localArithConstant's step, then the b after it, usually to the loop's test.
    if (StepLocal(*site, localSlots) == nullptr)
        goto pushLocal;
    VM_COUNT_BRANCH();
    VM_GO_ON_POPPED(target);
}
localStepTest:
    site = &VM_FusedSiteAt(fused, pc);
localStepTestAt : {
    // localArithConstantJump's step, then the loop's test at its jump's target, with the access
    // state each test form leaves; a bound or difference the test form does not serve leaves the
    // test to that form.
    RValue* cell = StepLocal(*site, localSlots);
    if (cell == nullptr)
        goto pushLocal;
    if (site->roundBranches == 2)
        VM_COUNT_BRANCH(); // the step's jump to the test
    const VMFusedSite* test = &VM_FusedSiteAtOffset(fused, site->targetSite);
    const bool againstConstant = site->targetForm == VM_FAST_LOCAL_COMPARE_BRANCH;
    const RValue* argument = againstConstant ? nullptr : NumberArgument(frame, test->argument);
    const double bound = againstConstant ? test->constant : argument != nullptr ? argument->val : 0.0;
    const double d = cell->val - bound;
    if ((!againstConstant && argument == nullptr) || d != d)
        VM_GO_ON_POPPED(target);
    // A step read with push.v has left the access state as any test leaves it.
    if (!site->resetsAccess) {
        if (againstConstant) {
            if (test->resetsAccess)
                ResetVariableAccess();
        } else {
            if (test->resetsAccess)
                g_pCurrentVariableOwner = nullptr;
            ResetReadAccess();
        }
    }
    const VMFusedSite* const step = site;
    site = test;
    const bool taken = VM_Decide(site->decision, d, g_MathEpsilon);
    VM_COUNT_BRANCH(); // the test's branch
    if (step->repeats != VM_REPEATS_NEVER && taken == (step->repeats == VM_REPEATS_WHEN_TAKEN)) {
        const bool again = taken;
        RepeatEnd end = RepeatEnd::PumpDue;
        if (step->bodySite == 0)
            end = RepeatStepTest(*step, test->decision, again, bound, cell, branchesBeforePump, [](double) {});
        else {
            // The body's form runs it alone when its locals hold anything but numbers.
            const VMFusedSite& body = VM_FusedSiteAtOffset(fused, step->bodySite);
            RValue* combined = NumberLocal(localSlots, body.local);
            const RValue* other = NumberLocal(localSlots, body.index);
            if (combined == nullptr || other == nullptr)
                VM_TAKE_BRANCH_IF(taken);
            // Every round's body leaves the access globals as a round's step and test leave them,
            // but for its own reset.
            if ((body.resetsAccess || body.indexResetsAccess) && branchesBeforePump > step->roundBranches)
                ResetVariableAccess();
            CombinedBody combine{body.operation, other == cell, other == combined, other->val, combined->val};
            end = RepeatStepTest(*step, test->decision, again, bound, cell, branchesBeforePump, combine);
            combined->val = combine.total;
        }
        switch (end) {
        case RepeatEnd::NanDifference:
            if (step->roundBranches == 2)
                VM_COUNT_BRANCH(); // the round's jump to the test, whose form takes the NaN
            site = step;
            VM_GO_ON_POPPED(target);
        case RepeatEnd::Left:
            VM_TAKE_BRANCH_IF(!again);
        case RepeatEnd::PumpDue:
            break;
        }
    }
    VM_TAKE_BRANCH_IF(taken);
}
localArithConstantPush:
    site = &VM_FusedSiteAt(fused, pc);
localArithConstantPushAt : {
    // push local.x, push c, add/sub/mul of a number local: the result is pushed as the local's copy
    // with the new number.
    if (site->local >= localSlots.count || RValue_Kind(localSlots.base[site->local]) != KIND_NUMBER)
        goto pushLocal;
    if (site->resetsAccess)
        ResetVariableAccess();
    RValue value = localSlots.base[site->local];
    value.val = VM_FusedArith(site->operation, value.val, site->constant);
    sp -= sizeof(RValue);
    VM_Write(sp, value);
    VM_GO_ON(next);
}
localItemRead:
    site = &VM_FusedSiteAt(fused, pc);
localItemReadAt : {
    // push local.i, conv.v.i, push.v local.a[] with a number index: the plain item is pushed.
    if (site->local >= localSlots.count || RValue_Kind(localSlots.base[site->local]) != KIND_NUMBER)
        goto pushLocal;
    const RValue* item = VM_PlainArrayItemForRead(VM_CellArray(VM_InlineLocalCell(localSlots, site->other)),
                                                  VM_Trunc32(localSlots.base[site->local].val));
    if (item == nullptr)
        goto pushLocal;
    if (site->resetsAccess)
        ResetVariableAccess();
    else
        ResetReadAccess();
    sp -= sizeof(RValue);
    VM_WritePlainCopy(sp, item);
    VM_GO_ON(next);
}
localItemWrite:
    site = &VM_FusedSiteAt(fused, pc);
localItemWriteAt : {
    // push local.i, conv.v.i, pop.v.v local.a[] with a number index: the plain value on the stack
    // moves into an item that holds no reference.
    const auto value = VM_Read<RValue>(sp);
    if (site->local >= localSlots.count || RValue_Kind(localSlots.base[site->local]) != KIND_NUMBER ||
        !VM_IsPlainKind(value))
        goto pushLocal;
    RValue* item = VM_PlainArrayItemForWrite(VM_CellArray(VM_InlineLocalCell(localSlots, site->other)),
                                             VM_Trunc32(localSlots.base[site->local].val));
    if (item == nullptr)
        goto pushLocal;
    if (site->resetsAccess)
        ResetVariableAccess();
    *item = value;
    sp += sizeof(RValue);
    VM_GO_ON_POPPED(next);
}
argumentCompareBranch:
    site = &VM_FusedSiteAt(fused, pc);
argumentCompareBranchAt : {
    // push.v argument.argumentN, push c, set, bf/bt of a number argument: the comparison decides
    // the branch; the stack ends as it was. A NaN difference has the handler's own rules.
    const RValue* argument = NumberArgument(frame, site->argument);
    if (argument == nullptr)
        goto pushArgumentAlone;
    testedArgument = argument->val;
}
argumentCompareBranchOn : {
    // The same with the argument's number given (testedArgument).
    const double d = testedArgument - site->constant;
    if (d != d)
        goto pushArgumentAlone;
    if (site->resetsAccess)
        ResetReadAccess();
    const bool taken = VM_Decide(site->decision, d, g_MathEpsilon);
    VM_COUNT_BRANCH();
    VM_TAKE_BRANCH_IF(taken);
}
argumentArithConstant:
    site = &VM_FusedSiteAt(fused, pc);
argumentArithConstantAt:
    if (!PushArgumentArith(*site, frame, sp, &testedArgument))
        goto pushArgumentAlone;
    VM_GO_ON(next);
localPushOn:
    site = &VM_FusedSiteAt(fused, pc);
localPushOnAt : {
    // pushLocal's copy of a plain value, then the site form after it.
    if (site->local >= localSlots.count || !VM_IsPlainKind(localSlots.base[site->local]))
        goto pushLocal;
    VM_WritePlainCopy(sp - sizeof(RValue), &localSlots.base[site->local]);
    if (site->resetsAccess)
        ResetVariableAccess();
    sp -= sizeof(RValue);
    VM_GO_ON(next);
}
argumentArithCall:
    site = &VM_FusedSiteAt(fused, pc);
argumentArithCallAt:
    if (!PushArgumentArith(*site, frame, sp, &testedArgument))
        goto pushArgumentAlone;
    // The call checks the stack's room for its record itself.
    pc = site->next;
    ++site;
    if (site->calleeTestsArgument && site->quickVersion == g_ScriptTableVersion &&
        VM_FrameTakesQuickCall(sp, stackLimit, frame)) [[likely]] {
        const VMFusedSite* const test = site->calleeEntrySite;
        if (test->returnsArgument != VM_RETURNS_ARGUMENT_NEVER) {
            // When the callee's test goes straight on to returning the number, that number, where
            // it was pushed, is the call's result: nothing the level would do can be seen but the
            // access reset, the branch and the array owner it leaves, so it is not made.
            const double d = testedArgument - test->constant;
            if (d == d && VM_Decide(test->decision, d, g_MathEpsilon) ==
                              (test->returnsArgument == VM_RETURNS_ARGUMENT_WHEN_TAKEN)) {
                if (test->resetsAccess)
                    ResetReadAccess();
                VM_COUNT_BRANCH();
                g_CurrentArrayOwner = reinterpret_cast<int64_t>(frame->self);
                if (site->dropsResult) {
                    sp += sizeof(RValue);
                    VM_GO_ON_POPPED(target);
                }
                VM_GO_ON_POPPED(next);
            }
        }
        // The callee's first form tests the number just pushed: it takes it as it is, without
        // reading it back through the new level's arguments.
        sp = VM_EnterQuickly(site->callee, site->calleeLocals, 1, sp, frame, site->next, site);
        VM_LOAD_LEVEL();
        pc = 0;
        site = site->calleeEntrySite;
        goto argumentCompareBranchOn;
    }
    goto callScriptAt;
selfArith:
    site = &VM_FusedSiteAt(fused, pc);
selfArithAt : {
    // push.v self.x, push.v argscope.#k or a constant, add/sub/mul, pop.v.v self.x with a number in
    // the cell and a number operand: the cell changes in place, its flags kept, as the four leave it.
    double operand = site->constant;
    if (site->argument != UINT32_MAX) {
        if (site->argument >= uint32_t(frame->argumentSlots) ||
            RValue_Kind(frame->arguments[site->argument]) != KIND_NUMBER)
            goto none;
        operand = frame->arguments[site->argument].val;
    }
    RValue* cell = VM_PlainSiteCell(frame->self, site->other, site->field);
    if (cell == nullptr || RValue_Kind(*cell) != KIND_NUMBER)
        goto none;
    ResetVariableAccess();
    cell->val = VM_FusedArith(site->operation, cell->val, operand);
    VM_GO_ON_POPPED(next);
}
argumentReturn:
    site = &VM_FusedSiteAt(fused, pc);
argumentReturnAt : {
    // push.v argument.argumentN, ret.v of a number argument inside a called script: the number is
    // the level's result.
    const RValue* argument = NumberArgument(frame, site->argument);
    if (argument == nullptr || !VM_CanLeaveQuickly(frame->callRecord))
        goto pushArgumentAlone;
    if (site->resetsAccess)
        ResetReadAccess();
    VM_RETURN_QUICKLY(*argument);
}
pushArgumentAlone:
    // The argument forms' first instruction on its own: push.v argument.argumentN or argscope.#k.
    if (site->resetsAccess)
        goto pushArgument;
    goto pushArg;
arithReturn:
    site = &VM_FusedSiteAt(fused, pc);
arithReturnAt : {
    // add/sub/mul.v.v of two number values, ret.v inside a called script: the left value with the
    // result is the level's result.
    if (!VM_BothNumberValues(sp) || !VM_CanLeaveQuickly(frame->callRecord)) {
        if (site->operation == VM_FUSED_MUL)
            goto mulVV;
        goto addVV;
    }
    RValue value = VM_Read<RValue>(sp + sizeof(RValue));
    value.val = VM_FusedArith(site->operation, value.val, VM_Load<double>(sp));
    VM_RETURN_QUICKLY(value);
}
topCompareBranch:
    site = &VM_FusedSiteAt(fused, pc);
topCompareBranchAt : {
    // dup.i, push c, set.i.i, bf/bt: the int32 on top against the constant decides the branch; the
    // stack ends as it was.
    const int64_t d = int64_t(VM_Load<int32_t>(sp)) - int64_t(site->constant);
    const bool taken = VM_Decide(site->decision, static_cast<double>(d), g_MathEpsilon);
    VM_COUNT_BRANCH();
    VM_TAKE_BRANCH_IF(taken);
}
topAddJump:
    site = &VM_FusedSiteAt(fused, pc);
topAddJumpAt : {
    // push c, add.i.i, b: the constant added to the int32 on top, then the jump.
    VM_Store<int32_t>(sp, VM_Add32(VM_Load<int32_t>(sp), static_cast<int32_t>(site->constant)));
    VM_COUNT_BRANCH();
    VM_GO_ON_POPPED(target);
}
selfAppendConstant:
    site = &VM_FusedSiteAt(fused, pc);
selfAppendConstantAt : {
    // push.v self.x, push.s c, the join, pop.v.v self.x with a string in the cell that no other
    // value holds: the handlers would make the joined string and drop the old one, which nothing
    // else could see, so the constant's text goes onto the end of the cell's own text instead.
    RValue* cell = VM_PlainSiteCell(frame->self, site->other, site->field);
    const auto index = static_cast<int32_t>(site->index);
    if (cell == nullptr || RValue_Kind(*cell) != KIND_STRING || cell->pRefString == nullptr ||
        cell->pRefString->m_refCount != 1 || index < 0 || index >= g_StringCount || g_ppStrings == nullptr ||
        !VM_AppendInPlace(cell->pRefString, g_ppStrings[index]))
        goto none;
    cell->flags = 0;
    ResetVariableAccess();
    VM_GO_ON_POPPED(next);
}
callScript:
    site = &VM_FusedSiteAt(fused, pc);
callScriptAt : {
    // The handler's call without the table dispatch: the frame moves into the script's code. Only
    // call.i words with their 4-byte operand get this form, with a site record that keeps the
    // callee found last. The handler index is left alone: this loop sets it before every handler
    // it calls.
    const auto argc = static_cast<int32_t>(site->index);
    if (site->quickVersion == g_ScriptTableVersion && VM_FrameTakesQuickCall(sp, stackLimit, frame)) [[likely]] {
    callScriptQuickly:
        sp = VM_EnterQuickly(site->callee, site->calleeLocals, argc, sp, frame, site->next, site);
        VM_LOAD_LEVEL();
        // The record left the stack the room it needs.
        VM_ENTER_CALLEE();
    }
    if (site->calleeVersion != g_ScriptTableVersion) [[unlikely]] {
        VM_ResolveCallSite(*site);
        LearnCallee(*site, VM_IsQuickScriptCallee(site->callee, argc));
        if (site->quickVersion != 0 && VM_FrameTakesQuickCall(sp, stackLimit, frame))
            goto callScriptQuickly;
    }
    frame->instructionPc = pc;
    frame->pc = pc + 8;
    sp = VM_EnterScript(site->callee, argc, sp, frame, nullptr);
    // A callee prepared by this call takes the quick road from now on.
    LearnCallee(*site, VM_IsQuickScriptCallee(site->callee, argc));
    if (frame->aborted)
        goto done;
    VM_LOAD();
    VM_DISPATCH();
}
retV : {
    if (VM_CanLeaveQuickly(frame->callRecord)) [[likely]]
        VM_RETURN_QUICKLY(VM_Read<RValue>(sp));
    if (frame->callDepth == 0)
        goto none;
    VM_RETURN_FULLY(VM_Read<RValue>(sp));
}
exitScript : {
    // ret.v's form with undefined as the result.
    if (VM_CanLeaveQuickly(frame->callRecord)) [[likely]]
        VM_RETURN_QUICKLY(VM_MakeValue(KIND_UNDEFINED));
    if (frame->callDepth == 0)
        goto none;
    VM_RETURN_FULLY(VM_MakeValue(KIND_UNDEFINED));
}
callMethod : {
    // The handler's call of a script method value whose self is its bound struct or the struct
    // or instance below it, with locals from the pool; the two values it pops hold no object of
    // their own. Everything else takes the handler.
    const auto callee = VM_Read<RValue>(sp);
    const auto target = VM_Read<RValue>(sp + sizeof(RValue));
    if (RValue_Kind(callee) != KIND_OBJECT || callee.pObj == nullptr || (callee.flags & RVALUE_FLAG_OWNS_OBJECT) != 0)
        goto none;
    const CScriptRef* method = ScriptMethod(callee.pObj);
    if (method == nullptr)
        goto none;
    CCode* code = method->m_pCode;
    const uint32_t targetKind = RValue_Kind(target);
    if (code == nullptr || (code->flags & (CODE_FLAG_NO_LOCALS | CODE_FLAG_KEEP_LOCALS)) != 0 ||
        (targetKind != KIND_OBJECT && targetKind != KIND_PTR) ||
        (targetKind == KIND_OBJECT && (target.flags & RVALUE_FLAG_OWNS_OBJECT) != 0))
        goto none;
    KKObjectBase* callSelf = MethodCallSelf(method, target.pObj);
    if (callSelf == nullptr)
        callSelf = frame->self;
    const auto argc = static_cast<int32_t>(VM_WORD() & 0xFFFF);
    if (VM_CanEnterQuickly(code, argc, sp + 2 * sizeof(RValue), stackLimit, frame)) [[likely]] {
        sp = EnterMethodQuickly(method, VM_OwnLocalsOf(method->m_pCode), callSelf, argc, sp + 2 * sizeof(RValue), frame,
                                pc + 4, nullptr);
        VM_LOAD_LEVEL();
        pc = 0;
        VM_DISPATCH_POPPED();
    }
    // A code without local slots and no captured scope makes its locals object on first use.
    KKObjectBase* locals = nullptr;
    if (code->locals != 0 || RValue_Kind(method->m_capturedValue) == KIND_OBJECT) {
        locals = VM_TakePooledLocals(VM_LocalsSlotCount(code));
        if (RValue_Kind(method->m_capturedValue) == KIND_OBJECT)
            locals->m_pPrev = method->m_capturedValue.pObj;
    }
    frame->instructionPc = pc;
    frame->pc = pc + 4;
    VMCallRecord* const callerRecord = frame->callRecord;
    sp = VM_EnterScript(code, argc, sp + 2 * sizeof(RValue), frame, locals);
    if (frame->callRecord != callerRecord) {
        if (locals != nullptr)
            frame->localsSupplied = 0;
        frame->self = callSelf;
        g_CurrentArrayOwner = reinterpret_cast<int64_t>(callSelf);
    } else if (locals != nullptr) {
        // The call ended before its level began: the caller's level stays as it was.
        VM_GiveBackLocals(locals);
    }
    if (frame->aborted)
        goto done;
    VM_LOAD();
    VM_DISPATCH();
}
callBuiltin : {
    // The quick entry needs none of the handler's call context (CallQuickly); else the handler.
    uint8_t* const top =
        CallQuickly(static_cast<int32_t>(words[(pc >> 2) + 1]), int32_t(VM_WORD() & 0xFFFF), sp, frame);
    if (top == nullptr)
        goto none;
    sp = top;
    VM_NEXT(8);
}
none : {
    const int32_t next = pc + VM_InstructionSize(VM_WORD());
    const int32_t index = ordinals[pc >> 2];
    VMCallRecord* record = frame->callRecord;
    frame->instructionPc = pc;
    frame->pc = next;
    frame->handlerIndex = index + 1;
    bool caught = false;
    // The stack pointer goes through a copy whose address the catch code takes, so that sp itself
    // can stay in a register in every inline form.
    uint8_t* top = sp;
    // The quick call and return leave the argument globals behind; handlers and what they run read them.
    g_pArgs = frame->arguments;
    g_ArgCount = frame->argumentSlots;
    g_BranchesBeforePump = branchesBeforePump;
    try {
        top = frame->codeBuffer->handlerTable[index](VM_WORD(), top,
                                                     reinterpret_cast<const uint8_t*>(words + (pc >> 2) + 1), frame);
    } catch (const KKZVLException& exception) {
        VM_CatchHandler(frame, exception, &top);
        caught = true;
    }
    branchesBeforePump = g_BranchesBeforePump;
    sp = top;
    if (caught || g_JSException.unwinding != 0 || frame->pc != next || frame->callRecord != record ||
        frame->codeBuffer->words != words) [[unlikely]] {
        // A throw resumes at its catch code in this frame, or leaves the loop (the run is aborted).
        if (g_JSException.unwinding != 0) {
            VM_ResumeAfterThrow(frame, &top);
            sp = top;
        }
        if (frame->aborted)
            goto done;
        VM_LOAD();
        VM_DISPATCH();
    }
    localSlots = VM_LocalSlotsOf(frame->locals);
    VM_NEXT(next - pc);
}

done:
    g_BranchesBeforePump = branchesBeforePump;
#undef VM_COUNT_BRANCH
#undef VM_WORD
#undef VM_OPERAND_SLOT
#undef VM_ENTER_CALLEE
#undef VM_RETURN_QUICKLY
#undef VM_RETURN_FULLY
#undef VM_TAKE_BRANCH_IF
#undef VM_GO_ON_POPPED
#undef VM_GO_ON
#undef VM_GO_ON_UNLESS
#undef VM_NEXT_POPPED
#undef VM_DISPATCH_POPPED
#undef VM_NEXT
#undef VM_DISPATCH
#undef VM_DISPATCH_UNLESS
#undef VM_LOAD_LEVEL
#undef VM_LOAD
#undef VM_LOAD_TABLES
#undef VM_LOAD_TABLES_OF
    if (frame->aborted) [[unlikely]]
        VM_ReleaseFailedLevel(frame, sp);
    g_ArgCount = savedArgCount;
    TakeResult(frame, sp, result);
}

void VM_DebugLoop(VMExec* frame, RValue* result, bool freeLocals)
{
    uint8_t* sp = reinterpret_cast<uint8_t*>(frame->callRecord);
    const int32_t savedArgCount = g_ArgCount;
    do {
        while (frame->pc < VM_FrameCodeSize(frame)) {
            if (sp < frame->stackBase + VM_STACK_MARGIN) [[unlikely]] {
                sp = VM_GrowStack(sp, frame);
                if (frame->aborted)
                    break;
            }
            const int32_t pc = frame->pc;
            const uint32_t* at = VM_FrameWords(frame) + (pc >> 2);
            // The debugger's service and step check may turn the word into the stop word.
            const uint32_t word = g_VMDebugHooks.checkInstruction(frame, pc, *at);
            const int32_t length = VM_InstructionSize(word);
            frame->instructionPc = pc;
            frame->pc = pc + length;
            ++frame->handlerIndex;
            if (pc + length > VM_FrameCodeSize(frame)) {
                sp = DoTruncatedCode(word, sp, nullptr, frame);
                break;
            }
            try {
                sp = g_VMHandlers[VM_HandlerIndex(word)](word, sp, reinterpret_cast<const uint8_t*>(at + 1), frame);
            } catch (const KKZVLException& exception) {
                if (!VM_CatchHandler(frame, exception, &sp))
                    break;
                continue;
            }
            if (g_JSException.unwinding != 0 && !VM_ResumeAfterThrow(frame, &sp)) [[unlikely]]
                break;
        }
    } while (FinishLevel(frame, sp));
    if (frame->aborted)
        VM_ReleaseFailedLevel(frame, sp);
    g_ArgCount = savedArgCount;
    TakeResult(frame, sp, result);
    if (freeLocals && frame->localsSupplied == 0 && frame->locals != nullptr) {
        VM_FreeLocals(frame->locals);
        frame->locals = nullptr;
    }
}

namespace {
// Undoes a frame's links and globals however the run ends.
struct FrameScope {
    VMExec* frame;
    RValue* savedArgs;
    int32_t savedArgCount;
    int64_t savedOwner;

    ~FrameScope()
    {
        while (frame->callDepth > 0 && frame->callRecord != nullptr &&
               frame->callRecord->marker == VM_CALL_RECORD_MARKER && frame->callRecord->callerCode != nullptr)
            VM_ReturnFromScript(reinterpret_cast<uint8_t*>(frame->callRecord), frame);
        if (frame->callRecord != nullptr) {
            JS_FreeTryRecords(frame->callRecord->tryBlock);
            VM_SetTryBlock(frame->callRecord, nullptr);
        }
        VM_DropThrowOfEndingFrame(frame);
        if (frame->prev != nullptr)
            frame->prev->next = nullptr;
        g_pCurrentExec = frame->prev;
        g_ArgCount = savedArgCount;
        g_pArgs = savedArgs;
        g_CurrentArrayOwner = savedOwner;
        ScratchReset();
        FreeStack(frame->stackBase);
        if (frame->localsSupplied == 0 && frame->locals != nullptr)
            VM_FreeLocals(frame->locals);
        VM_StackGuard_Leave();
    }
};
} // namespace

void VM_ExecCode(CCode* code, KKObjectBase* self, KKObjectBase* other, RValue* result, KKObjectBase* locals,
                 int32_t argc, RValue* args)
{
    if (!g_stackPoolReady) {
        VM_StackPool.Reset();
        MemoryManager::SetStackPool(&VM_StackPool);
        g_stackPoolReady = true;
    }
    if (code == nullptr || code->bytecode == nullptr)
        return;
    const char* name = code->name != nullptr ? code->name : "<unknown>";
    if (g_ScriptCallTrace)
        DebugConsole.Output("script = %s\n", name);
    if (!VM_StackGuard_Enter(g_pCurrentExec, name))
        return;
    uint8_t* stack = AllocStack(VM_STACK_SIZE);
    if (stack == nullptr) {
        VM_StackGuard_Leave();
        VM_FatalError(g_pCurrentExec, "Out of memory starting %s", name);
        return;
    }

    if (argc < 0 || args == nullptr)
        argc = 0;
    const int32_t slots = std::max(argc, static_cast<int32_t>(code->arguments));
    uint8_t* top = stack + VM_STACK_SIZE;
    auto* argSlots = reinterpret_cast<RValue*>(top - sizeof(RValue) - sizeof(RValue) * size_t(slots));
    auto* base = reinterpret_cast<VMCallRecord*>(reinterpret_cast<uint8_t*>(argSlots) - sizeof(VMCallRecord));
    if (reinterpret_cast<uint8_t*>(base) < stack + VM_STACK_MARGIN) {
        FreeStack(stack);
        VM_StackGuard_Leave();
        VM_FatalError(g_pCurrentExec, "Too many arguments (%d) for %s", slots, name);
        return;
    }
    if (argc > 0)
        std::memcpy(static_cast<void*>(argSlots), args, sizeof(RValue) * size_t(argc));
    for (int32_t i = argc; i < slots; ++i)
        argSlots[i] = VM_MakeValue(KIND_UNDEFINED);

    VMExec frame{};
    FrameScope scope{&frame, g_pArgs, g_ArgCount, g_CurrentArrayOwner};
    g_ArgCount = slots;
    g_pArgs = argSlots;
    g_CurrentArrayOwner = reinterpret_cast<int64_t>(self);

    std::memset(static_cast<void*>(base), 0, sizeof(VMCallRecord));
    base->marker = VM_CALL_RECORD_MARKER;
    base->base = true;
    base->callerArgCount = scope.savedArgCount;

    frame.stackBase = stack;
    frame.stackSize = VM_STACK_SIZE;
    frame.self = self;
    frame.other = other;
    frame.arguments = argSlots;
    frame.argumentSlots = slots;
    frame.callRecord = base;
    frame.localsSupplied = 1;
    frame.prev = g_pCurrentExec;
    if (g_pCurrentExec != nullptr)
        g_pCurrentExec->next = &frame;
    g_pCurrentExec = &frame;

    if (locals == nullptr) {
        VM_PrepareCode(code);
        locals = VM_TakeLocals(VM_CoveringSlotCount(code, g_LocalsSlotCount));
        frame.localsSupplied = 0;
    }
    frame.locals = locals;

    VM_SetRunningCode(&frame, code, 0);
    if (!frame.aborted) {
        if (g_VMDebuggerAttached)
            VM_DebugLoop(&frame, result, false);
        else
            VM_Loop(&frame, result);
    }

    // Values the code assigned to its arguments reach the caller; the padding slots are released.
    if (argc > 0)
        std::memcpy(static_cast<void*>(args), frame.arguments, sizeof(RValue) * size_t(argc));
    for (int32_t i = argc; i < frame.argumentSlots; ++i)
        RValue_SetUndefined(&frame.arguments[i]);
}

bool VM_IsTryActive()
{
    for (VMExec* frame = g_pCurrentExec; frame != nullptr; frame = frame->prev) {
        VMCallRecord* record = frame->callRecord;
        int32_t depth = frame->callDepth;
        while (record != nullptr && record->tryBlock == nullptr && depth > 0) {
            record = record->callerRecord;
            --depth;
        }
        if (record != nullptr && record->tryBlock != nullptr &&
            (record->tryBlock->catchAddress != 0xFFFFFFFFu || record->tryBlock->finallyAddress != 0xFFFFFFFFu))
            return true;
    }
    return false;
}
