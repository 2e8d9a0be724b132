#pragma once
// Engine values that built-in variables read and that the frame loop writes: the game-wide values
// kept with the variables and the argument-relative flag.

#include <cstdint>

struct RefString;

// Set while the running action is relative; cleared while an event's code runs.
extern bool g_ArgumentRelative;

// The game-wide values of the global variables (saved with the game).
struct GameGlobalValues {
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    int32_t cursorSprite = -1;
    bool showScore = true;
    bool showLives = false;
    bool showHealth = false;
    bool showScoreWritten = false;     // raised when show_score is written
    RefString* captionScore = nullptr; // counted reference, or null
    RefString* captionLives = nullptr;
    RefString* captionHealth = nullptr;
    int32_t viewCurrent = -1; // the view being drawn
};
extern GameGlobalValues g_GameGlobals;
// The start values above, with room 0 and no transition. Captions held before are released.
void GameGlobals_Reset();
