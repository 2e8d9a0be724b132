#pragma once
// Tilemaps and single tiles of a tile set. A tile set whose image is a whole texture, or an uncropped
// page entry, is drawn as quads written straight into the batch, culled to the view; a cropped page
// entry falls back to one image draw per cell.

#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"

#include <cstdint>

class CBackground;
class CLayer;
struct CLayerTilemapElement;

// With a layer the origin is the element's position plus the layer's offset and z the current draw
// depth; without one (draw_tilemap) the origin is (x, y) and z the depth given.
void Draw_Tilemap(const ViewAreaBounds& view, const CLayer* layer, const CLayerTilemapElement* tilemap, float x,
                  float y, float depth);
// One cell with its top-left corner at (x, y), in the draw colour and alpha.
void Draw_Tile(const ViewAreaBounds* view, const CBackground* tileSet, uint32_t cell, int32_t frame, float x, float y,
               float depth);
