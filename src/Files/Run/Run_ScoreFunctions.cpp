/*
 * Offers the high score table to scripts as four functions that hand their arguments to the
 * HighScore_ calls.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Run/Run_Score.h"

namespace {
void F_HighScoreAdd(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    HighScore_Add(KKGetString(args, 0), KKGetInt32(args, 1));
}

void F_HighScoreClear(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    HighScore_Clear();
}

// An entry without a name, and a place out of range, give the empty text.
void F_HighScoreName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = HighScore_GetName(KKGetInt32(args, 0));
    KKSetString(result, name != nullptr ? name : "");
}

// The place is passed on as the script gave it; no range is checked here.
void F_HighScoreValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, HighScore_GetValue(KKGetInt32(args, 0)));
}
} // namespace

// The last number is the argument count and must cover what the handler reads: F_HighScoreAdd uses
// args 0 and 1, hence 2.
void InitHighScoreFunctions()
{
    Function_Add("highscore_add", F_HighScoreAdd, 2);
    Function_Add("highscore_clear", F_HighScoreClear, 0);
    Function_Add("highscore_name", F_HighScoreName, 1);
    Function_Add("highscore_value", F_HighScoreValue, 1);
}
