#pragma once
// What the layer sources share among themselves: pool numbers, the game-data test, name rules and
// the saved form of a layer.

#include "Files/Room/Room_Layers.h"
#include "Platform/ByteReader.h"

#include <string>
#include <vector>

class SaveReader;

// Pools: 0 layers, 1..8 the element kinds, 9 tile blocks.
constexpr int32_t LAYER_POOL_LAYERS = 0;
constexpr int32_t LAYER_POOL_TILE_BLOCKS = 9;
constexpr int32_t LAYER_POOL_COUNT = 10;

// The file the layer loader was handed last: its names and tile cells stay in it, and are never
// freed. The loader keeps it; it is not forgotten when the file is freed, so that layers built from
// it still leave its bytes alone.
void Layer_KeepGameData(const ByteReader& file);
// True for a pointer into that file.
bool Layer_IsGameData(const void* pointer);
// A copy of the text that lives for the run (each text once); null for null.
const char* Layer_InternName(const char* text);
void Layer_ReleaseTileBlocks(CLayerTileListElement* element);
CLayerTileBlock* Layer_GetNewTileBlock();
void Layer_RaiseLayerIDBase(int32_t id);
// A script index of 0 or more, or a method object.
bool Layer_HasScript(const RValue* value);
// ASCII letters compared without regard to case.
bool Layer_NamesEqual(const char* a, const char* b);
// The hidden instance used as self by layer begin and end scripts; null while there is none.
KKObjectBase* Layer_ScriptSelf();
// A sequence element's life, through sequences (Room_SequenceHooks.h says what each does); false
// from the start, and nothing else, while sequences are not set up.
bool Layer_StartSequenceElement(CRoom* room, CLayerSequenceElement* element);
void Layer_StopSequenceElement(CRoom* room, CLayerSequenceElement* element);
void Layer_ReleaseSequenceElement(CLayerSequenceElement* element);

// A saved layer as the room record holds it: its header, then its elements by kind. The saved
// forms are described once, for writing and reading alike, in Room_SavedFields.h.
struct LayerSavedHeader {
    int32_t id = 0;
    std::string name;
    int32_t depth = 0;
    float xOffset = 0.0f, yOffset = 0.0f, hSpeed = 0.0f, vSpeed = 0.0f;
    bool visible = true;
    bool dynamic = false;
    int32_t beginScript = -1, endScript = -1, effect = -1, shader = -1;
};
struct LayerSavedState {
    LayerSavedHeader header;
    std::vector<CBackGM> backgrounds;
    struct Tilemap {
        int32_t tileSet = -1;
        std::string name;
        float x = 0.0f, y = 0.0f;
        int32_t width = 0, height = 0;
        float frame = 0.0f;
        std::vector<uint32_t> cells;
        uint32_t mask = 0x7FFFFFFF;
    };
    std::vector<Tilemap> tilemaps;
    std::vector<CLayerSpriteElement> sprites;
    std::vector<CLayerTileElement> tiles;
};

// Reads one saved layer; false (the reader failed with the reason) for a damaged record.
bool LayerSavedState_Parse(SaveReader& reader, LayerSavedState* state);
