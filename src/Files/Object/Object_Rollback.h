#pragma once
// The rollback-running flag: set while a rollback game created or joined runs, cleared when it is
// left or ends. While it is set managed instances stay out of the collision tree and collision
// questions about them are answered by brute force.

#include <cstdint>

bool Run_IsRollbackActive();
void Run_SetRollbackActive(bool active);

// The frame counter: the current frame and the last frame no longer rolled back.
extern int64_t Run_CurrentFrame;
extern int64_t Run_ConfirmedFrame;

inline int64_t Run_GetCurrentFrame()
{
    return Run_CurrentFrame;
}
inline int64_t Run_GetConfirmedFrame()
{
    return Run_ConfirmedFrame;
}
