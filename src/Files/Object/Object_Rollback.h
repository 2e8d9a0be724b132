#pragma once
// The world's side of a rollback game, which the rollback layer sets: the rollback-running flag,
// set while a rollback game created or joined runs and cleared when it is left or ends (while it is
// set managed instances stay out of the collision tree and collision questions about them are
// answered by brute force); the frame counter; and the managed-object guard.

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

// The managed-object guard: while its depth is above 0 (before the game has started, and while
// drawing) managed instances may not be made or changed; the reason is the text of the section
// entered last ("No error" until one is entered).
struct RollbackRestrictedSection {
    int32_t depth = 0;
    char reason[256] = "No error";
};

extern RollbackRestrictedSection Rollback_RestrictedSection;
