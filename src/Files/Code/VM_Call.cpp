/*
 * Supports calls between scripts and from native code into methods, and describes the running call
 * stack. The checks and padding prepare the stack before a level is entered; entering and leaving
 * are passed on to the script-level functions. KKCallMethod sorts a callable value into built-in,
 * script index or method object and runs it on copies of the arguments. The two call-stack
 * functions share one walk: from g_pCurrentExec through the frames' prev links, and inside a frame
 * through its call records.
 */
#include "Files/Code/VM_Call.h"

#include "Files/Code/Code_JSObject.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Lines.h"
#include "Files/Code/VM_RunningCode.h"
#include "Files/Code/VM_ScriptLevel.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Value.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Later calls return the same object, since the code keeps it in staticObject. When a global
// object container exists, the new struct is also added to it as a reference.
KKObjectBase* VM_GetStaticStruct(CCode* code)
{
    if (code == nullptr)
        return nullptr;
    if (code->staticObject == nullptr) {
        KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        object->m_pClassName = "[[Method]]";
        if (g_pGlobalObjectContainer != nullptr)
            AddGlobalObjectReference(object);
        code->staticObject = object;
    }
    return code->staticObject;
}

// Returns true only when the caller may go on to enter the level. On false the call is already
// dealt with, either by an error or by a finished result on the stack.
bool VM_CallPrologue(CCode* code, int32_t argc, uint8_t** sp, VMExec* frame)
{
    if (code == nullptr) {
        VM_FatalError(frame, "call to non-existent script\n");
        return false;
    }
    // Code without bytecode acts as a function that returns undefined. Its arguments are freed and
    // one value takes their place: with 2 arguments the stack pointer ends 16 bytes higher, with
    // none 16 bytes lower.
    if (code->bytecode == nullptr) {
        for (int32_t i = 0; i < argc; ++i)
            VM_FreeSlot(*sp + 16 * i);
        *sp += 16 * argc;
        *sp -= 16;
        VM_Write(*sp, VM_MakeValue(KIND_UNDEFINED));
        return false;
    }
    if (g_ScriptCallTrace)
        DebugConsole.Output("script call = %s\n", code->name != nullptr ? code->name : "<unknown>");
    // Tested before the level is entered, so a frame already at VM_MAX_SCRIPT_DEPTH gets no
    // further one.
    if (frame->callDepth >= VM_MAX_SCRIPT_DEPTH) {
        VM_StackOverflow(frame, code->name);
        return false;
    }
    return true;
}

// Fills missing arguments with undefined. The first argument lies at the lowest address, so the
// given ones move down and the new slots open above them. With 3 declared and 1 given, the pointer
// drops by 32, argument 0 moves with it, and slots 1 and 2 become undefined. It expects argc not
// to exceed the declared count.
uint8_t* VM_PadArguments(CCode* code, int32_t argc, uint8_t* sp, VMExec* frame)
{
    const int32_t added = static_cast<int32_t>(code->arguments) - argc;
    // Growing replaces the stack pointer, so the room is measured afresh on each round. If the
    // frame aborts, the arguments come back unpadded and the caller has to check frame->aborted.
    while (sp - 16 * added < frame->stackBase + VM_STACK_MARGIN) {
        sp = VM_GrowStack(sp, frame);
        if (frame->aborted)
            return sp;
    }
    // The old and new places can overlap, which memcpy does not allow.
    std::memmove(sp - 16 * added, sp, size_t(16) * size_t(argc));
    sp -= 16 * added;
    for (int32_t i = argc; i < argc + added; ++i)
        VM_Write(sp + 16 * i, VM_MakeValue(KIND_UNDEFINED));
    return sp;
}

// Null when the frame has no code or the code has no name; VM_FrameNameOrUnknown is the form for
// messages.
const char* VM_FrameName(const VMExec* frame)
{
    return frame->code != nullptr ? frame->code->name : nullptr;
}

VMBuffer* VM_FrameLineTable(const VMExec* frame)
{
    return frame->code != nullptr ? frame->code->LineTable() : nullptr;
}

const char* VM_FrameSource(const VMExec* frame)
{
    return frame->code != nullptr ? frame->code->Source() : nullptr;
}

