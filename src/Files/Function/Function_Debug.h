#pragma once
// The debug and collector built-ins of the Misc family: "show_debug_message" writes a value to
// the output console; long texts go out in pieces of 1023 characters, the last piece ending the
// line. "debug_event" runs the diagnostic commands, the gc_ built-ins steer the collector.

#include <cstddef>
#include <cstdint>

struct RValue;
class CInstance;

// Characters written in one piece; a text up to one more than this goes out whole.
constexpr size_t DEBUG_MESSAGE_PIECE = 1023;

void F_ShowDebugMessage(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

class KKObjectBase;

// The "ResourceCounts" debug event: the live resources of each kind as integer properties of the
// result struct, and as lines on the debug console unless quiet.
void Debug_ResourceCounts(KKObjectBase* result, bool quiet);
