// Call, branch and return instructions, and the pre-decoded forms of calls and int-to-value
// conversion.
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Scratch.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/VM_Arguments.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Locals.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_RunningCode.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Value.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/VM_DebugHooks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int64_t g_BranchesBeforePump = VM_BRANCHES_PER_PUMP;

void VM_PumpMessages()
{
    g_VMServices.pumpMessages();
}

namespace {

inline uint8_t* Branch(uint32_t word, uint8_t* sp, VMExec* frame)
{
    // The offset counts four-byte words from the branch instruction itself, not from the one after
    // it: an offset of -3 at 100 jumps to 88. The sum is made in 64 bits, so a large offset can't
    // wrap before VM_JumpTo gets it.
    VM_JumpTo(frame, int64_t(frame->instructionPc) + 4 * int64_t(VM_BranchOffset(word)));
    return sp;
}

uint8_t* CallBuiltin(int32_t id, int32_t n, uint8_t* sp, VMExec* frame)
{
    // The range is tested before the record is read, and an empty record counts as unknown too.
    // The arguments stay on the stack when this error returns.
    if (id < 0 || id >= g_BuiltinFunctions.count || g_BuiltinFunctions.records[id].function == nullptr) {
        VM_FatalError(frame, "Call to unknown function id %d", id);
        return sp;
    }
    // Starts as undefined, so a function that writes no result still returns a proper value.
    RValue result = VM_MakeValue(KIND_UNDEFINED);
    ProfilerScope profile(PROFILE_BUILTIN, static_cast<uint32_t>(id));
    const FunctionRecord* saved = g_pCurrentFunction;
    g_pCurrentFunction = &g_BuiltinFunctions.records[id];
    const int64_t owner = g_CurrentArrayOwner;
    PushContextStack(nullptr);
    // Puts the shared state back on every way out of the function, an exception included. Its
    // destructor runs after the return expression, so the result has already been stored when the
    // context entry is popped. The current frame is set again in case the built-in ran other code.
    struct Restore {
        const FunctionRecord* saved;
        int64_t owner;
        VMExec* frame;
        ~Restore()
        {
            PopContextStack(1);
            g_pCurrentFunction = saved;
            g_pCurrentExec = frame;
            g_CurrentArrayOwner = owner;
            ScratchReset();
        }
    } restore{saved, owner, frame};
    // Arguments are 16-byte values from the stack pointer up; argument 0 is the top value.
    {
        // The inner block ends the argument view before VM_StoreCallResult replaces the arguments
        // on the stack with the result.
        const VMArguments arguments(sp, n);
        frame->builtinArguments = sp;
        const FunctionRecord& record = g_BuiltinFunctions.records[id];
        Function_Invoke(record.function, record.argumentCount, &result, reinterpret_cast<CInstance*>(frame->self),
                        reinterpret_cast<CInstance*>(frame->other), n, arguments.Values());
    }
    return VM_StoreCallResult(sp, n, result);
}

// A native function of an extension: the arguments as a built-in takes them, the result undefined
// when the id names nothing callable.
uint8_t* CallExtension(int32_t index, int32_t n, uint8_t* sp, VMExec* frame)
{
    RValue result = VM_MakeValue(KIND_UNDEFINED);
    {
        const VMArguments arguments(sp, n);
        auto* self = reinterpret_cast<CInstance*>(frame->self);
        auto* other = reinterpret_cast<CInstance*>(frame->other);
        g_VMServices.callExtension(self, other, index, n, arguments.Values(), &result);
    }
    // The extension may have run other code, so the current frame is set again before the result
    // is stored.
    g_pCurrentExec = frame;
    ScratchReset();
    return VM_StoreCallResult(sp, n, result);
}

uint8_t* CallScriptId(int32_t id, int32_t n, uint8_t* sp, VMExec* frame)
{
    // Script ids start at FUNCTION_SCRIPT_BASE, so the difference is the script's index. The null
    // says that no locals object is supplied; CallMethodValue is the caller that may pass one.
    return VM_CallScript(g_VMServices.scriptCode(id - FUNCTION_SCRIPT_BASE), n, sp, frame, nullptr);
}

// The method call's run-time errors, raised as the instruction handlers raise theirs.
__attribute__((format(printf, 1, 2))) void RaiseCallError(const char* format, ...)
{
    // Messages longer than 159 characters are cut.
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    JS_RaiseError(text);
}

// Calls a method value. The stack holds the callee at sp, the self target at sp + 16 and the
// arguments from sp + 32. After the callee is checked and self chosen, a native function runs to
// its end here, while a method with code begins a new level through VM_CallScript and its body
// runs after this returns.
uint8_t* CallMethodValue(int32_t n, uint8_t* sp, VMExec* frame)
{
    RValue callee = VM_Read<RValue>(sp);
    RValue selfTarget = VM_Read<RValue>(sp + 16);
    sp += 32;
    // Releases the two values read off the stack. It must come after the last use of method, which
    // is reached through callee.
    auto drop = [&] {
        RValue_SetUndefined(&callee);
        RValue_SetUndefined(&selfTarget);
    };
    // A call that raised its error leaves what every call leaves: its arguments taken, an
    // undefined result in their place, so that an error handler that returns goes on from there.
    auto failed = [&] {
        drop();
        return VM_StoreCallResult(sp, n, VM_MakeValue(KIND_UNDEFINED));
    };
    // A function id becomes a method value, so that it runs with the self target like any method.
    if (VM_IsNumberLike(callee.kind)) {
        const int32_t id = VM_ValueToInt32(callee);
        if (!Internal_MakeMethod(&callee, id))
            RaiseCallError("attempting to call invalid function with script index %d", id);
    }
    // The order matters: the payload is a pointer just for the object kind, and the object's own
    // kind can be read once the pointer is known not to be null. The cast to CScriptRef below
    // relies on all three tests.
    if ((callee.kind & KIND_MASK) != KIND_OBJECT || callee.pObj == nullptr ||
        callee.pObj->m_objectKind != OBJECT_KIND_METHOD) {
        if ((callee.kind & KIND_MASK) == KIND_UNSET)
            VM_ThrowReferenceError("Invalid callv target");
        else if (!g_VMIgnoreBadReferences)
            JS_RaiseError("Invalid callv target #2");
        return failed();
    }
    auto* method = static_cast<CScriptRef*>(callee.pObj);
    KKObjectBase* callSelf = nullptr;
    // A bound self wins over the self target on the stack. A target that is an object or pointer
    // is used directly, and anything else is taken as an instance id and looked up. The result can
    // be null, which a native function refuses and a method with code replaces by the caller's
    // self.
    if ((method->m_boundSelf.kind & KIND_MASK) == KIND_OBJECT && method->m_boundSelf.pObj != nullptr)
        callSelf = method->m_boundSelf.pObj;
    else if ((selfTarget.kind & KIND_MASK) == KIND_OBJECT || (selfTarget.kind & KIND_MASK) == KIND_PTR)
        callSelf = selfTarget.pObj;
    else
        callSelf = Code_GetFirstInstance(frame->self, frame->other, VM_ValueToInt32(selfTarget));
    if (method->m_pCode == nullptr) {
        if (method->m_pNativeFunction == nullptr) {
            JS_RaiseError("Invalid callv target #1");
            return failed();
        }
        // A built-in is never handed a missing self.
        if (callSelf == nullptr) {
            RaiseCallError("Unable to get object for index %d\n", VM_ValueToInt32(selfTarget));
            return failed();
        }
        RValue result = VM_MakeValue(KIND_UNDEFINED);
        PushContextStack(nullptr);
        {
            const VMArguments arguments(sp, n);
            Function_Invoke(method->m_pNativeFunction, method->m_nativeArgumentCount, &result,
                            reinterpret_cast<CInstance*>(callSelf), reinterpret_cast<CInstance*>(frame->other), n,
                            arguments.Values());
        }
        PopContextStack(1);
        drop();
        return VM_StoreCallResult(sp, n, result);
    }
    if (callSelf == nullptr)
        callSelf = frame->self;
    KKObjectBase* locals = nullptr;
    CCode* code = method->m_pCode;
    const bool keepLocals = (code->flags & CODE_FLAG_KEEP_LOCALS) != 0;
    const bool captured = (method->m_capturedValue.kind & KIND_MASK) == KIND_OBJECT;
    // A code without local slots and no captured scope makes its locals object on first use.
    if ((code->flags & CODE_FLAG_NO_LOCALS) == 0 && (keepLocals || captured || code->locals != 0)) {
        // Kept locals outlive the level, so the collector must know them from the start.
        const int32_t slotCount = VM_LocalsSlotCount(code);
        locals = keepLocals ? CreateLocalsObject(slotCount) : VM_TakeLocals(slotCount);
        if (captured)
            locals->m_pPrev = method->m_capturedValue.pObj;
    }
    // The method may go away with this release. Its code, the chosen self and the captured scope
    // have been taken out before, and method is not read again.
    drop();
    // Remembered before the call, because a changed record afterwards is the sign that the new
    // level has begun.
    VMCallRecord* const callerRecord = frame->callRecord;
    sp = VM_CallScript(code, n, sp, frame, locals);
    if (frame->callRecord == callerRecord) {
        // The call ended before its level began: the caller's level stays as it was.
        if (locals != nullptr && !keepLocals)
            VM_FreeLocals(locals);
        return sp;
    }
    if (locals != nullptr && !keepLocals)
        frame->localsSupplied = 0;
    // At this point the frame describes the called level. Setting self earlier would leave the
    // caller with a wrong self whenever the call ended before its level began.
    frame->self = callSelf;
    g_CurrentArrayOwner = reinterpret_cast<int64_t>(callSelf);
    return sp;
}
} // namespace

