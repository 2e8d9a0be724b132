// Direct keyboard queries, the on-screen keyboard (absent here), the clipboard and the window focus.
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Function/Function_OS.h"
#include "Files/Function/Function_OS_Family.h"
#include "Files/Support/Support_OS_Input.h"

namespace {
void F_KeyboardCheckDirect(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (OS_HasArguments(argc, 1))
        RValue_SetNumber(result, OS_KeyboardCheckDirect(KKGetInt32(args, 0)));
}

void F_KeyboardGetNumLock(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, OS_KeyboardGetNumLock());
}

void F_KeyboardSetNumLock(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (OS_HasArguments(argc, 1))
        OS_KeyboardSetNumLock(KKGetBool(args, 0));
}

void F_KeyboardKeyPress(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (OS_HasArguments(argc, 1))
        OS_KeyboardKeyPress(KKGetInt32(args, 0));
}

void F_KeyboardKeyRelease(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (OS_HasArguments(argc, 1))
        OS_KeyboardKeyRelease(KKGetInt32(args, 0));
}

// This platform has no on-screen keyboard: the calls do nothing and answer undefined.
void F_KeyboardVirtual(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

void F_WindowHasFocus(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, OS_WindowHasFocus() ? 1.0 : 0.0);
}

// The text of the argument; null when there is none: no argument, a string without text, or a
// kind without a text form (the getter reports that one).
const char* ClipboardArgument(int32_t argc, RValue* args)
{
    if (!OS_HasArguments(argc, 1))
        return nullptr;
    const RValue& v = args[0];
    switch (RValue_Kind(v)) {
    case KIND_STRING:
        return v.pRefString != nullptr ? v.pRefString->m_pText : nullptr;
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
    case KIND_OBJECT:
        return KKGetString(args, 0);
    default:
        KKGetString(args, 0);
        return nullptr;
    }
}
} // namespace

void F_ClipboardHasText(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, OS_ClipboardHasText());
}

void F_ClipboardGetText(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    OS_SetTextAndFree(result, OS_ClipboardGetText());
}

// No text answers 0 and leaves the clipboard alone; otherwise the result stays undefined.
void F_ClipboardSetText(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const char* text = ClipboardArgument(argc, args);
    if (text == nullptr) {
        RValue_SetNumber(result, 0.0);
        return;
    }
    OS_ClipboardSetText(text);
}

void InitOSInputFunctions()
{
    Function_Add("keyboard_check_direct", F_KeyboardCheckDirect, 1);
    Function_Add("keyboard_get_numlock", F_KeyboardGetNumLock, 0);
    Function_Add("keyboard_set_numlock", F_KeyboardSetNumLock, 1);
    Function_Add("keyboard_key_press", F_KeyboardKeyPress, 1);
    Function_Add("keyboard_key_release", F_KeyboardKeyRelease, 1);
    Function_Add("keyboard_virtual_show", F_KeyboardVirtual, 4);
    Function_Add("keyboard_virtual_hide", F_KeyboardVirtual, 0);
    Function_Add("keyboard_virtual_status", F_KeyboardVirtual, 0);
    Function_Add("keyboard_virtual_height", F_KeyboardVirtual, 0);
    Function_Add("window_has_focus", F_WindowHasFocus, 0);
}
