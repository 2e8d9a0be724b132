#include "Files/Code/Code_Exception.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_ErrorStack.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_ReleaseLevel.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Code/VM_RunningCode.h"
#include "Files/Code/VM_Value.h"
#include "Platform/MemoryManager.h"

#include <cstring>

JSExceptionState g_JSException = {VM_MakeValue(KIND_UNDEFINED), 0, 0, nullptr, nullptr, 0, nullptr, 0};

namespace {
// One active try of a script call. Positions are distances from the top of the frame's value
// stack, so a record stays valid when the stack grows between the hook and the throw.
struct KKTryRecord : VMTryBlock {
    KKTryRecord* previous; // the next-outer try of the same call
    KKObjectBase* self;
    KKObjectBase* other;
    uint32_t stackPosition; // the stack just above the hook's own two arguments
    uint32_t argCount;
    uint32_t argsPosition;
};

constexpr uint32_t kNoTarget = 0xFFFFFFFFu;

uint8_t* StackTop(const VMExec* frame)
{
    return frame->stackBase + frame->stackSize;
}

KKTryRecord* HeadOf(const VMCallRecord* record)
{
    return record != nullptr ? static_cast<KKTryRecord*>(record->tryBlock) : nullptr;
}

bool HasTarget(const KKTryRecord* record)
{
    return record != nullptr && (record->catchAddress != kNoTarget || record->finallyAddress != kNoTarget);
}

// The try record that decides for the frame: the head of the innermost level that has one, or of
// the frame's own level; null when none.
KKTryRecord* DecidingRecord(VMExec* frame)
{
    VMCallRecord* record = frame->callRecord;
    int32_t depth = frame->callDepth;
    while (record != nullptr && record->tryBlock == nullptr && depth > 0) {
        record = record->callerRecord;
        --depth;
    }
    return HeadOf(record);
}

bool IsExceptionStruct(const RValue* value)
{
    return RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr && value->pObj->m_pClassName != nullptr &&
           std::strcmp(value->pObj->m_pClassName, "KKZVLException") == 0;
}

// The end of a throw that no try block takes. Returns only when the value gives no text because
// its conversion threw, or while errors are suppressed.
void RaiseUnhandled(const RValue* value)
{
    if (IsExceptionStruct(value))
        throw KKZVLException(value);
    RValue text = VM_MakeValue(KIND_UNSET);
    // A copy without a reference of its own.
    RValue callstack = VM_MakeValue(KIND_UNSET);
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&text};
    if (!JS_ThrownValueText(value, &text))
        return;
    if (RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr)
        JS_GetProperty(value->pObj, &callstack, "callstack");
    if (RValue_Kind(callstack) == KIND_STRING && callstack.pRefString != nullptr &&
        callstack.pRefString->m_pText != nullptr)
        KKError("Unable to find a handler for exception %s\n%s\n", text.pRefString->m_pText,
                Error_CutStackText(callstack.pRefString->m_pText).c_str());
    else
        KKError("Unable to find a handler for exception %s\n", text.pRefString->m_pText);
}

// The level a frame stopped in when the throw came: the one that threw, or the one whose call went
// out to the native code that ran the inner frames. Kept so that its values can be released once
// the stack after that instruction is known.
void NoteStoppedLevel(VMExec* frame)
{
    frame->failedRecord = frame->callRecord;
    frame->failedWords = VM_FrameWords(frame);
    frame->failedCodeSize = VM_FrameCodeSize(frame);
    frame->failedPc = frame->instructionPc;
}

// A level the unwinder leaves: its caller's values are released, all of them when the caller is
// left too, only those above the try position when the caller takes the exception.
void ReleaseCallerOfLeftLevel(VMExec* frame, bool handling)
{
    VMCallRecord* record = frame->callRecord;
    if (record->marker != VM_CALL_RECORD_MARKER || record->callerCode == nullptr)
        return;
    KKTryRecord* taking = HeadOf(record->callerRecord);
    VM_ReleaseCallerValues(frame, handling && taking != nullptr ? StackTop(frame) - taking->stackPosition : nullptr);
}

