// The script built-ins of the resource family by built-in number (scripts by number are played in
// tests/games/resource_functions): calls through the registry, names and the argument errors.
#include "support/BuiltinHarness.h"
#include "support/ExpectedResult.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Script/Script_Main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class ScriptFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitScriptFunctions();
        Script_Init();
    }
    void TearDown() override { Function_Free(); }

    // An array of the numbers, for the call's argument list.
    static RValue ArrayOf(const std::vector<double>& numbers)
    {
        RValue value{};
        value.kind = KIND_ARRAY;
        value.pArray = CreateArray();
        for (size_t i = 0; i < numbers.size(); ++i)
            RValue_SetNumber(value.pArray->ItemForWrite(static_cast<int32_t>(i)), numbers[i]);
        return value;
    }
};
} // namespace

TEST_F(ScriptFunctions, RegistersTheTopicInOrderWithItsCounts)
{
    const RegisteredBuiltins expected = {
        {"script_execute", -1}, {"script_execute_ext", -1}, {"script_exists", 1}, {"script_get_name", 1}};
    EXPECT_EQ(RegisteredBuiltinList(), expected);
}

TEST_F(ScriptFunctions, BuiltinNumbersCallTheRegisteredFunction)
{
    // script_get_name is registered at position 3: it names position 2 through script_execute.
    RunBuiltinCases({
        {"script_execute", {3, 2}, Str("script_exists")},
        {"script_get_name", {0}, Str("script_execute")},
        {"script_get_name", {-1}, Str("<undefined>")},
        {"script_get_name", {99999}, Str("<unknown>")},
        {"script_get_name", {100000}, Str("<undefined>")},
        {"script_exists", {100000}, Num(0)},
        {"script_execute", {100000}, Undef("Trying to execute non-existing script.")},
    });
}

TEST_F(ScriptFunctions, ExtendedCallsTakeTheirArgumentsFromAnArray)
{
    const RValue items = ArrayOf({3, 1, 2});
    RunBuiltinCases({
        // Offset 1 and count 5 leave [1, 2]: script_get_name(1) names position 1.
        {"script_execute_ext", {3, items, 1, 5}, Str("script_execute_ext")},
        {"script_execute_ext", {3, items, 2}, Str("script_exists")},
        {"script_execute_ext", {3, items, 4}, Undef("array base offset 4 is out of range 0..3")},
        {"script_execute_ext", {3, items, -1}, Undef("array base offset -1 is out of range 0..3")},
        {"script_execute_ext", {3, 7}, Undef("script_execute_ext : argument 2 is not an array")},
        {"script_execute_ext", {100000, items}, Undef("Trying to execute non-existing script.")},
    });
    RValue release = items;
    RValue_Free(&release);
}
