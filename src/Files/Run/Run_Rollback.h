#pragma once
// The rollback-running flag: set while a rollback game created or joined runs, cleared when it is
// left or ends. While it is set managed instances stay out of the collision tree and collision
// questions about them are answered by brute force.

bool Run_IsRollbackActive();
void Run_SetRollbackActive(bool active);
