/*
 * Sets up the run state before a pass and takes it down afterwards, working on both g_RunValues
 * and the game-wide g_GameGlobals. The health caption created by the set-up is released by the
 * take-down, so the two belong in pairs.
 */
#include "Files/Run/Run_Command_State.h"

#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_String.h"
#include "Files/Font/Font_Main.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_GlobalPaths.h"
#include "Files/Variable/Variable_State.h"

RunValues g_RunValues;

namespace {
// Nulls the caller's own pointer through the reference, so a repeated call releases nothing.
void ReleaseCaption(RefString*& caption)
{
    if (caption != nullptr)
        caption->Release();
    caption = nullptr;
}
} // namespace

void Run_InitState()
{
    g_RunState = 0;
    // The reset comes first so that the single values set below it stand.
    GameGlobals_Reset();
    g_FontTexturePageSize = FONT_TEXTURE_PAGE_SIZE_DEFAULT;
    g_GameGlobals.viewCurrent = 0;
    g_GameGlobals.captionHealth = new RefString("Health: ");
    g_RunValues = RunValues{};
    GR_Surface_ResetApplicationSurface();
}

void Run_FreeState()
{
    ReleaseCaption(g_GameGlobals.captionScore);
    ReleaseCaption(g_GameGlobals.captionLives);
    ReleaseCaption(g_GameGlobals.captionHealth);
    Variable_FreeWorkingDirectory();
    g_RunValues.gameId = 0;
    GEN8_Reset();
    GR_Surface_ResetApplicationSurface();
}
