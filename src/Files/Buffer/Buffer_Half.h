#pragma once
// IEEE half precision for buffer data type 7. The conversion to half rounds at the first dropped
// fraction bit, ties away from zero; that rounding is part of the stored format.

#include <cstdint>

uint16_t Float_ToHalf(double value);
// The single-precision bits of the half; exact, NaN payloads kept.
uint32_t Half_ToFloat(uint16_t half);
// The half widened to a double.
double Half_ToDouble(uint16_t half);