const char* VM_FrameNameOrUnknown(const VMExec* frame)
{
    const char* name = VM_FrameName(frame);
    return name != nullptr ? name : "<unknown>";
}

// The depth goes to 0 before the report, so the error code meets a frame that counts no script
// levels.
void VM_BadCallRecord(VMExec* frame)
{
    frame->callDepth = 0;
    VM_FatalError(frame, "Value stack corrupted: bad call record in %s", VM_FrameNameOrUnknown(frame));
}

uint8_t* VM_CallScript(CCode* code, int32_t argc, uint8_t* sp, VMExec* frame, KKObjectBase* locals)
{
    return VM_EnterScript(code, argc, sp, frame, locals);
}

uint8_t* VM_ReturnFromScript(uint8_t* sp, VMExec* frame)
{
    return VM_LeaveScript(sp, frame);
}

// Accepts what KKCallMethod can run: a method object, a built-in index below the table's count, or
// a script index from FUNCTION_SCRIPT_BASE up that exists. Other objects and a null object pointer
// are refused.
bool KKIsCallable(const RValue* value)
{
    const uint32_t kind = value->kind & KIND_MASK;
    if (kind == KIND_OBJECT)
        return value->pObj != nullptr && value->pObj->m_objectKind == OBJECT_KIND_METHOD;
    if (!VM_IsNumberLike(kind))
        return false;
    const int32_t index = VM_ValueToInt32(*value);
    if (index >= 0 && index < g_BuiltinFunctions.count)
        return true;
    return index >= FUNCTION_SCRIPT_BASE && g_VMServices.scriptExists(index);
}

// On success the result is overwritten without being released first, so it must hold nothing that
// needs freeing. An invalid method reports errors and leaves it untouched.
void KKCallMethod(KKObjectBase* self, KKObjectBase* other, RValue* result, int32_t argc, RValue* method, RValue** args)
{
    const uint32_t kind = method->kind & KIND_MASK;
    if (argc < 0)
        argc = 0;
    // The callee gets an array of values while the caller passes pointers, so the arguments are
    // copied into one block. Each return path below has to release these copies.
    std::vector<RValue> copies;
    copies.resize(size_t(argc));
    for (int32_t i = 0; i < argc; ++i) {
        // Gives the slot a defined state before RValue_Copy writes to it.
        copies[size_t(i)] = VM_MakeValue(KIND_UNDEFINED);
        RValue_Copy(&copies[size_t(i)], args[i]);
    }
    auto releaseCopies = [&copies] {
        for (RValue& v : copies)
            RValue_SetUndefined(&v);
    };
    if (VM_IsNumberLike(kind)) {
        const int32_t index = VM_ValueToInt32(*method);
        if (index >= 0 && index < g_BuiltinFunctions.count) {
            Function_CallBuiltin(index, result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other),
                                 argc, copies.data());
        } else if (index >= FUNCTION_SCRIPT_BASE && g_VMServices.scriptExists(index)) {
            *result = VM_MakeValue(KIND_UNDEFINED);
            // scriptExists takes the full index but scriptCode counts from 0, so
            // FUNCTION_SCRIPT_BASE + 3 asks for code 3.
            VM_ExecCode(g_VMServices.scriptCode(index - FUNCTION_SCRIPT_BASE), self, other, result, nullptr, argc,
                        copies.data());
        } else {
            KKError("attempting to call invalid function with script index %d", index);
            KKError("argument is not a method, unable to call");
        }
        releaseCopies();
        return;
    }
    if (kind != KIND_OBJECT || method->pObj == nullptr || method->pObj->m_objectKind != OBJECT_KIND_METHOD) {
        KKError("argument is not a method, unable to call");
        releaseCopies();
        return;
    }
    auto* ref = static_cast<CScriptRef*>(method->pObj);
    *result = VM_MakeValue(KIND_UNDEFINED);
    // A method bound to an object runs with that object as self, whatever self the caller passed.
    // The handler and native branches use it; the script branch hands over the caller's self along
    // with the method reference.
    KKObjectBase* callSelf = self;
    if ((ref->m_boundSelf.kind & KIND_MASK) == KIND_OBJECT && ref->m_boundSelf.pObj != nullptr)
        callSelf = ref->m_boundSelf.pObj;
    // The order decides when several are set: handler, then native function, then script code. The
    // handler receives the caller's own argument pointers, not the copies. With none set, the
    // result stays undefined.
    if (ref->m_pCallHandler != nullptr) {
        ref->m_pCallHandler(callSelf, other, result, argc, args);
    } else if (ref->m_pNativeFunction != nullptr) {
        Function_Invoke(ref->m_pNativeFunction, ref->m_nativeArgumentCount, result,
                        reinterpret_cast<CInstance*>(callSelf), reinterpret_cast<CInstance*>(other), argc,
                        copies.data());
    } else if (ref->m_pCode != nullptr) {
        // Script methods get their Locals, argument padding and Arguments object there.
        JS_CallMethod(self, other, result, ref, argc, copies.data());
    }
    releaseCopies();
}