uint8_t* DoB(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    VM_CountBranch();
    return Branch(word, sp, frame);
}

uint8_t* DoBT(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    VM_CountBranch();
    // The condition is popped whether or not the branch is taken, so both ways go on with the same
    // stack depth. DoBF does the same with the test reversed.
    const int32_t condition = VM_Read<int32_t>(sp);
    sp += 4;
    return condition != 0 ? Branch(word, sp, frame) : sp;
}

uint8_t* DoBF(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    VM_CountBranch();
    const int32_t condition = VM_Read<int32_t>(sp);
    sp += 4;
    return condition == 0 ? Branch(word, sp, frame) : sp;
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame)
{
    // The low 16 bits hold the argument count. For a method call it leaves out the callee and self
    // target, which CallMethodValue removes first.
    const auto n = static_cast<int32_t>(word & 0xFFFF);
    const uint32_t type = VM_FirstType(word);
    if (type == VMTYPE_VARIABLE)
        return CallMethodValue(n, sp, frame);
    if (type != VMTYPE_INT32 || (word & VM_OPERAND_FLAG) == 0) {
        VM_FatalError(frame, "DoCall :: Execution Engine type error");
        return sp;
    }
    const auto id = VM_Read<int32_t>(operand);
    // With this id the script to call is named by the top stack value, which n counts as an
    // argument. With n = 3 that value is read and released, and the script gets the two arguments
    // that start at sp + 16.
    if (id == 499999) {
        if (n < 1) {
            VM_FatalError(frame, "call to non-existent script\n");
            return sp;
        }
        RValue top = VM_Read<RValue>(sp);
        const int32_t script = VM_ValueToInt32(top);
        RValue_SetUndefined(&top);
        return VM_CallScript(g_VMServices.scriptCode(script - FUNCTION_SCRIPT_BASE), n - 1, sp + 16, frame, nullptr);
    }
    // The ids fall into three ranges: built-ins below FUNCTION_SCRIPT_BASE, scripts from there
    // through FUNCTION_EXTENSION_BASE, and extension functions above it. The first extension id
    // therefore gives index 1, not 0.
    if (id >= FUNCTION_SCRIPT_BASE && id <= FUNCTION_EXTENSION_BASE)
        return CallScriptId(id, n, sp, frame);
    if (id > FUNCTION_EXTENSION_BASE)
        return CallExtension(id - FUNCTION_EXTENSION_BASE, n, sp, frame);
    return CallBuiltin(id, n, sp, frame);
}

