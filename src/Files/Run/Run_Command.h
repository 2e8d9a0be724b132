#pragma once
// The least of the instance commands: creating an instance in the current room with its
// PreCreate and Create events, and destroying one with its Destroy and Clean Up events.

#include <cstdint>

class CInstance;
class KKObjectBase;

// Null without a current room, or (with a run-time error) for an object that does not exist.
CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth);
// Runs Destroy and Clean Up once and marks the instance destroyed; it stays in the lists until the
// room's removal pass.
void Command_Destroy(KKObjectBase* instance);
