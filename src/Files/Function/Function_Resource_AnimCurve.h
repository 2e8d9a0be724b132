#pragma once
// Turning script values into animation curves, for the curve built-ins.

struct RValue;
class CAnimCurve;

// A curve struct as it is (any other struct: null); else the number's slot in the curve table.
CAnimCurve* AnimCurve_FromValue(const RValue* value);
