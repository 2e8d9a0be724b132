#pragma once
// The maths built-ins ("is_bool", "is_real", ...).

void InitMathFunctions();
