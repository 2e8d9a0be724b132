/*
 * Binds the script-visible names of the language runtime's helpers, such as exception hooks,
 * object creation and scope lookup, to their handlers, each with an argument count. No handler
 * runs here: the one function hands name, handler and count to Function_Add, line after line, so
 * it has to run before a script can look these names up.
 */
#include "Files/Function/Function_Internal.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Internal.h"

void InitInternalFunctions()
{
    Function_Add("@@NewZVLObject@@", F_NewZVLObject, 0);
    Function_Add("@@NewZVLArray@@", F_NewZVLArray, 0);
    Function_Add("@@This@@", F_This, 0);
    Function_Add("@@Global@@", F_Global, 0);
    Function_Add("@@try_hook@@", F_TryHook, 2);
    Function_Add("@@try_unhook@@", F_TryUnhook, 0);
    Function_Add("@@throw@@", F_Throw, 1);
    Function_Add("@@finish_catch@@", F_FinishCatch, 0);
    Function_Add("@@finish_finally@@", F_FinishFinally, 0);
    Function_Add("$PRINT", F_Print, 1);
    // Four names share F_Fail, so a change to that handler shows under $FAIL, $ERROR, ERROR and
    // testFailed alike.
    Function_Add("$FAIL", F_Fail, 1);
    Function_Add("$ERROR", F_Fail, 1);
    Function_Add("ERROR", F_Fail, 1);
    Function_Add("testFailed", F_Fail, 1);
    Function_Add("@@typeof@@", F_TypeOf, 1);
    Function_Add("@@new@@", F_New, 1);
    Function_Add("@@delete@@", F_Delete, 1);
    Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1);
    Function_Add("@@instanceof@@", F_InstanceOf, 2);
    Function_Add("@@Null@@", F_Null, 0);
    Function_Add("@@NullObject@@", F_NullObject, 0);
    Function_Add("@@Other@@", F_Other, 0);
    Function_Add("@@GetInstance@@", F_GetInstance, 1);
    Function_Add("@@GlobalScope@@", F_GlobalScope, 0);
    Function_Add("@@NewObject@@", F_NewObject, 0);
    Function_Add("@@NewProperty@@", F_NewProperty, 0);
    Function_Add("@@CopyStatic@@", F_CopyStatic, 1);
}
