#pragma once
// Game preparation: the ordered steps that turn the loaded assets into a runnable game, after the
// load and before the first room.

// Prints each step on the error console. False when a step fails: its text has been shown in a
// message box and the game is not started.
bool PrepareGame();
