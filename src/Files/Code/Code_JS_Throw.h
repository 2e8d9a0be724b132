#pragma once
// The exception entry points that the object protocol and the internal functions use. Until script
// exceptions with try blocks exist these stand in: a throw reports the run-time error that an
// exception without a handler ends in, and no exception is ever left pending.

#include <cstdint>

struct RValue;

// Throws an Error object of class "ReferenceError" with the message.
void Internal_ThrowReferenceError(const char* message);
// Throws the value ("@@throw@@").
void Internal_ThrowValue(const RValue* value);
// True while a thrown exception is unwinding the interpreter's frames.
bool Internal_IsUnwinding();

// The try-block built-ins: a try record for the current script call, its removal, the end of a
// catch block and the end of a finally block (which throws again what no catch took).
void Internal_TryHook(int32_t catchTarget, int32_t finallyTarget);
void Internal_TryUnhook();
void Internal_FinishCatch();
void Internal_FinishFinally(RValue* result);
