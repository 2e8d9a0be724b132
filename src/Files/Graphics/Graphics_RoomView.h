#pragma once
// stand-in: room drawing (cameras, views, the room's layers and the draw events) draws each frame
// into the application surface and copies it to the window. Until it exists the frame targets the
// application surface from its start, so that what a game draws in its events lands there at its
// room coordinates (one orthographic view of the whole room), and the surface is copied to the
// window at the end of the frame.

class CRoom;

// Makes the application surface as its flags say and draws to it (or to the window when it is
// off), with the view on the whole room.
void GR_RoomView_BeginFrame(const CRoom* room);
// Ends what the start set up; when drawn is set (the frame was drawn, no room change waits),
// the application surface is copied to the window.
void GR_RoomView_EndFrame(bool drawn);
