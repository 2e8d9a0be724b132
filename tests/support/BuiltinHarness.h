#pragma once
// Calls a built-in by name the way the interpreter does and captures what the call did: its result,
// the run-time errors it raised and the lines it wrote on the consoles.
//
//   BuiltinCall call = CallBuiltin("string_repeat", {"ab", 3});
//   EXPECT_EQ(call.Text(), "ababab");
//   EXPECT_TRUE(call.errors.empty());

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CInstance;

// One argument: a number, a string (made for the call and released after it) or any value (copied
// with its references for the call).
class BuiltinArg {
public:
    BuiltinArg(double number);
    BuiltinArg(int number);
    // Null gives a string record without text.
    BuiltinArg(const char* text);
    BuiltinArg(const RValue& value);
    // A value of the kind with the 8 payload bytes, e.g. Raw(KIND_INT64, 5) or Raw(KIND_UNDEFINED).
    static BuiltinArg Raw(uint32_t kind, int64_t payload = 0);

    // The argument as the built-in receives it; the caller releases it.
    RValue Make() const;

private:
    BuiltinArg() = default;
    enum class Source { Value, Text };
    Source m_source = Source::Value;
    RValue m_value{};
    std::string m_text;
    bool m_nullText = false;
};

struct BuiltinCall {
    BuiltinCall();
    ~BuiltinCall();
    BuiltinCall(BuiltinCall&& other) noexcept;
    BuiltinCall(const BuiltinCall&) = delete;
    BuiltinCall& operator=(const BuiltinCall&) = delete;
    BuiltinCall& operator=(BuiltinCall&&) = delete;

    uint32_t Kind() const { return RValue_Kind(result); }
    // The result's number (also of a bool); NaN when it is of another kind.
    double Number() const;
    // The result's text; "<not a string>" when it is not one, "<null text>" for a string without.
    std::string Text() const;

    bool called = false; // the name belongs to a registered built-in
    RValue result;       // owned; released with the call record
    std::vector<std::string> errors;
    // Console text split at line ends (the line ends removed), every console in order.
    std::vector<std::string> console;
};

// Finds the lowest built-in of the name and calls it with the arguments, with the current-record
// pointer set as the interpreter sets it; the scratch arena is reset after the call. An unknown
// name gives a record with `called` false.
BuiltinCall CallBuiltin(const char* name, const std::vector<BuiltinArg>& args = {}, CInstance* self = nullptr,
                        CInstance* other = nullptr);
// The same with the argument count given apart from the list: a count below the list's size
// passes fewer arguments than were made.
BuiltinCall CallBuiltinWithCount(const char* name, int32_t argc, const std::vector<BuiltinArg>& args);

// Captures run-time errors and console lines while it lives (CallBuiltin uses one per call); for
// tests that call engine code directly. Captures do not nest.
class BuiltinCapture {
public:
    BuiltinCapture(std::vector<std::string>* errors, std::vector<std::string>* console);
    ~BuiltinCapture();
    BuiltinCapture(const BuiltinCapture&) = delete;
    BuiltinCapture& operator=(const BuiltinCapture&) = delete;

private:
    struct Saved;
    Saved* m_saved;
};

// The console lines written while the action runs.
std::vector<std::string> ConsoleOf(const std::function<void()>& action);

// The items of an array result, each as `show` spells it; {"<not an array>"} for another result.
std::vector<std::string> ArrayResultItems(const BuiltinCall& call, std::string (*show)(const RValue& item));
// True when one of the lines holds the text.
bool Mentions(const std::vector<std::string>& lines, const std::string& text);

// Every registered built-in as (name, argument count), in registration order.
using RegisteredBuiltins = std::vector<std::pair<std::string, int32_t>>;
RegisteredBuiltins RegisteredBuiltinList();
// The registered built-in of that name, or null.
BuiltinFunction RegisteredFunction(const char* name);
