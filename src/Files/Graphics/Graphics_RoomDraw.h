#pragma once
// The drawing of a room's frame: the application surface, the draw-event passes in their fixed
// order, the room once per visible view through its port and camera (or once for the whole room),
// the copy to the window and the GUI layer on top.
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"

// Draws the current room's frame.
void Draw_Room();
// Draws the room once for the view rectangle: the room's clear, Draw Begin, the contents, Draw End.
void Draw_RoomView(const ViewAreaBounds& view);
// Moves the current room's views or cameras for this frame and computes the view scale.
void Room_UpdateViews();
// At room start: the screen area sized to the room, or to its visible views' ports.
void Room_ComputeViewExtents();
// Set while the Draw GUI events run.
extern bool g_DrawingGUI;
