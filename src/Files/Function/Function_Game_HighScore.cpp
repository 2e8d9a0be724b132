#include "Files/Function/Function_Game.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/IO/IO_HighScore.h"

#include <cstdio>
#include <string>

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

void F_HighScoreValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, HighScore_GetValue(KKGetInt32(args, 0)));
}

// The ten entries in rows a tenth of the height apart: each name at the left edge, its score ending
// at the right edge, in the current font, colour and alignment.
void F_DrawHighScore(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t x1 = KKGetInt32(args, 0), y1 = KKGetInt32(args, 1);
    const int32_t x2 = KKGetInt32(args, 2), y2 = KKGetInt32(args, 3);
    const int64_t step = (int64_t{y2} - y1) / 10;
    for (int32_t n = 1; n <= 10; ++n) {
        const auto y = static_cast<float>(y1 + (n - 1) * step);
        const char* name = HighScore_GetName(n);
        std::string text = name != nullptr ? name : "";
        GR_Text_Draw(static_cast<float>(x1), y, text.data(), -1, -1);
        char score[256];
        std::snprintf(score, sizeof score, "%d", HighScore_GetValue(n));
        const int32_t width = GR_Text_Width(score, -1, -1);
        GR_Text_Draw(static_cast<float>(int64_t{x2} - width), y, score, -1, -1);
    }
}
} // namespace

void InitHighScoreFunctions()
{
    Function_Add("highscore_add", F_HighScoreAdd, 2);
    Function_Add("highscore_clear", F_HighScoreClear, 0);
    Function_Add("highscore_name", F_HighScoreName, 1);
    Function_Add("highscore_value", F_HighScoreValue, 1);
    Function_Add("draw_highscore", F_DrawHighScore, 4);
}
