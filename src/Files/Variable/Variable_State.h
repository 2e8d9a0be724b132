#pragma once
// Engine values that built-in variables read and that other parts of the engine write: the map of
// the event data being run, the frame timings, the game-wide values kept with the variables and
// the argument-relative flag.

#include <cstdint>

struct RefString;

// Id of the ds_map of the event data being run; -1 outside one.
extern int32_t g_EventDataMap;
// Microseconds between the starts of the last two frames; frames completed in the last whole
// second; 1,000,000 over the microseconds of work of the last frame.
extern int64_t g_DeltaTime;
extern int32_t g_FPS;
extern double g_FPSReal;
// Set while the running action is relative; cleared while an event's code runs.
extern bool g_ArgumentRelative;

// The game-wide values of the global variables (saved with the game).
struct GameGlobalValues {
    int32_t currentRoomIndex;
    int32_t transitionKind;
    int32_t score;
    int32_t lives;
    double health;
    int32_t cursorSprite;
    bool showScore;
    bool showLives;
    bool showHealth;
    bool showScoreWritten;   // raised when show_score is written
    RefString* captionScore; // counted reference, or null
    RefString* captionLives;
    RefString* captionHealth;
    int32_t viewCurrent; // the view being drawn
    int32_t fontTexturePageSize;
};
extern GameGlobalValues g_GameGlobals;
// The start values: score 0, lives -1, health 100, cursor sprite -1, show-score on, no captions,
// font texture page size 1024. Captions and the last error text held before are released.
void GameGlobals_Reset();
