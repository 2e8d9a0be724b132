#pragma once
// Room changes and the game's start, end and restart. Script code only sets the pending room code;
// after each frame Run_HandlePendingRoom carries it out: a room switch (room end, then room start,
// with persistent instances carried across), a restart, or the end of the main loop.

#include "Files/Room/Room_Current.h"

#include <cstdint>

// Carries out the pending room code; true when the main loop must end.
bool Run_HandlePendingRoom();
// Ends the current room and starts the given one.
void SwitchRoom(int32_t room);
// Room End (and at game end Game End and Clean Up) on the current room, collecting the persistent
// instances that go on to the next room; a non-persistent room is destroyed.
void Run_EndRoom(bool gameEnding);
// Makes the room current (rebuilt from its data, or the kept one of a persistent room), brings in
// the carried instances, then runs creation, Game Start when starting, room creation code and Room
// Start.
void Run_StartRoom(int32_t room, bool gameStarting);
// Builds the per-event object lists and starts the first room of the room order (or the room that
// the pending code names).
void Run_StartGame();
// Ends the room with Game End and destroys every kept room.
void Run_EndGame();
// Opens the main loop: starts the game when the run state is 0 (and sets it to 1), un-pauses the
// debugger link, starts the frame timing, announces the loop on the output console and starts the
// profiler unless the game disables the debugger (its dump names the game file at gamePath).
void Run_Start(const char* gamePath);
// The frame timing and the announcement of Run_Start alone.
void Run_StartLoopOnly();
// One frame outside the frame tick: messages, the frame, the presentation (when no room change is
// pending and draw events run) and the pending room change. True when the loop must end.
bool Run_SingleFrame();
// Run_SingleFrame while the game runs and the debugger has paused it; false otherwise.
bool Run_SingleFrameWhilePaused();
// The -300 code: back to no change and a load request for the stored load name (which nothing sets,
// so the request is refused with a warning).
void Run_LoadStoredGame();
// Shutdown: deletes the instances still waiting to be carried to a next room (with the collector on,
// only those it has not taken already).
void Run_ReleaseCarryList();
// Lives -1, score 0, frame counter 0, transition kind 0, cursor sprite -1 (game preparation).
void Run_ResetGlobals();
