#pragma once
// The game options of the options chunk "OPTN", with their defaults and the game's constants.
//
// New form (first word negative): 4 form version (must be 2), 8 flags, 20 window colour
// (0xBBGGRR), 60 constant count, 64 constants of 8 bytes {u32 name, u32 value} (file offsets of
// texts). Old form (first word 0 or more): 36 u32 words, a flag being set when its word is not 0,
// word 35 the constant count, the constants from offset 144.

#include <cstdint>

struct FormChunk;

struct GameOptions {
    bool fullscreen = false; // stored only; off with "-inawindow"
    bool audioGroupsEnabled = false;
    bool showCursor = true;
    uint32_t windowColour = 0xFFFFFFFF; // the window background, alpha 0xFF
    bool altEnterFullscreen = true;
    bool freezeOnLostFocus = false;
    bool allErrorsFatal = false;
    bool collisionCompatibility = false;
    bool fileSandboxOff = false;
    bool arrayCopyOnWrite = true;
    int32_t versionMajor = 0; // the constants "VersionMajor" and "VersionMinor" as numbers
    int32_t versionMinor = 0;
    // "@@DrawColour" of the last options read: the current and default draw colour, which the chunk
    // dispatcher hands to the graphics layer.
    bool drawColourGiven = false;
    uint32_t drawColour = 0;
    // Every other constant, in chunk order: owned copies of names and values.
    int32_t constantCount = 0;
    char** constantNames = nullptr;
    char** constantValues = nullptr;
};

extern GameOptions g_Options;

// The "OPTN" loader. False, with the defaults kept, for a new-form chunk whose form version is not
// 2; bad data (a short body, a constant table or text outside the file) is a load error and changes
// nothing. "@@SleepMargin" sets the sleep margin at once.
bool Option_Load(const FormChunk& chunk);
// The defaults above; empties the constants. Also shows error dialogs again after "-noerrors".
void Option_SetDefaults();
void Option_ClearConstants();
