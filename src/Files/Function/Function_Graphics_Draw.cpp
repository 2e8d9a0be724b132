/*
 * Connects the script's drawing calls to the graphics layer: shapes, primitives, drawing colour
 * and alpha, pixel reads and a few rendering switches. Where script arguments match a graphics
 * call one for one, the Pass template generates the built-in from that call's signature, checking
 * the count and converting each argument by parameter type. Built-ins that return something,
 * supply defaults or rearrange arguments are written by hand around the same readers. The three
 * functions at the end register them in groups, and the draw-state group also sets up the initial
 * drawing colour.
 */
#include "Files/Function/Function_Graphics_Family.h"

#include "Files/Animation/SkeletonDraw.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_RunnerHooks.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics/Graphics_MotionDraw.h"
#include "Files/Graphics/Graphics_Support_UserPrimitive.h"
#include "Files/Graphics_API/Graphics_ColourRoutines.h"
#include "Files/Graphics_API/Graphics_Support.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Path/Path_Main.h"
#include "Files/Sprite/Sprite_Vector.h"

#include <algorithm>
#include <utility>

namespace {

// The corner radius of draw_roundrect, which takes none.
constexpr float ROUNDRECT_RADIUS = 10.0f;
// Full alpha in the top byte of a colour word, the three lower bytes being left for the colour
// itself.
constexpr uint32_t OPAQUE = 0xFF000000u;

// False, after "Illegal argument count", unless exactly the arguments the built-in reads came.
bool Count(int32_t argc, int32_t wanted)
{
    if (argc == wanted)
        return true;
    // The message names the built-in being run; the fallback covers a call made while no current
    // function is recorded. Callers must return without reading arguments after a false result, as
    // args may then be shorter than they expect.
    KKError("%s(): Illegal argument count", g_pCurrentFunction != nullptr ? g_pCurrentFunction->name : "draw");
    return false;
}

// Script numbers are doubles, so a coordinate loses precision here beyond what a float can hold.
float F(const RValue* args, int index)
{
    return static_cast<float>(KKGetReal(args, index));
}

// Read as 64 bits and then cut to the low 32: 0xFF000000 is 4278190080, too large for a signed
// 32-bit integer but kept whole this way.
uint32_t Colour(const RValue* args, int index)
{
    return static_cast<uint32_t>(KKGetInt64(args, index));
}

// One argument read as the parameter of the graphics call takes it: coordinates as float, colours
// as a 32-bit word, switches as bool, alphas as double.
template <typename T> T Read(const RValue* args, int index);
// A parameter type needs a specialisation like these before Pass can serve a call that uses it;
// the general template has no body, so a missing one shows up as a link error.
template <> float Read<float>(const RValue* args, int index)
{
    return F(args, index);
}
template <> uint32_t Read<uint32_t>(const RValue* args, int index)
{
    return Colour(args, index);
}
template <> bool Read<bool>(const RValue* args, int index)
{
    return KKGetBool(args, index);
}
// Alphas skip the narrowing to float that coordinates go through.
template <> double Read<double>(const RValue* args, int index)
{
    return KKGetReal(args, index);
}
template <> int32_t Read<int32_t>(const RValue* args, int index)
{
    return KKGetInt32(args, index);
}

// Counts parameters from the function's type at compile time, so the count that Pass demands
// follows the graphics call's signature by itself. Only functions returning void match.
template <typename... Params> constexpr size_t ParameterCount(void (*)(Params...))
{
    return sizeof...(Params);
}

template <typename... Params, size_t... I>
void CallWith(void (*call)(Params...), [[maybe_unused]] const RValue* args, std::index_sequence<I...>)
{
    call(Read<Params>(args, static_cast<int>(I))...);
}

// The built-in whose arguments are, one for one, the parameters of the graphics call.
template <auto call> void Pass(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Each graphics call used as template argument yields its own built-in. The result is never
    // written, so Pass suits only calls that have nothing to return to the script.
    if (Count(argc, static_cast<int32_t>(ParameterCount(call))))
        CallWith(call, args, std::make_index_sequence<ParameterCount(call)>{});
}

void DrawPath(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!Count(argc, 4))
        return;
    // The lookup gives null for an index without a path, which is reported before the pointer is
    // dereferenced below.
    const CPath* path = Path_Data(KKGetInt32(args, 0));
    if (path == nullptr) {
        KKError("Trying to drawn non-existing path.");
        return;
    }
    // With the fourth argument true the path is drawn at its own coordinates, and the x and y
    // arguments are not even read.
    if (KKGetBool(args, 3))
        Draw_Path(*path, 0.0f, 0.0f, true);
    else
        Draw_Path(*path, F(args, 1), F(args, 2), false);
}

void GetColour(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    // Drops the top byte, so scripts see the plain 24-bit colour whatever else the stored word
    // carries.
    if (Count(argc, 0))
        RValue_SetNumber(result, GR_GetColour() & 0xFFFFFF);
}

void GetAlpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    if (Count(argc, 0))
        RValue_SetNumber(result, GR_GetAlpha());
}

