#pragma once
// The ds built-in tests' fixture: only the ds family registered and every structure freed around each
// test; a call that must succeed, and scripts of calls on one structure.

#include "support/BuiltinHarness.h"
#include "support/DsErrors.h"
#include "support/ExpectedResult.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class DsFamilyTest : public testing::Test {
protected:
    void SetUp() override
    {
        DS_FreeAll();
        Function_Free();
        InitDSFunctions();
    }
    void TearDown() override
    {
        DS_FreeAll();
        Function_Free();
    }

    // Runs a call that must succeed without errors.
    static BuiltinCall Run(const char* name, const std::vector<BuiltinArg>& args = {})
    {
        BuiltinCall call = CallBuiltin(name, args);
        EXPECT_TRUE(call.called) << name;
        EXPECT_TRUE(call.errors.empty()) << name << ": " << (call.errors.empty() ? "" : call.errors[0]);
        return call;
    }

    static double CreateList() { return Run("ds_list_create").Number(); }
};

// One call on a structure (its id is put first) and what it must give; error, when set, is the one
// run-time error the call must raise.
struct DsStep {
    const char* name;
    std::vector<BuiltinArg> rest;
    Expected result;
    const char* error = nullptr;
};

// Runs the steps in order on the structure; no result carries the marks a list or map keeps on its
// entries.
inline void RunDsScript(double id, const std::vector<DsStep>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const DsStep& step = steps[i];
        SCOPED_TRACE(std::to_string(i) + ": " + step.name);
        std::vector<BuiltinArg> args{id};
        args.insert(args.end(), step.rest.begin(), step.rest.end());
        BuiltinCall call = CallBuiltin(step.name, args);
        ASSERT_TRUE(call.called);
        if (step.error == nullptr) {
            EXPECT_TRUE(call.errors.empty()) << call.errors[0];
        } else {
            ASSERT_EQ(call.errors.size(), 1u);
            EXPECT_EQ(call.errors[0], step.error);
        }
        ExpectResult(call, step.result);
        EXPECT_EQ(call.result.kind & 0xC0000000u, 0u) << "marks never reach scripts";
    }
}
