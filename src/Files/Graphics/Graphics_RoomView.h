#pragma once
// stand-in: the room drawing. Each frame it moves the cameras of the room's visible views (their
// follow or update scripts) and points the device at the room through the room's cameras, running
// each view camera's begin and end scripts, so that what a game draws lands at its room
// coordinates. Still to come with the room drawing: the application surface, the Pre-Draw, Draw
// Begin/Draw/Draw End, Post-Draw and GUI passes with the GUI transform, each view's port viewport
// and view surface, the window mapping and view scale of the views, the follow of old-style views,
// and the room's clears; until then the last visible view's camera stays applied for the drawing
// that games do from their step events.

class CRoom;

void GR_SetRoomView(const CRoom* room);
