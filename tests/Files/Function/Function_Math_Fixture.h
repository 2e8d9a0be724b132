#pragma once
// The Math family registered once for the tests of its rows.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Math.h"

inline void EnsureMathFunctions()
{
    int32_t id = -1;
    if (!Function_Find("is_bool", &id))
        InitMathFunctions();
}
