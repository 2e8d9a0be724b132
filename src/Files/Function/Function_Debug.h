#pragma once
// The debug built-ins of the Misc family: "show_debug_message" writes a value to the output
// console. Long texts go out in pieces of 1023 characters, the last piece ending the line.

#include <cstddef>
#include <cstdint>

struct RValue;
class CInstance;

// Characters written in one piece; a text up to one more than this goes out whole.
constexpr size_t DEBUG_MESSAGE_PIECE = 1023;

void F_ShowDebugMessage(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Registers the Misc family's built-ins.
void InitMiscFunctions();
