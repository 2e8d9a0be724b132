/*
 * Checks how the external_ and extension_ built-ins treat their arguments: the errors for wrong
 * counts and types, and the answers when there is no library or package to find. A definition that
 * passes every check still fails at loading, with its own message, and that message is how the
 * tests tell an accepted definition from a refused one.
 */
#include "support/BuiltinHarness.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Misc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class MiscExternal : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitMiscFunctions();
    }
    void TearDown() override { Function_Free(); }
};

// external_define's arguments: library, function, call type, result type, n, then the types.
std::vector<BuiltinArg> DefineArgs(int count, const std::vector<int>& types)
{
    // The declared count and the list of types are given separately so that a case can make them
    // disagree. Type 1 stands for a string and 0 for a number.
    std::vector<BuiltinArg> args = {"lib.so", "fn", 0, 0, count};
    for (int type : types)
        args.emplace_back(type);
    return args;
}
} // namespace

TEST_F(MiscExternal, DefinitionsAreCheckedBeforeTheLibraryIsAsked)
{
    struct Case {
        const char* what;
        std::vector<BuiltinArg> args;
        const char* error;
    };
    const char* wrongCount = "Wrong number of arguments to external_define()";
    // No native library can be loaded yet, so every definition that passes the checks fails there.
    const char* notDefined = "Error defining an external function.";
    // The pairs sit on either side of each limit: four strings pass, while five arguments with one
    // string among them do not. The seventeen case declares as many types as it gives, so only the
    // limit of 16 can refuse it. The last case ends before the count itself.
    const Case cases[] = {
        {"five numbers", DefineArgs(5, {0, 0, 0, 0, 0}), notDefined},
        {"five with a string", DefineArgs(5, {0, 0, 1, 0, 0}),
         "DLL functions with more than 4 arguments cannot have string arguments"},
        {"four strings", DefineArgs(4, {1, 1, 1, 1}), notDefined},
        {"seventeen", DefineArgs(17, std::vector<int>(17, 0)), "DLL functions can have at most 16 arguments"},
        {"two declared, three given", DefineArgs(2, {0, 0, 0}), wrongCount},
        {"two declared, one given", DefineArgs(2, {0}), wrongCount},
        {"negative count", DefineArgs(-1, {}), wrongCount},
        {"fewer than five", {"lib.so", "fn", 0, 0}, wrongCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltinCall call = CallBuiltin("external_define", c.args);
        EXPECT_EQ(call.Number(), -1.0);
        // Comparing the whole list means that the first failed check is the only one reported.
        EXPECT_EQ(call.errors, std::vector<std::string>{c.error});
    }
}

TEST_F(MiscExternal, CallsOfNegativeIdsAnswerMinusOneWithoutACall)
{
    // -1 is also what a failed external_define answers, so a script that calls with that result
    // gets -1 back and no error.
    BuiltinCall call = CallBuiltin("external_call", {-1, 5});
    EXPECT_EQ(call.Number(), -1.0);
    EXPECT_TRUE(call.errors.empty());
    // Freeing a library that was not loaded here is accepted without an error.
    EXPECT_TRUE(CallBuiltin("external_free", {"lib.so"}).errors.empty());
}

TEST_F(MiscExternal, OptionQueriesCheckTheirArgumentCountAndFindNoPackage)
{
    struct Case {
        const char* name;
        int argc;
        const char* error; // null: no error
    };
    const Case cases[] = {
        {"extension_get_option_count", 2, "extension_get_option_count() - requires one argument to be passed in"},
        {"extension_get_option_names", 0, "extension_get_option_names() - requires one argument to be passed in"},
        {"extension_get_options", 2, "extension_get_options() - requires one argument to be passed in"},
        {"extension_get_option_value", 1, "extension_get_option_value() - requires two arguments to be passed in"},
        {"extension_get_option_count", 1, nullptr},
        {"extension_get_option_names", 1, nullptr},
        {"extension_get_options", 1, nullptr},
        {"extension_get_option_value", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " with " << c.argc);
        // Both arguments are always in the list and only the count changes, so the error depends
        // on the count alone. The result is undefined either way, and only the errors tell a wrong
        // count from an unknown package.
        BuiltinCall call = CallBuiltinWithCount(c.name, c.argc, {"pkg", "option"});
        EXPECT_EQ(call.Kind(), KIND_UNDEFINED);
        if (c.error != nullptr)
            EXPECT_EQ(call.errors, std::vector<std::string>{c.error});
        else
            EXPECT_TRUE(call.errors.empty());
    }
    // Unlike the option queries, this answers an unknown package with the number 0 instead of
    // undefined.
    EXPECT_EQ(CallBuiltin("extension_exists", {"pkg"}).Number(), 0.0);
    EXPECT_EQ(CallBuiltinWithCount("extension_exists", 0, {"pkg"}).errors.size(), 1u);
}