// A level without a name still gets its line, as in ":12".
char* GetCallstackString()
{
    if (g_pCurrentExec == nullptr)
        return KKStrDup("allocated_outside_vm:-1");
    std::string text;
    char line[32];
    for (VMExec* frame = g_pCurrentExec; frame != nullptr; frame = frame->prev) {
        if (VM_FrameName(frame) != nullptr)
            text += VM_FrameName(frame);
        // The innermost level of a frame is at instructionPc, while each outer level is at the
        // callerPc saved in the record of the level it called.
        std::snprintf(line, sizeof(line), ":%d\n",
                      VM_LineOf(VM_FrameLineTable(frame), VM_FrameSource(frame), frame->instructionPc));
        text += line;
        // The base record has no caller code, which ends the walk for this frame.
        for (VMCallRecord* record = frame->callRecord; record != nullptr && record->callerCode != nullptr;
             record = record->callerRecord) {
            const CCode* caller = record->callerCode;
            if (caller->name != nullptr)
                text += caller->name;
            std::snprintf(line, sizeof(line), ":%d\n",
                          VM_LineOf(caller->LineTable(), caller->Source(), int32_t(record->callerPc)));
            text += line;
        }
    }
    return KKStrDup(text.c_str());
}

// Returns an array of "name:line" strings, innermost level first, at most 100 unless an argument
// says otherwise.
void F_DebugGetCallstack(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t maximum = argc > 0 ? VM_ValueToInt32(args[0]) : 100;
    int32_t count = 0;
    for (VMExec* frame = g_pCurrentExec; frame != nullptr; frame = frame->prev)
        count += 1 + frame->callDepth;
    // The smaller of the two, never below 0: 5 levels with a maximum of 3 give 3, and a maximum of
    // -1 gives 0.
    const int32_t n = count < maximum ? count : (maximum < 0 ? 0 : maximum);
    RefDynamicArrayOfRValue* array = CreateArray();
    // Asking for item n up front makes room for the entries 0 to n - 1 filled below. If that
    // fails, the result is undefined.
    if (array->ItemForWrite(n) == nullptr) {
        RValue_SetUndefined(result);
        return;
    }
    int32_t filled = 0;
    // Without a line table the entry is the bare name, with no colon or number.
    auto add = [&](const char* name, VMBuffer* debugInfo, const char* source, int32_t pc) {
        if (filled >= n)
            return;
        std::string entry = name != nullptr ? name : "";
        if (debugInfo != nullptr) {
            entry += ':';
            entry += std::to_string(VM_LineOf(debugInfo, source, pc));
        }
        KKSetString(array->GetItem(filled++), entry.c_str());
    };
    for (VMExec* frame = g_pCurrentExec; frame != nullptr && filled < n; frame = frame->prev) {
        add(VM_FrameName(frame), VM_FrameLineTable(frame), VM_FrameSource(frame), frame->instructionPc);
        for (VMCallRecord* record = frame->callRecord; record != nullptr && record->callerCode != nullptr;
             record = record->callerRecord)
            add(record->callerCode->name, record->callerCode->LineTable(), record->callerCode->Source(),
                int32_t(record->callerPc));
    }
    RValue_SetUndefined(result);
    result->pArray = array;
    result->kind = KIND_ARRAY;
}
