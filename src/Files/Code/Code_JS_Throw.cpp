// Exceptions without try blocks: every throw is one that no handler takes.
#include "Files/Code/Code_JS_Throw.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_Value.h"

void Internal_ThrowReferenceError(const char* message)
{
    // The message goes in as an argument and not as the format, so a percent sign in it prints as
    // it is.
    KKError("%s", message);
}

void Internal_ThrowValue(const RValue* value)
{
    RValue text;
    text.v64 = 0;
    text.flags = 0;
    text.kind = KIND_UNSET;
    F_JS_ToString(&text, value);
    // Without a usable string nothing is reported: the converted value is released and the throw
    // simply returns.
    if (RValue_Kind(text) != KIND_STRING || text.pRefString == nullptr || text.pRefString->m_pText == nullptr) {
        RValue_Free(&text);
        return;
    }
    RValue callstack;
    // The unset kind makes the test below fail for anything but an object, so a thrown number or
    // string gets the shorter report without a call stack.
    callstack.kind = KIND_UNSET;
    if (RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr)
        JS_GetProperty(value->pObj, &callstack, "callstack");
    if (RValue_Kind(callstack) == KIND_STRING && callstack.pRefString != nullptr &&
        callstack.pRefString->m_pText != nullptr)
        KKError("Unable to find a handler for exception %s\n%s\n", text.pRefString->m_pText,
                callstack.pRefString->m_pText);
    else
        KKError("Unable to find a handler for exception %s\n", text.pRefString->m_pText);
    RValue_Free(&text);
}

bool Internal_IsUnwinding()
{
    // Constant because a throw reports at once and leaves nothing pending to unwind.
    return false;
}

void Internal_TryHook(int32_t, int32_t) {}

void Internal_TryUnhook() {}

void Internal_FinishCatch() {}

void Internal_FinishFinally(RValue*) {}