void GetCirclePrecision(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    if (Count(argc, 0))
        RValue_SetNumber(result, GR_GetCirclePrecision());
}

void GetPixelExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Unlike GetPixel below, this hands back the pixel word unmasked, with its top byte.
    if (Count(argc, 2))
        RValue_SetNumber(result, GR_GetPixel(KKGetInt32(args, 0), KKGetInt32(args, 1)));
}

// The screen's colour at the point without its alpha.
void GetPixel(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (Count(argc, 2))
        RValue_SetNumber(result,
                         static_cast<double>(
                             static_cast<int64_t>(GR_GetPixel(KKGetInt32(args, 0), KKGetInt32(args, 1))) & 0xFFFFFF));
}

// The switch that skeletal sprites read when they are drawn.

void EnableSwfAA(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (Count(argc, 1))
        g_VectorAntiAlias = KKGetBool(args, 0);
}

void SetSwfAALevel(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Levels outside the range are pulled to the nearer end: 1.5 is stored as 1 and -2 as 0, so
    // the getter can return a different number than was set.
    if (Count(argc, 1))
        g_VectorAntiAliasLevel = std::clamp(KKGetFloat(args, 0), 0.0f, 1.0f);
}

void GetSwfAALevel(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    if (Count(argc, 0))
        RValue_SetNumber(result, g_VectorAntiAliasLevel);
}

void EnableSkeletonBlendModes(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!Count(argc, 1))
        return;
    SkeletonBlendModesEnabled = KKGetBool(args, 0);
    // The setter answers -1 whichever way the switch went; the state itself is read with the
    // getter below.
    RValue_SetNumber(result, -1.0);
}

void GetSkeletonBlendModes(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    if (Count(argc, 0))
        RValue_SetNumber(result, SkeletonBlendModesEnabled ? 1.0 : 0.0);
}

// draw_clear gives an opaque frame; draw_clear_alpha says how opaque.
void Clear(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The mask removes any top byte the script passed before full alpha is put in: 0x12345678
    // becomes 0xFF345678. Without it the script's own bits would mix into the value.
    if (Count(argc, 1))
        GR_Draw_Clear((Colour(args, 0) & 0xFFFFFFu) | OPAQUE);
}

void ShaderEnableCornerId(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (Count(argc, 1))
        g_ShaderCornerId = KKGetBool(args, 0);
}

void RoundRect(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a)
{
    // The one constant serves as horizontal and vertical radius, so the corners are circular; the
    // outline switch is argument 4 and follows the radii in the graphics call.
    if (Count(argc, 5))
        GR_Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), ROUNDRECT_RADIUS, ROUNDRECT_RADIUS, KKGetBool(a, 4));
}

void RoundRectColour(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a)
{
    if (Count(argc, 7))
        GR_Draw_RoundRectColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), ROUNDRECT_RADIUS, ROUNDRECT_RADIUS, Colour(a, 4),
                                Colour(a, 5), KKGetBool(a, 6));
}

void HealthBar(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a)
{
    if (!Count(argc, 11))
        return;
    // The script gives only the two end colours. The middle one is blended halfway between them
    // and passed between low and high, so that the bar has three colours to work with.
    const uint32_t low = Colour(a, 6), high = Colour(a, 7);
    GR_Draw_HealthBar(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), Colour(a, 5), low, Colour_Merge(low, high, 0.5),
                      high, KKGetInt32(a, 8), KKGetBool(a, 9), KKGetBool(a, 10));
}

void PrimitiveBegin(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a)
{
    // Passes -1 where the textured variant below passes the script's texture.
    if (Count(argc, 1))
        GR_Draw_PrimitiveBegin(KKGetInt32(a, 0), -1);
}

void PrimitiveBeginTexture(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a)
{
    // The texture argument may be a pointer or an integer, so it is not read with the plain
    // integer getter.
    if (Count(argc, 2))
        GR_Draw_PrimitiveBegin(KKGetInt32(a, 0), KKGetPtrOrInt(a, 1));
}

// The switch of the room's drawing, read by the frame.
void EnableDrawEvent(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Goes through the runner's hook table, which must have been filled before a script calls
    // this. There is no argument count check here.
    g_LibraryRunnerHooks.enableDrawEvent(KKGetBool(args, 0));
}

} // namespace

