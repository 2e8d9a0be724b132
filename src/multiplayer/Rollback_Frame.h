#pragma once
// The frame of a rollback game: while a game exists the hook runs in place of the engine's frame,
// keeps the session alive, feeds it the local input, simulates as many frames as the session asks
// and draws once; once the game was left or has ended it resets everything and gives the frame back.

void Rollback_FrameHook();
// One simulated frame: the frame's inputs from the session, one step, and the end of the frame.
bool Rollback_AdvanceFrame();
// Raises Rollback Start on every instance, with the event struct of num_players, player_id, first_start.
void Rollback_RaiseStart(bool firstStart);
