#pragma once
// The maths family registered alone while a test runs.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Math.h"

#include <gtest/gtest.h>

class MathBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitMathFunctions();
    }
    void TearDown() override { Function_Free(); }
};