// Finds the innermost try block with a target and redirects its frame there; every script level
// between the throw and that block is left. With no such block nothing is changed and the
// exception leaves as a native one.
void Unwind()
{
    VMExec* target = nullptr;
    for (VMExec* frame = g_pCurrentExec; frame != nullptr; frame = frame->prev) {
        if (HasTarget(DecidingRecord(frame))) {
            target = frame;
            break;
        }
    }
    if (target == nullptr) {
        g_JSException.unwinding = 0;
        RValue thrown = g_JSException.pendingValue;
        RValue_CopyRef(&thrown, &g_JSException.pendingValue);
        struct Release {
            RValue* v;
            ~Release() { RValue_Free(v); }
        } release{&thrown};
        RaiseUnhandled(&thrown);
        return;
    }
    for (VMExec* frame = g_pCurrentExec;; frame = frame->prev) {
        uint8_t* sp = reinterpret_cast<uint8_t*>(frame->callRecord);
        bool left = false;
        NoteStoppedLevel(frame);
        while (frame->callDepth > 0 && frame->callRecord != nullptr && frame->callRecord->tryBlock == nullptr) {
            ReleaseCallerOfLeftLevel(frame, frame == target);
            sp = VM_ReturnFromScript(reinterpret_cast<uint8_t*>(frame->callRecord), frame);
            left = true;
        }
        g_JSException.levelsLeft = left ? 1 : 0;
        g_JSException.resumeStack = sp;
        g_JSException.unwinding = 1;
        if (frame != target)
            continue;
        KKTryRecord* record = HeadOf(frame->callRecord);
        const uint32_t to = record->catchAddress != kNoTarget ? record->catchAddress : record->finallyAddress;
        g_JSException.handlingFrame = frame;
        if (!VM_JumpTo(frame, int64_t(to))) {
            // A bad target ended the run with a fatal error; nothing resumes there.
            g_JSException.unwinding = 0;
            g_JSException.handlingFrame = nullptr;
            return;
        }
        g_JSException.resumeStack = StackTop(frame) - record->stackPosition;
        g_JSException.resumeArgCount = static_cast<int32_t>(record->argCount);
        g_JSException.resumeArgs = reinterpret_cast<RValue*>(StackTop(frame) - record->argsPosition);
        return;
    }
}

void StoreObject(RValue* cell, KKObjectBase* object, uint32_t flags)
{
    RValue_Free(cell);
    cell->pObj = object;
    cell->flags = flags;
    cell->kind = KIND_OBJECT;
}
} // namespace

KKZVLException::KKZVLException(const RValue* value) : m_value(VM_MakeValue(KIND_UNDEFINED))
{
    RValue_Copy(&m_value, value);
}

KKZVLException::KKZVLException(const KKZVLException& other) : m_value(VM_MakeValue(KIND_UNDEFINED))
{
    RValue_Copy(&m_value, &other.m_value);
}

KKZVLException::~KKZVLException()
{
    RValue_Free(&m_value);
}

void JS_ThrowValue(const RValue* value)
{
    RValue_Copy(&g_JSException.pendingValue, value);
    g_JSException.pending = 1;
    Unwind();
}

void JS_CreateError(const char* className, KKObjectBase* prototype, RValue* result, KKObjectBase*, KKObjectBase*,
                    int32_t argc, RValue* args)
{
    const char* message = argc >= 1 ? KKGetString(args, 0) : "";
    RValue_SetUndefined(result);
    KKCreateStruct(result);
    KKObjectBase* error = result->pObj;
    PushContextStack(error);
    JS_SetupAsObject(error);
    error->m_pPrototype = prototype;
    if (prototype != nullptr)
        GCWriteBarrier(error, prototype);
    error->m_flags |= OBJECT_FLAG_LIVE;
    error->m_pClassName = "Error";
    error->AddString("message", message != nullptr ? message : "", 0);
    error->AddString("name", className, 0);
    char* callstack = GetCallstackString();
    error->AddString("callstack", callstack, 0);
    MemoryManager::Free(callstack);

    RValue holder = VM_MakeValue(KIND_UNDEFINED);
    KKCreateStruct(&holder);
    KKObjectBase* constructorHolder = holder.pObj;
    JS_SetupAsObject(constructorHolder);
    constructorHolder->AddObject("constructor", error, 0);
    if (RValue* cell = error->GetOrAddSlot(0)) {
        StoreObject(cell, constructorHolder, RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
        GCWriteBarrier(error, constructorHolder);
    }
    PopContextStack(1);
}

void JS_ThrowReferenceError(const char* message)
{
    RValue text = VM_MakeValue(KIND_UNDEFINED);
    KKSetString(&text, message != nullptr ? message : "");
    RValue error = VM_MakeValue(KIND_UNDEFINED);
    struct Release {
        RValue* a;
        RValue* b;
        ~Release()
        {
            RValue_SetUndefined(a);
            RValue_SetUndefined(b);
        }
    } release{&text, &error};
    VMExec* frame = g_pCurrentExec;
    JS_CreateError("ReferenceError", nullptr, &error, frame != nullptr ? frame->self : nullptr,
                   frame != nullptr ? frame->other : nullptr, 1, &text);
    JS_ThrowValue(&error);
}

void JS_RaiseError(const char* message)
{
    KKErrorText(message);
}

bool JS_ThrownValueText(const RValue* value, RValue* text)
{
    const int code = F_JS_ToString(text, value);
    if (code == JS_DONE && RValue_Kind(*text) == KIND_STRING && text->pRefString != nullptr &&
        text->pRefString->m_pText != nullptr)
        return true;
    if (code == JS_EXCEPTION_PENDING)
        return false;
    if (RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr) {
        KKObjectBase_StructToText(text, reinterpret_cast<CInstance*>(value->pObj), nullptr, 0, nullptr);
        return true;
    }
    size_t capacity = 64;
    char* block = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false));
    if (block == nullptr)
        return false;
    block[0] = '\0';
    char* position = block;
    RValue_ToText(&position, &block, &capacity, value);
    KKSetString(text, block);
    MemoryManager::Free(block);
    return true;
}

