#pragma once
// The Math family registered for the tests of its rows: once for the whole run
// (EnsureMathFunctions), or alone while each test of a MathBuiltins fixture runs.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Math.h"

#include <gtest/gtest.h>

inline void EnsureMathFunctions()
{
    int32_t id = -1;
    if (!Function_Find("is_bool", &id))
        InitMathFunctions();
}

class MathBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitMathFunctions();
    }
    void TearDown() override { Function_Free(); }
};
