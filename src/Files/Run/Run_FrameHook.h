#pragma once
// A subsystem that drives the game's frames itself (a rollback game) installs a hook that the main
// loop runs in place of the engine's own frame; null gives the frame back.

using RunFrameHook = void (*)();

void Run_SetFrameHook(RunFrameHook hook);
RunFrameHook Run_GetFrameHook();
