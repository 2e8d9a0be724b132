#pragma once
// stand-in: room drawing (cameras, views and the room's layers) sets the view of each room view
// every frame; until it exists the frame's drawing stage points one orthographic view at the whole
// room, so that what a game draws lands at its room coordinates.

class CRoom;

void GR_SetRoomView(const CRoom* room);
