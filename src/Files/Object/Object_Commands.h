#pragma once
// The instance commands behind the script functions: finishing a new instance's creation with its
// PreCreate and Create events and an optional creation struct, changing an instance's object and
// destroying instances. Rooms create the instances (Room_CreateInstance.h).

#include <cstdint>

class CInstance;
class KKObjectBase;

// Steps after a new instance is in the room: an owner (the sequence player) marks it as its own,
// then PreCreate, the struct's variables and Create. Null for null.
CInstance* Instance_FinishCreation(CInstance* instance, KKObjectBase* owner, KKObjectBase* creationStruct);
// Every property of the struct becomes the instance's variable of the same slot; methods bound to
// the struct are bound to the instance (the struct's own too).
void Instance_ApplyCreationStruct(CInstance* instance, KKObjectBase* creationStruct);
// instance_change: with perform, Destroy and Clean Up of the old object (unless the Destroy event is
// running) and PreCreate and Create of the new one.
void Command_ChangeObject(KKObjectBase* self, int32_t objectIndex, bool perform);
void Command_PositionChange(float x, float y, int32_t objectIndex, bool perform);
// Runs Destroy and Clean Up once and marks the instance destroyed; it stays in the lists until the
// room's removal pass.
void Command_Destroy(KKObjectBase* instance);
void Command_PositionDestroy(float x, float y);
