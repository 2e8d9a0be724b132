#pragma once
// The slot types by the letter of their instruction suffix (.d .f .i .l .b .v .s), for the type
// tables of the instruction handlers: `using namespace VMTypeLetters;` where they are read.

#include "Files/Code/VM_Handlers.h"

namespace VMTypeLetters {
constexpr uint32_t D = VMTYPE_DOUBLE;
constexpr uint32_t F = VMTYPE_FLOAT;
constexpr uint32_t I = VMTYPE_INT32;
constexpr uint32_t L = VMTYPE_INT64;
constexpr uint32_t B = VMTYPE_BOOL;
constexpr uint32_t V = VMTYPE_VARIABLE;
constexpr uint32_t S = VMTYPE_STRING;
} // namespace VMTypeLetters
