#pragma once
// What a built-in call must give, for tables of calls: a number, a bool, a text or undefined, and
// the one run-time error it must raise ("" for none; ExpectResult leaves errors to the caller).

#include "support/BuiltinHarness.h"

#include <string>
#include <vector>

struct Expected {
    enum class Kind { Number, Bool, Text, Undefined } kind;
    double number = 0;
    std::string text;
    std::string error;
};

Expected Num(double n, const char* error = "");
Expected Bool(bool b);
Expected Str(const char* t);
Expected Undef(const char* error = "");

// Checks the call's result against the expected kind and value.
void ExpectResult(const BuiltinCall& call, const Expected& expected);
// The same, after checking the call was made and raised exactly the expected error, or none.
void ExpectCallGives(const BuiltinCall& call, const Expected& expected);

// One call of a table: the built-in's name, its arguments and what it must give.
struct BuiltinCase {
    const char* name;
    std::vector<BuiltinArg> args;
    Expected expected;
};

// Calls each case in order and checks its result and its error (exactly the expected one, or none).
void RunBuiltinCases(const std::vector<BuiltinCase>& cases);
