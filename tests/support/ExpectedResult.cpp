/*
 * Builds expected results and compares built-in calls with them. A table run makes each call,
 * checks that it happened, then checks its result and finally its errors.
 */
#include "support/ExpectedResult.h"

#include "Files/Code/Code_Value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

Expected Num(double n, const char* error)
{
    return {Expected::Kind::Number, n, {}, error};
}

Expected Bool(bool b)
{
    return {Expected::Kind::Bool, b ? 1.0 : 0.0, {}, ""};
}

Expected Str(const char* t)
{
    return {Expected::Kind::Text, 0, t, ""};
}

Expected Undef(const char* error)
{
    return {Expected::Kind::Undefined, 0, {}, error};
}

void ExpectResult(const BuiltinCall& call, const Expected& expected)
{
    switch (expected.kind) {
    case Expected::Kind::Number:
        EXPECT_EQ(call.Kind(), uint32_t(KIND_NUMBER));
        EXPECT_DOUBLE_EQ(call.Number(), expected.number);
        break;
    case Expected::Kind::Bool:
        EXPECT_EQ(call.Kind(), uint32_t(KIND_BOOL));
        EXPECT_EQ(call.Number(), expected.number);
        break;
    case Expected::Kind::Text:
        // Only the text is compared here, not the kind.
        EXPECT_EQ(call.Text(), expected.text);
        break;
    case Expected::Kind::Undefined:
        EXPECT_EQ(call.Kind(), uint32_t(KIND_UNDEFINED));
        break;
    }
}

void ExpectCallGives(const BuiltinCall& call, const Expected& expected)
{
    // Ends only this function on failure, so a table run goes on with its next case.
    ASSERT_TRUE(call.called);
    ExpectResult(call, expected);
    // The streamed front() is evaluated only when the check fails, so never on an empty list.
    if (expected.error.empty())
        EXPECT_TRUE(call.errors.empty()) << call.errors.front();
    else
        EXPECT_EQ(call.errors, std::vector<std::string>{expected.error});
}

void RunBuiltinCases(const std::vector<BuiltinCase>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        // The index tells apart cases that call the same built-in.
        SCOPED_TRACE(std::to_string(i) + ": " + cases[i].name);
        ExpectCallGives(CallBuiltin(cases[i].name, cases[i].args), cases[i].expected);
    }
}
