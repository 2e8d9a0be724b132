#pragma once
// The game's math epsilon: the tolerance of the typed comparisons and of the math built-ins.

// Initially 1e-05; lives for the whole process.
extern double g_MathEpsilon;

inline double Math_GetEpsilon()
{
    return g_MathEpsilon;
}

// Stores e when 0 <= e < 1 (0 stores 1e-11 instead, so that equal stays a band); any other value,
// NaN included, is ignored.
void Math_SetEpsilon(double e);
