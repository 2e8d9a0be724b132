#pragma once
// Script exceptions: the native exception that carries a thrown value out of the interpreter, the
// pending-exception state, the try records of script calls and the unwinder that redirects a frame
// to a catch or finally block, and the Error objects the system throws.

#include "Files/Code/Code_Value.h"

#include <cstdint>

class CInstance;
class KKObjectBase;
struct VMExec;
struct VMTryBlock;

// Carries a counted copy of a thrown value through native code.
class KKZVLException {
public:
    explicit KKZVLException(const RValue* value);
    KKZVLException(const KKZVLException& other);
    KKZVLException& operator=(const KKZVLException&) = delete;
    ~KKZVLException();

    const RValue* Value() const { return &m_value; }

private:
    RValue m_value;
};

// Exception state of the main thread.
struct JSExceptionState {
    RValue pendingValue; // the value being thrown; holds a reference
    uint8_t pending;     // thrown and not yet finished by a catch
    uint8_t unwinding;   // the unwinder redirected a frame; its loop must resume it
    uint8_t* resumeStack;
    VMExec* handlingFrame; // the frame that takes the exception; null when none
    int32_t resumeArgCount;
    RValue* resumeArgs;
    uint8_t levelsLeft; // the handling frame left script levels to reach its try block
};
extern JSExceptionState g_JSException;

// Throws the value: it becomes the pending value (reference taken) and the unwinder runs. When no
// script try block takes it, a run-time error's exception struct leaves as a native
// KKZVLException and any other value as the run-time error "Unable to find a handler for
// exception %s\n".
void JS_ThrowValue(const RValue* value);
// Throws a new Error object of class "ReferenceError" with the message.
void JS_ThrowReferenceError(const char* message);
// A run-time error with the message (no Error object).
void JS_RaiseError(const char* message);
// Builds an Error object into result: message = argument 0 as text (empty without arguments),
// "name" = the class name, "callstack" = the call-stack text.
void JS_CreateError(const char* className, KKObjectBase* prototype, RValue* result, KKObjectBase* self,
                    KKObjectBase* other, int32_t argc, RValue* args);
// The text of a thrown value in reports: its string conversion, else (an object without a usable
// "toString") its members as a struct prints them. False when the conversion itself threw.
bool JS_ThrownValueText(const RValue* value, RValue* text);
// True while a throw is unwinding the interpreter's frames: native code that called script code
// returns at once without using results.
bool JS_IsUnwinding();

// Bodies of the internal functions "@@throw@@"(value), "@@try_hook@@"(catch target, finally
// target), "@@try_unhook@@"(), "@@finish_catch@@"() and "@@finish_finally@@"(), with the
// built-in calling convention. Targets are bytecode offsets of the running code, -1 for none.
void F_JS_Throw(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_TryHook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_TryUnhook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_FinishCatch(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_FinishFinally(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Frees a call level's try records (the list from its head).
void JS_FreeTryRecords(VMTryBlock* head);

// The interpreter loops' side. After a handler with the unwinding flag set: true when this frame
// takes the exception (sp is where the catch code continues, the thrown value pushed); false when
// the loop must be left for an outer frame.
bool VM_ResumeAfterThrow(VMExec* frame, uint8_t** sp);
// A KKZVLException that escaped a handler: with a try block active anywhere it is thrown into the
// script world and the result is VM_ResumeAfterThrow's; otherwise it is thrown on.
bool VM_CatchHandler(VMExec* frame, const KKZVLException& exception, uint8_t** sp);
// A frame's run ends: a throw it was to take, or any throw still held when the outermost run ends,
// is dropped. Only hand-made code leaves a catch or finally block unfinished; a later run must not
// take up its value (which no collection keeps alive) or its gone frame.
void VM_DropThrowOfEndingFrame(const VMExec* frame);
