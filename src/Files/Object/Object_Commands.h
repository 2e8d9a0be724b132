#pragma once
// The instance commands behind the script functions: creating instances at a depth or on a layer
// with their PreCreate and Create events and an optional creation struct, changing an instance's
// object and destroying instances.

#include <cstdint>

class CInstance;
class KKObjectBase;

// Null without a current room, or (with a run-time error) for an object that does not exist. An
// owner (the sequence player) marks the instance as its own; the struct's variables are copied in
// between PreCreate and Create.
CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth,
                                       KKObjectBase* owner = nullptr, KKObjectBase* creationStruct = nullptr);
CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       KKObjectBase* owner = nullptr, KKObjectBase* creationStruct = nullptr);
CInstance* Command_CreateInstanceLayerByName(int32_t objectIndex, float x, float y, const char* layerName,
                                             KKObjectBase* owner = nullptr, KKObjectBase* creationStruct = nullptr);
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
