#pragma once
// The per-view drawing of a room's contents and the draw-event passes over its instances: layer by
// layer in depth order for rooms with layers, by the active list's depth order for rooms without.
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include <cstdint>

class CInstance;

// Visible, not destroyed, deactivated or ended, and with an object.
bool Draw_IsDrawable(const CInstance* instance);
// An instance's Draw event (as the current draw instance) when its object has one, else its sprite.
void Draw_Instance(CInstance* instance);
// The room's visible layers with their elements, for one view.
void Draw_RoomLayers(const ViewAreaBounds& view);
// The body of a view's drawing for a room without layers: backgrounds, instances, foregrounds.
void Draw_RoomWithoutLayers(const ViewAreaBounds& view);
// Runs the event over the drawable instances in layer order (active-list order without layers).
void Draw_LayerEventPass(const ViewAreaBounds& view, int32_t type, int32_t number);
// As Draw_LayerEventPass without setting the draw depth; with clear set, the back buffer is cleared
// to the window colour just before the first event runs. True when it cleared.
bool Draw_PreDrawPass(const ViewAreaBounds& view, int32_t type, int32_t number, bool clear);