bool JS_IsUnwinding()
{
    return g_JSException.unwinding != 0;
}

void F_JS_Throw(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc >= 1) {
        JS_ThrowValue(&args[0]);
    } else {
        const RValue undefined = VM_MakeValue(KIND_UNDEFINED);
        JS_ThrowValue(&undefined);
    }
}

namespace {
constexpr uint32_t kCallOpcode = 0xD9;

// Only a direct call of the hook from bytecode names resume points that the verifier has checked;
// reached through a method value, callv or a call by id, its targets could be any offset.
bool TryHookCalledDirectly(const VMExec* frame)
{
    const int32_t pc = frame->instructionPc;
    if (VM_FrameWords(frame) == nullptr || g_pCurrentFunction == nullptr || pc < 0 || pc % 4 != 0 ||
        pc + 8 > VM_FrameCodeSize(frame))
        return false;
    const uint32_t word = VM_FrameWords(frame)[pc / 4];
    const auto hook = static_cast<uint32_t>(g_pCurrentFunction - g_BuiltinFunctions.records);
    return VM_Opcode(word) == kCallOpcode && VM_InstructionSize(word) == 8 && VM_FrameWords(frame)[pc / 4 + 1] == hook;
}
} // namespace

void F_JS_TryHook(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    VMExec* frame = g_pCurrentExec;
    if (frame == nullptr || frame->callRecord == nullptr)
        return;
    if (!TryHookCalledDirectly(frame)) {
        KKError("%s", "A try block can only be entered by the compiled try statement");
        return;
    }
    // The positions are taken from where the hook's arguments lie on the frame's value stack (the
    // hook may read an aligned copy of them, when a repeat's 4-byte counter lies below them).
    uint8_t* const onStack = frame->builtinArguments;
    if (onStack == nullptr || onStack < frame->stackBase || StackTop(frame) - onStack < 2 * int64_t(sizeof(RValue)))
        return;
    uint8_t* const above = onStack + sizeof(RValue) * 2;
    const int32_t catchTarget = argc >= 1 ? KKGetInt32(args, 0) : -1;
    const int32_t finallyTarget = argc >= 2 ? KKGetInt32(args, 1) : -1;
    auto* record = static_cast<KKTryRecord*>(MemoryManager::Alloc(sizeof(KKTryRecord), __FILE__, __LINE__, true));
    if (record == nullptr)
        return;
    record->catchAddress = static_cast<uint32_t>(catchTarget);
    record->finallyAddress = static_cast<uint32_t>(finallyTarget);
    record->previous = HeadOf(frame->callRecord);
    record->self = frame->self;
    record->other = frame->other;
    record->stackPosition = static_cast<uint32_t>(StackTop(frame) - above);
    record->argCount = static_cast<uint32_t>(frame->argumentSlots);
    record->argsPosition = static_cast<uint32_t>(StackTop(frame) - reinterpret_cast<uint8_t*>(frame->arguments));
    VM_SetTryBlock(frame->callRecord, record);
}

