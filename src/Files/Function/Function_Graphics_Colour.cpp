/*
 * Gives scripts the colour arithmetic: taking a colour apart into red, green, blue or hue,
 * saturation, value, building one from such parts, and blending two. A colour is one number with
 * red in the lowest byte, green in the next and blue in the third. The functions keep no state;
 * each reads its arguments, computes and stores a number in the result.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Graphics_Family.h"
#include "Files/Graphics_API/Graphics_ColourRoutines.h"

namespace {

// The unsigned type makes the shifts in the channel getters fill with zeros; -1 becomes
// 0xFFFFFFFF, for which red, green and blue all read 255.
uint32_t ColourArgument(const RValue* args, int index)
{
    return static_cast<uint32_t>(KKGetInt32(args, index));
}

// The three HSV getters each convert the whole colour again and pick one field.
HSVColour HSVOf(const RValue* args)
{
    HSVColour hsv{};
    RGBToHSV(&hsv, ColourArgument(args, 0));
    return hsv;
}

void GetRed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, ColourArgument(args, 0) & 0xFF);
}

void GetGreen(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // For 33023 (0x80FF) the shift leaves 0x80, so green is 128, while red is 255 and blue 0.
    RValue_SetNumber(result, (ColourArgument(args, 0) >> 8) & 0xFF);
}

void GetBlue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, (ColourArgument(args, 0) >> 16) & 0xFF);
}

void GetHue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, HSVOf(args).h);
}

void GetSaturation(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, HSVOf(args).s);
}

void GetValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, HSVOf(args).v);
}

// Parts are not clamped: one above 255 spills into the next channel, and the sum wraps in 32 bits.
void MakeRGB(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const auto red = static_cast<uint32_t>(KKGetInt32(args, 0));
    const auto green = static_cast<uint32_t>(KKGetInt32(args, 1));
    const auto blue = static_cast<uint32_t>(KKGetInt32(args, 2));
    // Red 255, green 128, blue 0 gives (0 * 256 + 128) * 256 + 255 = 33023. Unsigned arithmetic
    // keeps the wrap well defined, and the signed cast can make an oversized result negative.
    RValue_SetNumber(result, static_cast<int32_t>((blue * 256 + green) * 256 + red));
}

void MakeHSV(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    HSVColour hsv{};
    HSV_Set(&hsv, KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetFloat(args, 2));
    RValue_SetNumber(result, HSVToRGB(&hsv));
}

void Merge(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The third argument is the blend amount, handed on as it came without clamping here.
    RValue_SetNumber(result, Colour_Merge(ColourArgument(args, 0), ColourArgument(args, 1), KKGetFloat(args, 2)));
}

} // namespace

void InitColourFunctions()
{
    Function_Add("colour_get_red", GetRed, 1);
    Function_Add("color_get_red", GetRed, 1);
    Function_Add("colour_get_green", GetGreen, 1);
    Function_Add("color_get_green", GetGreen, 1);
    Function_Add("colour_get_blue", GetBlue, 1);
    Function_Add("color_get_blue", GetBlue, 1);
    Function_Add("colour_get_hue", GetHue, 1);
    Function_Add("color_get_hue", GetHue, 1);
    Function_Add("colour_get_saturation", GetSaturation, 1);
    Function_Add("color_get_saturation", GetSaturation, 1);
    Function_Add("colour_get_value", GetValue, 1);
    Function_Add("color_get_value", GetValue, 1);
    Function_Add("make_colour_rgb", MakeRGB, 3);
    Function_Add("make_color_rgb", MakeRGB, 3);
    Function_Add("make_colour_hsv", MakeHSV, 3);
    Function_Add("make_color_hsv", MakeHSV, 3);
    Function_Add("merge_colour", Merge, 3);
    Function_Add("merge_color", Merge, 3);
}
