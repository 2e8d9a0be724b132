/*
 * Copies values such as score, lives, health and captions between the game's globals and a
 * SavedRunValues record, and installs both directions as save hooks. Flags travel as 0 or 1 and
 * captions as std::string, so the record holds no pointer into the running game.
 */
#include "Files/Buffer/Buffer_SaveHooks.h"
#include "Files/Code/Code_String.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/Variable/Variable_State.h"
#include "Files/Room/Room_Current.h"

namespace {
// A missing caption is saved as empty text, so after a load it is an empty RefString and no longer
// null.
std::string CaptionText(const RefString* caption)
{
    return caption != nullptr && caption->m_pText != nullptr ? caption->m_pText : "";
}

// Gives up the field's old string before storing the new one, so the field must hold null or a
// valid string.
void SetCaption(RefString** caption, const std::string& text)
{
    if (*caption != nullptr)
        (*caption)->Release();
    *caption = new RefString(text.c_str());
}

void GetRunValues(SavedRunValues* v)
{
    const GameGlobalValues& g = g_GameGlobals;
    // The id keeps its bits through the signed field: 3000000000 is stored as -1294967296 and the
    // cast in SetRunValues turns it back.
    v->gameId = static_cast<int32_t>(g_GeneralSettings.gameId);
    v->currentRoom = Run_CurrentRoomIndex;
    v->pendingRoom = Run_PendingRoom;
    v->transitionKind = Run_TransitionKind;
    v->score = g.score;
    v->showScore = g.showScore ? 1 : 0;
    v->scoreDisplayAssigned = g.showScoreWritten ? 1 : 0;
    v->captionScore = CaptionText(g.captionScore);
    v->lives = g.lives;
    v->showLives = g.showLives ? 1 : 0;
    v->captionLives = CaptionText(g.captionLives);
    v->health = g.health;
    v->showHealth = g.showHealth ? 1 : 0;
    v->captionHealth = CaptionText(g.captionHealth);
    v->cursorSprite = g.cursorSprite;
    v->frameCounter = static_cast<int32_t>(g_RunValues.frameCounter);
    v->drawEnabled = g_RunValues.drawEventEnabled ? 1 : 0;
}

// The current room index is the room commit's to set, with the room it names.
void SetRunValues(const SavedRunValues& v)
{
    GameGlobalValues& g = g_GameGlobals;
    g_GeneralSettings.gameId = static_cast<uint32_t>(v.gameId);
    // A room change that was pending at the save is pending again after the load.
    Run_PendingRoom = v.pendingRoom;
    Run_TransitionKind = v.transitionKind;
    g.score = v.score;
    g.showScore = v.showScore != 0;
    g.showScoreWritten = v.scoreDisplayAssigned != 0;
    SetCaption(&g.captionScore, v.captionScore);
    g.lives = v.lives;
    g.showLives = v.showLives != 0;
    SetCaption(&g.captionLives, v.captionLives);
    g.health = v.health;
    g.showHealth = v.showHealth != 0;
    SetCaption(&g.captionHealth, v.captionHealth);
    g.cursorSprite = v.cursorSprite;
    g_RunValues.frameCounter = v.frameCounter;
    g_RunValues.drawEventEnabled = v.drawEnabled != 0;
}
} // namespace

// Until this has run, SaveGameHooks_EngineInstalled is false and saves and loads are refused.
void SaveGameHooks_InstallRunValues()
{
    g_SaveGameHooks.getRunValues = GetRunValues;
    g_SaveGameHooks.setRunValues = SetRunValues;
}
