/*
 * Makes saving and loading available to scripts as four functions, each passing its single
 * argument on to the matching Run_ call.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Run/Run_Save.h"

namespace {
// The bool of Run_SaveGame is dropped and the script's result value stays untouched, as in the
// three other functions here.
void F_GameSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Run_SaveGame(KKGetString(args, 0));
}

void F_GameSaveBuffer(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Run_SaveGameBuffer(KKGetInt32(args, 0));
}

void F_GameLoad(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Run_QueueGameLoad(KKGetString(args, 0));
}

void F_GameLoadBuffer(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Run_QueueGameLoadBuffer(KKGetInt32(args, 0));
}
} // namespace

void InitSaveGameFunctions()
{
    Function_Add("game_save", F_GameSave, 1);
    Function_Add("game_save_buffer", F_GameSaveBuffer, 1);
    Function_Add("game_load", F_GameLoad, 1);
    Function_Add("game_load_buffer", F_GameLoadBuffer, 1);
}
