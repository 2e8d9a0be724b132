#pragma once
// The three-way order of script values used by every ds search, sort, minimum, maximum and key
// match, and by the array built-ins' comparisons.

struct RValue;

// Tolerance of the ds comparisons: 1e-8 until ds_set_precision changes it.
extern double g_DsPrecision;

// Stores the magnitude of the precision.
void SetDsPrecision(double precision);

// -1 (a orders first), 0 (equal), 1 (a orders after b, also for pairs without an order) or -2
// (undefined against a number-like value or an object). Numbers within epsilon are equal. With
// raise set, arrays against scalars and texts that do not read as numbers are run-time errors;
// unset values are one whatever raise says.
int KKCompareVal(const RValue* a, const RValue* b, double epsilon, bool raise);