void F_JS_TryUnhook(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    VMExec* frame = g_pCurrentExec;
    if (frame == nullptr || frame->callRecord == nullptr)
        return;
    KKTryRecord* record = HeadOf(frame->callRecord);
    if (record == nullptr)
        return;
    VM_SetTryBlock(frame->callRecord, record->previous);
    frame->self = record->self;
    frame->other = record->other;
    MemoryManager::Free(record);
}

void F_JS_FinishCatch(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    g_JSException.pending = 0;
    g_JSException.handlingFrame = nullptr;
    // The catch block holds its own copy; a stale object here would outlive a collection.
    RValue_SetUndefined(&g_JSException.pendingValue);
}

void F_JS_FinishFinally(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    if (g_JSException.pending == 0)
        return;
    Unwind();
    RValue_Copy(result, &g_JSException.pendingValue);
}

void JS_FreeTryRecords(VMTryBlock* head)
{
    auto* record = static_cast<KKTryRecord*>(head);
    while (record != nullptr) {
        KKTryRecord* previous = record->previous;
        MemoryManager::Free(record);
        record = previous;
    }
}

namespace {
// The values of the level that threw (or called out), from sp (the stack after that instruction) up
// to keep.
// The instruction may have stopped before changing the stack or after storing its result, so the
// layouts before and after it are both tried.
void ReleaseThrowingLevel(const uint32_t* words, int32_t size, int32_t pc, uint8_t* sp, uint8_t* keep, uint8_t* high)
{
    if (words == nullptr || pc < 0 || pc % 4 != 0 || pc + 4 > size)
        return;
    if (!VM_ReleaseLevelValuesBelow(words, size, pc, sp, keep, high))
        VM_ReleaseLevelValuesBelow(words, size, pc + VM_InstructionSize(words[pc / 4]), sp, keep, high);
}
} // namespace

bool VM_ResumeAfterThrow(VMExec* frame, uint8_t** sp)
{
    if (g_JSException.handlingFrame != frame || frame->aborted) {
        // A frame the throw leaves: its run ends, and the level it stopped in goes with it.
        if (!frame->aborted && frame->failedRecord != nullptr) {
            auto* high = reinterpret_cast<uint8_t*>(frame->failedRecord);
            ReleaseThrowingLevel(frame->failedWords, frame->failedCodeSize, frame->failedPc, *sp, high, high);
            frame->failedRecord = nullptr;
        }
        frame->aborted = true;
        return false;
    }
    if (g_JSException.levelsLeft == 0 && frame->callRecord != nullptr) {
        // The level that threw takes the exception: only its values above the try position go.
        ReleaseThrowingLevel(VM_FrameWords(frame), VM_FrameCodeSize(frame), frame->instructionPc, *sp,
                             g_JSException.resumeStack, reinterpret_cast<uint8_t*>(frame->callRecord));
    } else if (g_JSException.levelsLeft != 0 && frame->failedRecord != nullptr) {
        auto* high = reinterpret_cast<uint8_t*>(frame->failedRecord);
        ReleaseThrowingLevel(frame->failedWords, frame->failedCodeSize, frame->failedPc, *sp, high, high);
    }
    frame->failedRecord = nullptr;
    uint8_t* at = g_JSException.resumeStack - sizeof(RValue);
    RValue value = VM_MakeValue(KIND_UNDEFINED);
    RValue_Copy(&value, &g_JSException.pendingValue);
    VM_Write(at, value);
    g_JSException.unwinding = 0;
    frame->arguments = g_JSException.resumeArgs;
    frame->argumentSlots = g_JSException.resumeArgCount;
    g_pArgs = g_JSException.resumeArgs;
    g_ArgCount = g_JSException.resumeArgCount;
    g_CurrentArrayOwner = reinterpret_cast<int64_t>(frame->self);
    *sp = at;
    return true;
}

bool VM_CatchHandler(VMExec* frame, const KKZVLException& exception, uint8_t** sp)
{
    if (!VM_IsTryActive())
        throw KKZVLException(exception);
    JS_ThrowValue(exception.Value());
    return VM_ResumeAfterThrow(frame, sp);
}

void VM_DropThrowOfEndingFrame(const VMExec* frame)
{
    if (g_JSException.handlingFrame != frame && frame->prev != nullptr)
        return;
    g_JSException.pending = 0;
    g_JSException.unwinding = 0;
    g_JSException.handlingFrame = nullptr;
    g_JSException.resumeStack = nullptr;
    g_JSException.resumeArgs = nullptr;
    g_JSException.resumeArgCount = 0;
    g_JSException.levelsLeft = 0;
    RValue_SetUndefined(&g_JSException.pendingValue);
}
