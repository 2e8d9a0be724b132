#pragma once
// stand-in: room drawing (the room's layers, the Pre-Draw, Draw Begin/Draw/Draw End, Post-Draw and
// GUI passes with the GUI transform, each view's port viewport and view surface, the view scale,
// the follow of old-style views and the room's clears) draws each frame into the application
// surface and copies it to the window. Until it exists the frame targets the application surface
// from its start, pointed at the room through the room's view cameras as they stood after the last
// frame's drawing stage (older games: one orthographic view of the whole room), so that what a game
// draws in its events lands at its room coordinates; the drawing stage moves the view cameras
// (follow or update scripts) and applies them with their begin and end scripts; the surface is
// copied to the window at the end of the frame.

class CRoom;

// Makes the application surface as its flags say and draws to it (or to the window when it is
// off), with the view on the room.
void GR_RoomView_BeginFrame(const CRoom* room);
// The drawing stage: moves the room's view cameras and applies them, running their scripts.
void GR_SetRoomView(const CRoom* room);
// Ends what the start set up; when drawn is set (the frame was drawn, no room change waits),
// the application surface is copied to the window.
void GR_RoomView_EndFrame(bool drawn);
