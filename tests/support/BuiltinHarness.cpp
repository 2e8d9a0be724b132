#include "support/BuiltinHarness.h"
#include "support/TextConsole.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Scratch.h"

#include <cmath>

namespace {
// The capture in force: its error list and the console text gathered so far.
std::vector<std::string>* g_errors = nullptr;
std::string* g_consoleText = nullptr;

void CaptureError(const char* text)
{
    if (g_errors != nullptr)
        g_errors->emplace_back(text);
}

void CaptureConsoleText(const char* text)
{
    if (g_consoleText != nullptr)
        *g_consoleText += text;
}

// Stands in for the error console during a capture.
struct CapturingConsole : TextConsole {
    void Take(const char* text) override { CaptureConsoleText(text); }
};

CapturingConsole g_capturingConsole;

void SplitLines(const std::string& text, std::vector<std::string>* lines)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines->push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

RValue MakeUndefined()
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = KIND_UNDEFINED;
    return v;
}

BuiltinCall Call(const char* name, int32_t argc, const std::vector<BuiltinArg>& args, CInstance* self, CInstance* other)
{
    BuiltinCall call;
    int32_t id = -1;
    if (!Function_Find(name, &id) || id >= FUNCTION_SCRIPT_BASE)
        return call;
    std::vector<RValue> values;
    for (const BuiltinArg& arg : args)
        values.push_back(arg.Make());
    {
        BuiltinCapture capture(&call.errors, &call.console);
        call.called = Function_CallBuiltin(id, &call.result, self, other, argc, values.data());
        ScratchReset();
    }
    for (RValue& v : values)
        RValue_Free(&v);
    return call;
}
} // namespace

struct BuiltinCapture::Saved {
    KKErrorHandler errorHandler;
    tagIConsole* errorConsole;
    void (*forward)(const char*);
    std::vector<std::string>* errors;
    std::string* consoleText;
    std::vector<std::string>* consoleLines;
    std::string text;
};

BuiltinCapture::BuiltinCapture(std::vector<std::string>* errors, std::vector<std::string>* console)
    : m_saved(new Saved{nullptr, ErrorConsole, g_ConsoleSettings.forwardToDebugger, g_errors, g_consoleText, console,
                        std::string()})
{
    g_errors = errors;
    g_consoleText = &m_saved->text;
    m_saved->errorHandler = KKError_SetHandler(CaptureError);
    ErrorConsole = &g_capturingConsole;
    g_ConsoleSettings.forwardToDebugger = CaptureConsoleText;
}

BuiltinCapture::~BuiltinCapture()
{
    KKError_SetHandler(m_saved->errorHandler);
    ErrorConsole = m_saved->errorConsole;
    g_ConsoleSettings.forwardToDebugger = m_saved->forward;
    g_errors = m_saved->errors;
    g_consoleText = m_saved->consoleText;
    if (m_saved->consoleLines != nullptr)
        SplitLines(m_saved->text, m_saved->consoleLines);
    delete m_saved;
}

BuiltinArg::BuiltinArg(double number)
{
    m_value.val = number;
    m_value.flags = 0;
    m_value.kind = KIND_NUMBER;
}

BuiltinArg::BuiltinArg(int number) : BuiltinArg(static_cast<double>(number)) {}

BuiltinArg::BuiltinArg(const char* text)
    : m_source(Source::Text), m_text(text != nullptr ? text : ""), m_nullText(text == nullptr)
{
}

BuiltinArg::BuiltinArg(const RValue& value) : m_value(value) {}

BuiltinArg BuiltinArg::Raw(uint32_t kind, int64_t payload)
{
    BuiltinArg arg;
    arg.m_value.v64 = payload;
    arg.m_value.flags = 0;
    arg.m_value.kind = kind;
    return arg;
}

RValue BuiltinArg::Make() const
{
    RValue v = MakeUndefined();
    if (m_source == Source::Text)
        KKSetString(&v, m_nullText ? nullptr : m_text.c_str());
    else
        RValue_Copy(&v, &m_value);
    return v;
}

BuiltinCall::BuiltinCall() : result(MakeUndefined()) {}

BuiltinCall::~BuiltinCall()
{
    RValue_Free(&result);
}

BuiltinCall::BuiltinCall(BuiltinCall&& other) noexcept
    : called(other.called), result(other.result), errors(std::move(other.errors)), console(std::move(other.console))
{
    other.result = MakeUndefined();
}

double BuiltinCall::Number() const
{
    const uint32_t kind = Kind();
    return kind == KIND_NUMBER || kind == KIND_BOOL ? result.val : std::nan("");
}

std::string BuiltinCall::Text() const
{
    if (Kind() != KIND_STRING)
        return "<not a string>";
    if (result.pRefString == nullptr || result.pRefString->m_pText == nullptr)
        return "<null text>";
    return result.pRefString->m_pText;
}

BuiltinCall CallBuiltin(const char* name, const std::vector<BuiltinArg>& args, CInstance* self, CInstance* other)
{
    return Call(name, static_cast<int32_t>(args.size()), args, self, other);
}

BuiltinCall CallBuiltinWithCount(const char* name, int32_t argc, const std::vector<BuiltinArg>& args)
{
    return Call(name, argc, args, nullptr, nullptr);
}

std::vector<std::string> ConsoleOf(const std::function<void()>& action)
{
    std::vector<std::string> errors;
    std::vector<std::string> lines;
    {
        BuiltinCapture capture(&errors, &lines);
        action();
    }
    return lines;
}

bool Mentions(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

RegisteredBuiltins RegisteredBuiltinList()
{
    RegisteredBuiltins list;
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        list.emplace_back(g_BuiltinFunctions.records[i].name, g_BuiltinFunctions.records[i].argumentCount);
    return list;
}

BuiltinFunction RegisteredFunction(const char* name)
{
    int32_t id = -1;
    BuiltinFunction function = nullptr;
    if (Function_Find(name, &id))
        Function_Get(id, nullptr, &function, nullptr);
    return function;
}

std::vector<std::string> ArrayResultItems(const BuiltinCall& call, std::string (*show)(const RValue& item))
{
    if (call.Kind() != KIND_ARRAY || call.result.pArray == nullptr)
        return {"<not an array>"};
    std::vector<std::string> items;
    RefDynamicArrayOfRValue* array = call.result.pArray;
    for (int32_t i = 0; i < array->GetLength(); ++i)
        items.push_back(show(*array->GetItem(i)));
    return items;
}
