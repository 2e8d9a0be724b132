#pragma once
// The frame of a rollback game: while a game exists (`g_Rollback.drivesFrames`) it runs in place of
// the engine's frame, keeps the session alive, feeds it the local input, simulates as many frames as
// the session asks and draws once; once the game was left or has ended it resets everything and
// gives the frame back.

void Run_RollbackFrame();
