#pragma once
// The frame the main loop runs: the engine's own, or a rollback game's in its place.

// The body of one frame: the step, then (without a pending room change) removal of destroyed
// instances, scrolling, the frame count and a collection point. While a rollback game exists
// (`g_Rollback.drivesFrames`) the rollback frame runs instead.
void Run_Frame();
// The frame of a rollback game: keeps the session alive, feeds it the local input, simulates as many
// frames as the session asks and draws once; once the game was left or has ended it resets
// everything and gives the frame back.
void Run_RollbackFrame();
