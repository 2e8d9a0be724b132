#pragma once
// Game preparation: the ordered steps that turn the loaded assets into a runnable game, after the
// load and before the first room.

// Prints each step on the error console. False when a step fails: its text has been shown in a
// message box and the game is not started.
bool PrepareGame();

// After a parse of the command line: hands the areas what its options ask of them (the physics
// kit's assert handler under "-debug", the null device's render file and the media pacing under
// "-audiorender").
void Runner_ApplyStartFlags();

// After a pass: when "-exit" named a game, makes the command line "-game \"<file>\"", sets the
// restart flag, clears the error display's aborted state and forgets the save prefix and the game
// name; otherwise does nothing.
void RunnerPrepareRelaunch();
