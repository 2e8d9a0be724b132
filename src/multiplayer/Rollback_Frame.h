#pragma once
// The simulated frames of a rollback game, which the frame loop runs in place of its own frame
// while a game exists (Run_RollbackFrame), and which the session runs again when it rolls back.

// One simulated frame: the frame's inputs from the session, one step, and the end of the frame.
bool Rollback_AdvanceFrame();
// Raises Rollback Start on every instance, with the event struct of num_players, player_id, first_start.
void Rollback_RaiseStart(bool firstStart);
