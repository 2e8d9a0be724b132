/*
 * Defines the game-wide values and the flag, and resets the values together with the room index
 * and transition.
 */
#include "Files/Variable/Variable_State.h"

#include "Files/Code/Code_String.h"
#include "Files/Room/Room_Current.h"

#include <initializer_list>

bool g_ArgumentRelative = false;
GameGlobalValues g_GameGlobals;

void GameGlobals_Reset()
{
    // Released first, because the assignment below overwrites these pointers with null.
    for (RefString** caption : {&g_GameGlobals.captionScore, &g_GameGlobals.captionLives, &g_GameGlobals.captionHealth})
        if (*caption != nullptr)
            (*caption)->Release();
    g_GameGlobals = GameGlobalValues{};
    Run_CurrentRoomIndex = 0;
    Run_TransitionKind = 0;
}
