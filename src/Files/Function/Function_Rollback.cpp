/*
 * Enters the rollback built-ins in the function registry, pairing each script name with a handler
 * declared in Rollback_Functions.h and an argument count. No rollback state is kept here; the
 * handlers do the work when a script calls them.
 */
#include "Files/Function/Function_Rollback.h"

#include "Files/Code/Code_Function.h"
#include "multiplayer/Rollback_Functions.h"

// The string is the name scripts use, so changing one breaks the scripts that call it. Most
// entries take a count of 1; rollback_use_manual_start has 0 and rollback_chat has 2.
void InitRollbackFunctions()
{
    Function_Add("rollback_use_manual_start", F_RollbackUseManualStart, 0);
    Function_Add("rollback_chat", F_RollbackChat, 2);
    Function_Add("rollback_use_player_prefs", F_RollbackUsePlayerPrefs, 1);
    Function_Add("rollback_set_player_prefs", F_RollbackSetPlayerPrefs, 1);
    Function_Add("rollback_get_player_prefs", F_RollbackGetPlayerPrefs, 1);
    Function_Add("rollback_define_player", F_RollbackDefinePlayer, 1);
    Function_Add("rollback_define_input", F_RollbackDefineInput, 1);
    Function_Add("rollback_define_mock_input", F_RollbackDefineMockInput, 1);
    Function_Add("rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay, 1);
    Function_Add("rollback_create_game", F_RollbackCreateGame, 1);
    Function_Add("rollback_join_game", F_RollbackJoinGame, 1);
    Function_Add("rollback_start_game", F_RollbackStartGame, 1);
    Function_Add("rollback_leave_game", F_RollbackLeaveGame, 1);
    Function_Add("rollback_get_input", F_RollbackGetInput, 1);
    Function_Add("rollback_get_info", F_RollbackGetInfo, 1);
    Function_Add("rollback_use_random_input", F_RollbackUseRandomInput, 1);
    Function_Add("rollback_display_events", F_RollbackDisplayEvents, 1);
    Function_Add("rollback_sync_on_frame", F_RollbackSyncOnFrame, 1);
}