// The id's range is not tested here, so this handler must be given only words whose operand is a
// script id.
uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame)
{
    return CallScriptId(VM_Read<int32_t>(operand), static_cast<int32_t>(word & 0xFFFF), sp, frame);
}

uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame)
{
    return CallBuiltin(VM_Read<int32_t>(operand), static_cast<int32_t>(word & 0xFFFF), sp, frame);
}

uint8_t* DoConvIntToVarFast(uint32_t, uint8_t* sp, const uint8_t*, VMExec*)
{
    const int32_t value = VM_Read<int32_t>(sp);
    // The four-byte slot ends at sp + 4 and the 16-byte value must end there too, hence 12 bytes
    // down. The integer was read first because the value overwrites it.
    sp -= 12;
    VM_Write(sp, VM_MakeNumber(static_cast<double>(value)));
    return sp;
}

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    // At the outermost level there is no caller to return to. Moving pc to the end of the code
    // finishes the run, and a result stays where it is on the stack.
    if (frame->callDepth == 0) {
        frame->pc = VM_FrameCodeSize(frame);
        return sp;
    }
    int32_t width;
    switch ((word >> 16) & 0xFF) {
    case VMTYPE_DOUBLE:
    case VMTYPE_INT64:
    case VMTYPE_STRING:
        width = 8;
        break;
    case VMTYPE_FLOAT:
    case VMTYPE_INT32:
    case VMTYPE_BOOL:
        width = 4;
        break;
    case VMTYPE_VARIABLE:
        width = 16;
        break;
    case 0x0F:
        // This type carries no value on the stack, so an undefined one is pushed first and then
        // returned like a .v result.
        sp -= 16;
        VM_Write(sp, VM_MakeValue(KIND_UNDEFINED));
        width = 16;
        break;
    default:
        width = 0;
        break;
    }
    // The result is copied aside because VM_ReturnFromScript goes back to the caller's stack
    // position, and the slot written below that position may overlap the one the result is in.
    uint8_t saved[16] = {};
    std::memcpy(saved, sp, size_t(width));
    uint8_t* position = VM_ReturnFromScript(sp, frame);
    // An aborted frame gets no result written; the same test follows the return in DoExit.
    if (frame->aborted)
        return sp;
    position -= 16;
    std::memcpy(position, saved, size_t(width));
    return position;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    if (frame->callDepth == 0) {
        frame->pc = VM_FrameCodeSize(frame);
        return sp;
    }
    // An exit is a return without a value: the caller finds undefined in the result slot, so it
    // can treat both alike.
    uint8_t* position = VM_ReturnFromScript(sp, frame);
    if (frame->aborted)
        return sp;
    position -= 16;
    VM_Write(position, VM_MakeValue(KIND_UNDEFINED));
    return position;
}
