#pragma once
// The step of the game and the pieces of a frame around it: the fixed order of event passes over
// the current room, the deferred list changes applied after every pass, and the test that ends the
// step as soon as a room change is pending, so that no further event of the old room runs.

#include <cstdint>

// The game step: the event passes in order.
void Run_Step();
// The pieces of a frame: its start (delta_time), the input update, the reaping, drawing and
// scrolling after the step, and the collection point; the last two do nothing while a room change
// is pending.
void Run_FrameBegin();
void Run_DoIO();
void Run_FrameDraw();
void Run_FrameCollect();
// Activation changes, object changes and depth changes that event code asked for.
void Run_ApplyDeferredChanges();
// Brings the current room's active lists up to date (room end).
void Run_ApplyActivation();
// The motion pass alone: friction, gravity, paths and speeds move every active instance; in a room
// with a physics world the world's step moves them instead (onPath: some instance has a path).
void Run_MoveInstances(bool onPath);
// Asks the next step to run the window-resize event (8, 65).
void Run_SignalWindowResize();
