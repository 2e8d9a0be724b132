#pragma once
// The layer built-ins, and what their sources share: results, argument checks and layer arguments.

#include "Files/Code/Code_Value.h"

#include <cstdint>
#include <vector>

class CLayer;
class CRoom;

void Layer_SetNumber(RValue* result, double value);
void Layer_SetBool(RValue* result, bool value);
// False, with the message raised as a run-time error, when argc is not n.
bool Layer_CheckCount(int32_t argc, int32_t n, const char* message);
// A string names the layer (first of that name, ASCII case folded); anything else is its id.
CLayer* Layer_FromArgument(CRoom* room, const RValue* args, int32_t index);
// result becomes a new array of the numbers.
void Layer_NumberArray(RValue* result, const std::vector<double>& numbers);

// Registers the layer, tilemap and tile built-ins.
void InitLayerFunctions();
// The element families: background, sprite, tile and sequence elements; tilemaps and tile cells.
void InitLayerElementFunctions();
void InitLayerTilemapFunctions();
void InitLayerBackgroundFunctions();
void InitLayerTileFunctions();
void InitLayerSequenceFunctions();
void InitLayerSequencePlayFunctions();
