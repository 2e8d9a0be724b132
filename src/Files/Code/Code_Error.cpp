/*
 * Raises run-time errors, shows them and ends the process. KKError and KKErrorText build a message
 * and pass it to an exchangeable handler, unless errors are suppressed, when only g_ErrorFlag
 * records them. An uncaught exception is offered to the game's own handler, and is shown before
 * the exit if that handler is missing or fails. Exception structs are both built and written here,
 * and the two sides must agree on the class name "KKZVLException" and the member names. Handler,
 * suppression flag and exit code are globals shared by all callers.
 */
#include "Files/Code/Code_Error.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_ErrorStack.h"
#include "Files/Code/Code_ErrorText.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Value.h"
#include "Files/Code/Code_Access.h"
#include "Platform/MemoryManager.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int32_t g_ExitCode = 0;
bool g_BreakOnError = false;

namespace {
void RaiseRuntimeError(const char* text)
{
    Error_FormatRuntimeError(text, true, false);
}

// Stays non-null, since KKError_SetHandler puts RaiseRuntimeError back for a null argument; Report
// calls it without a test.
KKErrorHandler g_errorHandler = RaiseRuntimeError;

constexpr uint32_t kMemberFlags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
// Without the enumerable flag that the data members carry, so toString does not count among the
// enumerable ones.
constexpr uint32_t kToStringFlags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

void Report(const char* text)
{
    if (g_ErrorsSuppressed) {
        g_ErrorFlag = true;
        return;
    }
    g_errorHandler(text);
}

// The text is borrowed and lasts only as long as the value's string does. Null is accepted, so the
// result of Member can be passed straight in.
const char* StringOf(const RValue* value)
{
    if (value == nullptr || RValue_Kind(*value) != KIND_STRING || value->pRefString == nullptr)
        return nullptr;
    return value->pRefString->m_pText;
}

// The own property of a struct; null when absent.
const RValue* Member(KKObjectBase* object, const char* name)
{
    RValue* cell = object->FindProperty(name);
    return cell != nullptr && RValue_Kind(*cell) != KIND_UNSET ? cell : nullptr;
}

// Collects what is written, however long: the whole report for the debug output file.
struct TextConsole : tagIConsole {
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        va_list again;
        // The measuring pass uses up args, so the writing pass needs a copy taken before it.
        va_copy(again, args);
        const int length = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        if (length > 0) {
            const size_t at = text.size();
            // The extra byte is room for the terminator that vsnprintf writes, and the last resize
            // takes it off again: adding 5 characters to 10 grows the text to 16, then cuts it to
            // 15.
            text.resize(at + size_t(length) + 1);
            std::vsnprintf(text.data() + at, size_t(length) + 1, format, again);
            text.resize(at + size_t(length));
        }
        va_end(again);
    }

    std::string text;
};

// Writes nothing when no text can be made from the value; the temporary string is released in
// either case.
void WriteValueText(tagIConsole* console, const RValue* value)
{
    RValue text = VM_MakeValue(KIND_UNSET);
    if (JS_ThrownValueText(value, &text) && StringOf(&text) != nullptr)
        console->Output("%s\n", StringOf(&text));
    RValue_Free(&text);
}

} // namespace

void Error_TellEnding(const char* what, const char* text)
{
    std::string line = text != nullptr ? text : "";
    line = line.substr(0, line.find_first_of("\r\n"));
    std::fprintf(stderr, "zorvane: %s%s%s\n", what, line.empty() ? "" : ": ", line.c_str());
}