// Both spellings of each colour name map to the same function. A call that fits Pass needs no
// wrapper; the ones listed without it supply a radius, a blended colour, full alpha or a path
// lookup.
void InitShapeFunctions()
{
    Function_Add("draw_point", Pass<GR_Draw_Point>, 2);
    Function_Add("draw_point_colour", Pass<GR_Draw_PointColour>, 3);
    Function_Add("draw_point_color", Pass<GR_Draw_PointColour>, 3);
    Function_Add("draw_line", Pass<GR_Draw_Line>, 4);
    Function_Add("draw_line_colour", Pass<GR_Draw_LineColour>, 6);
    Function_Add("draw_line_color", Pass<GR_Draw_LineColour>, 6);
    Function_Add("draw_line_width", Pass<GR_Draw_LineWidth>, 5);
    Function_Add("draw_line_width_colour", Pass<GR_Draw_LineWidthColour>, 7);
    Function_Add("draw_line_width_color", Pass<GR_Draw_LineWidthColour>, 7);
    Function_Add("draw_rectangle", Pass<GR_Draw_Rectangle>, 5);
    Function_Add("draw_rectangle_colour", Pass<GR_Draw_RectangleColour>, 9);
    Function_Add("draw_rectangle_color", Pass<GR_Draw_RectangleColour>, 9);
    Function_Add("draw_roundrect", RoundRect, 5);
    Function_Add("draw_roundrect_colour", RoundRectColour, 7);
    Function_Add("draw_roundrect_color", RoundRectColour, 7);
    Function_Add("draw_roundrect_ext", Pass<GR_Draw_RoundRect>, 5);
    Function_Add("draw_roundrect_colour_ext", Pass<GR_Draw_RoundRectColour>, 7);
    Function_Add("draw_roundrect_color_ext", Pass<GR_Draw_RoundRectColour>, 7);
    Function_Add("draw_circle", Pass<GR_Draw_Circle>, 4);
    Function_Add("draw_circle_colour", Pass<GR_Draw_CircleColour>, 6);
    Function_Add("draw_circle_color", Pass<GR_Draw_CircleColour>, 6);
    Function_Add("draw_ellipse", Pass<GR_Draw_Ellipse>, 5);
    Function_Add("draw_ellipse_colour", Pass<GR_Draw_EllipseColour>, 7);
    Function_Add("draw_ellipse_color", Pass<GR_Draw_EllipseColour>, 7);
    Function_Add("draw_triangle", Pass<GR_Draw_Triangle>, 7);
    Function_Add("draw_triangle_colour", Pass<GR_Draw_TriangleColour>, 10);
    Function_Add("draw_triangle_color", Pass<GR_Draw_TriangleColour>, 10);
    Function_Add("draw_arrow", Pass<GR_Draw_Arrow>, 5);
    Function_Add("draw_button", Pass<GR_Draw_Button>, 5);
    Function_Add("draw_healthbar", HealthBar, 11);
    Function_Add("draw_clear", Clear, 1);
    Function_Add("draw_clear_alpha", Pass<GR_Draw_ClearAlpha>, 2);
    Function_Add("draw_path", DrawPath, 4);
}

// Scripts use these in sequence: one of the begin calls, then the vertices, then the end call,
// which takes no arguments.
void InitPrimitiveFunctions()
{
    Function_Add("draw_primitive_begin", PrimitiveBegin, 1);
    Function_Add("draw_primitive_begin_texture", PrimitiveBeginTexture, 2);
    Function_Add("draw_primitive_end", Pass<GR_Draw_PrimitiveEnd>, 0);
    Function_Add("draw_vertex", Pass<GR_Draw_Vertex>, 2);
    Function_Add("draw_vertex_colour", Pass<GR_Draw_VertexColour>, 4);
    Function_Add("draw_vertex_color", Pass<GR_Draw_VertexColour>, 4);
    Function_Add("draw_vertex_texture", Pass<GR_Draw_VertexTexture>, 4);
    Function_Add("draw_vertex_texture_colour", Pass<GR_Draw_VertexTextureColour>, 6);
    Function_Add("draw_vertex_texture_color", Pass<GR_Draw_VertexTextureColour>, 6);
}

void InitDrawStateFunctions()
{
    // The initial drawing colour depends on the game's format, so the version must be known before
    // this runs.
    GR_InitDrawColour(Runner_IsNewerGame());
    Function_Add("draw_set_colour", Pass<GR_SetColour>, 1);
    Function_Add("draw_set_color", Pass<GR_SetColour>, 1);
    Function_Add("draw_get_colour", GetColour, 0);
    Function_Add("draw_get_color", GetColour, 0);
    Function_Add("draw_set_alpha", Pass<GR_SetAlpha>, 1);
    Function_Add("draw_get_alpha", GetAlpha, 0);
    // The text state built-ins belong to the draw state too and are registered from here, not from
    // InitGraphicFunctions.
    InitTextStateFunctions();
    Function_Add("draw_set_circle_precision", Pass<GR_SetCirclePrecision>, 1);
    Function_Add("draw_get_circle_precision", GetCirclePrecision, 0);
    Function_Add("draw_enable_swf_aa", EnableSwfAA, 1);
    Function_Add("draw_set_swf_aa_level", SetSwfAALevel, 1);
    Function_Add("draw_get_swf_aa_level", GetSwfAALevel, 0);
    Function_Add("draw_enable_skeleton_blendmodes", EnableSkeletonBlendModes, 1);
    Function_Add("draw_get_enable_skeleton_blendmodes", GetSkeletonBlendModes, 0);
    Function_Add("shader_enable_corner_id", ShaderEnableCornerId, 1);
    Function_Add("draw_enable_drawevent", EnableDrawEvent, 1);
    Function_Add("draw_getpixel", GetPixel, 2);
    Function_Add("draw_getpixel_ext", GetPixelExt, 2);
}
