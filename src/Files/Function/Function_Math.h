#pragma once
// The Math family: numbers and random numbers, type tests and conversions, method values and weak
// references ("is_bool", "is_real", ...).

void InitMathFunctions();