void Error_ExitProcess(int32_t code)
{
    g_ExitCode = code;
    // _Exit runs no destructors or atexit functions and need not flush streams, so buffered output
    // has to be written out here.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

// Returns whenever the handler does, or at once when errors are suppressed, so a caller still has
// to produce a result afterwards. The message is cut to 1023 characters.
void KKError(const char* format, ...)
{
    if (g_ErrorsSuppressed) {
        g_ErrorFlag = true;
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Report(text);
}

void KKErrorText(const char* text)
{
    if (g_ErrorsSuppressed) {
        g_ErrorFlag = true;
        return;
    }
    char message[1024];
    // The text goes through "%s", so a percent sign in it is kept as it is; passed to KKError as
    // the format, it would be read as a conversion.
    std::snprintf(message, sizeof(message), "%s", text != nullptr ? text : "");
    Report(message);
}

// Returns the handler that was in force, so that a caller can put it back later. A handler must
// copy any text it wants to keep: KKError and KKErrorText pass a buffer on their own stack.
KKErrorHandler KKError_SetHandler(KKErrorHandler handler)
{
    KKErrorHandler previous = g_errorHandler;
    g_errorHandler = handler != nullptr ? handler : RaiseRuntimeError;
    return previous;
}

// Builds the struct that stands for an error, with a prototype of its own that carries toString.
// Frees each string in lines after copying it, but not the lines array, which stays with the
// caller.
void KKCreateExceptionStruct(RValue* result, KKObjectBase*, KKObjectBase*, const char* message, const char* longMessage,
                             const char* scriptName, int32_t line, char** lines, int32_t lineCount)
{
    KKObjectBase* prototype = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    // This push and the one for the exception are both undone by PopContextStack(2) near the end,
    // so a return added in between would leave the context stack unbalanced.
    PushContextStack(prototype);
    prototype->m_flags |= OBJECT_FLAG_LIVE;
    prototype->m_pPrototype = nullptr;
    prototype->m_pClassName = "[[KKZVLException]]";
    prototype->m_pGetOwnProperty = JS_GetOwnPropertyDefault;
    prototype->AddObject("toString", JS_CreateFunctionObject(KKStructToString, 0, false), kToStringFlags);

    RValue value = VM_MakeValue(KIND_UNDEFINED);
    KKCreateStruct(&value);
    KKObjectBase* exception = value.pObj;
    PushContextStack(exception);
    exception->m_pClassName = "KKZVLException";
    exception->m_pPrototype = prototype;
    // The prototype is stored by plain assignment, so the garbage collector has to be told of the
    // new reference separately.
    GCWriteBarrier(exception, prototype);
    exception->AddString("message", message != nullptr ? message : "", kMemberFlags);
    exception->AddString("longMessage", longMessage != nullptr ? longMessage : "", kMemberFlags);
    exception->AddString("script", scriptName != nullptr ? scriptName : "", kMemberFlags);
    exception->AddReal("line", line, kMemberFlags);

    RValue stack = VM_MakeValue(KIND_UNDEFINED);
    stack.pArray = CreateArray();
    stack.kind = KIND_ARRAY;
    // Running from the last index down sizes the array with the first write: for 10 lines that is
    // index 9.
    for (int32_t i = lineCount - 1; i >= 0; --i) {
        if (RValue* item = stack.pArray->ItemForWrite(i))
            KKSetString(item, lines != nullptr && lines[i] != nullptr ? lines[i] : "");
        if (lines != nullptr)
            MemoryManager::Free(lines[i]);
    }
    exception->Add("stacktrace", &stack, kMemberFlags);
    RValue_Free(&stack);
    PopContextStack(2);

    RValue_Copy(result, &value);
}

// True only when stack entries were left out of the output. A value that is not an exception
// struct is written as its plain text and gives false, as does a struct without a stack array.
bool KKWriteException(tagIConsole* console, const RValue* value, bool wholeStack)
{
    const bool isStruct = RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr &&
                          value->pObj->m_pClassName != nullptr &&
                          std::strcmp(value->pObj->m_pClassName, "KKZVLException") == 0;
    if (!isStruct) {
        WriteValueText(console, value);
        return false;
    }
    char row[93];
    std::memset(row, '#', 92);
    row[92] = '\0';
    const char* longMessage = StringOf(Member(value->pObj, "longMessage"));
    console->Output("%s\n", row);
    // Written without a line end, so longMessage has to bring its own for the closing row to start
    // on a new line.
    console->Output("%s", longMessage != nullptr ? longMessage : "");
    console->Output("%s\n", row);
    const RValue* stack = Member(value->pObj, "stacktrace");
    if (stack == nullptr || RValue_Kind(*stack) != KIND_ARRAY || stack->pArray == nullptr)
        return false;
    const int32_t count = stack->pArray->GetLength();
    const ErrorStackCut cut = wholeStack ? ErrorStackCut{count, count} : Error_CutStack(count);
    for (int32_t i = 0; i < count; ++i) {
        // The note about omitted entries appears once, at the index where the head part ends, and
        // the check below then skips those entries one by one.
        if (i == cut.head && cut.LeftOut() > 0)
            console->Output("%s\n", Error_LeftOutLine(cut.LeftOut()).c_str());
        if (!cut.Printed(i))
            continue;
        const char* entry = StringOf(stack->pArray->GetItem(i));
        console->Output("%s\n", entry != nullptr ? entry : "");
    }
    return cut.LeftOut() > 0;
}

void Error_ShowException(const RValue* value, bool abort)
{
    TErrStreamConsole shown;
    // Only a shortened stack leads to a second, full pass, whose text goes to the debug output
    // file while the shown text stays short.
    if (KKWriteException(&shown, value) && !g_ErrorAborted) {
        TextConsole whole;
        KKWriteException(&whole, value, true);
        DebugOutputFile_Append(("ERROR!!! :: " + whole.text + "\n").c_str());
    }
    Error_Show(shown.m_pText != nullptr ? shown.m_pText : "", abort);
}

// Does not return: both ways out end in Error_ExitProcess. The exit code is the game handler's
// result as an int32, or 1 when there is no callable handler or it throws.
void HandleUnhandledException(const RValue* value)
{
    // A plain copy: the installed handler keeps its own reference while the process ends.
    RValue handler = *Internal_GetUnhandledExceptionHandler();
    if (KKIsCallable(&handler)) {
        RValue result = VM_MakeNumber(1.0);
        RValue argument = VM_MakeValue(KIND_UNDEFINED);
        RValue_Copy(&argument, value);
        RValue* arguments[1] = {&argument};
        bool handled = true;
        try {
            KKCallMethod(g_pGlobalObject, g_pGlobalObject, &result, 1, &handler, arguments);
        } catch (...) {
            // A handler that fails itself cannot decide: the exception is shown as without one.
            handled = false;
        }
        RValue_Free(&argument);
        if (handled) {
            // Set before the conversion, so a result that has no integer form, such as an array,
            // gives exit code 0 instead of raising another error on the way out.
            g_ErrorsSuppressed = true;
            const int32_t code = RValue_ToInt32(&result);
            RValue_Free(&result);
            Error_ExitProcess(code);
        }
        RValue_Free(&result);
    }
    Error_ShowException(value, true);
    const bool isStruct = RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr &&
                          value->pObj->m_pClassName != nullptr &&
                          std::strcmp(value->pObj->m_pClassName, "KKZVLException") == 0;
    TextConsole thrown;
    if (!isStruct)
        WriteValueText(&thrown, value);
    // A struct is announced by its short message, any other thrown value by the text collected
    // above.
    Error_TellEnding("the game stopped on an uncaught error",
                     isStruct ? StringOf(Member(value->pObj, "message")) : thrown.text.c_str());
    Error_ExitProcess(1);
}

bool VariableGetOrError(int32_t target, int32_t slot, int32_t index, RValue* result)
{
    // The lookup reports its reason for failing through these globals, so clearing them first
    // keeps an earlier failure from being taken for this one. An index error is reported ahead of
    // a missing instance.
    g_VariableIndexError.pending = 0;
    Variable_NotFound = false;
    if (g_VMServices.getValue(target, slot, index, result, false, false))
        return true;
    if (g_VariableIndexError.pending != 0) {
        g_VariableIndexError.pending = 0;
        KKError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_VariableIndexError.index,
                g_VariableIndexError.length, target, slot, slot, index);
    } else if (Variable_NotFound) {
        KKError("Unable to find any instance for object index '%d' name '%s'", target, g_VMServices.objectName(target));
    } else {
        int32_t id = target;
        KKObjectBase* self = g_pCurrentExec != nullptr ? g_pCurrentExec->self : nullptr;
        // With target -1 and an instance running, the message shows that instance's id instead of
        // -1; other targets are printed as given.
        if (target == -1 && self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE) {
            // An instance converts to its id as a number.
            RValue instance = VM_MakeValue(KIND_OBJECT);
            // Borrows self without taking a reference, which is why only number is freed below.
            instance.pObj = self;
            RValue number = VM_MakeValue(KIND_UNSET);
            if (F_JS_ToNumber(&number, &instance, false) == JS_DONE)
                id = Double_TruncToInt32(JS_NumberOf(&number));
            RValue_Free(&number);
        }
        KKError("Variable Get %d (%d, %d)", id, slot, index);
    }
    return false;
}

// Takes its text from g_ErrorBoxRequest, which must be filled in beforehand, and returns the
// dialog's own answer. The caller is blocked for at least 200 ms, two waits with the message queue
// pumped after each, before the dialog opens.
int ShowErrorDialog()
{
    if (g_BreakOnError)
        g_VMServices.breakIntoDebugger();
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_VMServices.pumpMessages();
    }
    return g_VMServices.runErrorDialog(g_ErrorBoxRequest.text, g_ErrorBoxRequest.canContinue);
}
