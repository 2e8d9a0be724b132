#pragma once
// The run state that the frame loop owns: the run values that the run-state set-up starts beside
// the game-wide values of the global variables (the current room's index, transition kind, score,
// lives, health, captions).

#include "Files/Object/Object_Rollback.h"
#include "Files/Room/Room_Current.h"

#include <cstdint>

class CRoom;

struct RunValues {
    uint32_t gameId = 0;
    bool debuggerPaused = false;
    bool drawEventEnabled = true;
    int64_t frameCounter = 0;
};

extern RunValues g_RunValues;

// Early start-up of each pass: run state 0, the start values above and those of the game-wide
// values, with view_current 0 and caption_health a new text "Health: "; no application surface.
void Run_InitState();
// After each pass: releases the captions, forgets the working directory, the game id and the
// general settings (so that the next pass finds them again), and resets the application-surface
// record. The runner forgets the data directory beside it.
void Run_FreeState();
