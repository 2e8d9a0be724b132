#pragma once
// Creating instances in the current room, at a depth or on a layer, with their PreCreate and Create
// events and an optional creation struct.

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
