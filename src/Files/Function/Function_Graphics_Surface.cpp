// The surface built-ins: making, sizing and freeing surfaces, the render targets, reading pixels
// back, saving them as PNG files, copying between surfaces and drawing them; and saving the screen.

#include "Files/Function/Function_Graphics_Family.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Support_View.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Image_PNGWrite.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"

#include <algorithm>
#include <memory>

namespace {
// Connects the surface script functions to the graphics layer. Most handlers read a surface id,
// raise a script error through SurfaceExists if it is unknown, and pass the other arguments to a
// GR_Surface call; on a failed check the result value is usually left as it was. Copies and target
// changes share the render target that drawing goes to, so a target that is set must be reset
// again. Pixel reads return a buffer that the handlers own and either pack into a number or write
// to a PNG. Three registration functions at the end bind the names in groups.
constexpr int32_t kLargestSurface = 8192;
constexpr uint32_t kDebugSurfaceTag = 4;
constexpr uint32_t kUntinted = 0xFFFFFF;
constexpr int32_t kRenderStateBlendEnable = 12;
constexpr int32_t kRenderStateDepthTest = 1;

void SetNumber(RValue* result, double value)
{
    RValue_SetNumber(result, value);
}

// Used by the drawing forms without an alpha argument, so that they follow the global draw alpha.
float Alpha()
{
    return static_cast<float>(GR_GetAlpha());
}

uint32_t Colour(const RValue* args, int index)
{
    return static_cast<uint32_t>(KKGetInt32(args, index));
}

// False, after the script error, for a surface that does not exist.
bool SurfaceExists(int32_t id)
{
    if (GR_Surface_Exists(id))
        return true;
    KKError("Trying to use non-existing surface.");
    return false;
}

void F_SurfaceCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t width = KKGetInt32(args, 0), height = KKGetInt32(args, 1);
    // The size is tested before anything is created; on this error no surface is made and the
    // result is not set.
    if (width < 1 || height < 1) {
        KKError("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    const int32_t id = GR_Surface_Create(width, height, -1);
    SetNumber(result, id);
    // Asking first skips the tag call and its formatting when nobody wants the tags.
    if (Debug_TagsWanted())
        Debug_AddTag(kDebugSurfaceTag, "Create %ix%i surface (id %i)", width, height, id);
}

void F_SurfaceCreateExt(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Always raises the error, and also returns -1 so that the result holds a number.
    KKError("surface_create_ext() not supported");
    SetNumber(result, -1);
}

void F_SurfaceResize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0), width = KKGetInt32(args, 1), height = KKGetInt32(args, 2);
    // Sizes from 1 to 8192 pass in each direction, so 8192 is accepted and 8193 is not. This comes
    // before the id is looked at, so a bad size is reported even for a surface that does not
    // exist.
    if (width < 1 || width > kLargestSurface || height < 1 || height > kLargestSurface) {
        KKError("Invalid surface dimensions");
        return;
    }
    // The application surface is not resized directly. The new size goes in as a request and 1 is
    // returned without an outcome to check, so a script should not take the result as proof that
    // the size has already changed.
    if (id == GR_Surface_GetApplicationSurface()) {
        GR_AppSurface_RequestResize(width, height);
        SetNumber(result, 1);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        KKError("Surface does not exist");
        return;
    }
    // A resize that fails leaves the result unset and raises no error of its own here.
    if (!GR_Surface_Resize(id, width, height))
        return;
    SetNumber(result, 1);
    if (Debug_TagsWanted())
        Debug_AddTag(kDebugSurfaceTag, "Resize surface to %ix%i (id %i)", width, height, id);
}

void F_SurfaceFree(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    // A negative id is ignored without an error, so freeing an id that was never assigned does no
    // harm when the script uses -1 for it.
    if (id < 0)
        return;
    // Freeing a surface that is still set as a target would leave drawing aimed at something that
    // is gone, so the script has to reset the target first.
    if (GR_Surface_IsInUse(id)) {
        KKError("Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
                "surface stack.");
        return;
    }
    GR_Surface_Free(id, false);
    if (Debug_TagsWanted())
        Debug_AddTag(kDebugSurfaceTag, "Free surface (id %i)", id);
}

void F_SurfaceExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetNumber(result, GR_Surface_Exists(KKGetInt32(args, 0)) ? 1 : 0);
}

void F_SurfaceGetWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetNumber(result, GR_Surface_GetWidth(KKGetInt32(args, 0)));
}

void F_SurfaceGetHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetNumber(result, GR_Surface_GetHeight(KKGetInt32(args, 0)));
}

void F_SurfaceGetTexture(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The result's old content is released before the pointer and kind are written. The pointer
    // carries the texture id itself, not an address: id 7 is stored as the pointer value 7. The id
    // is widened to intptr_t first so that it matches the pointer's size.
    RValue_SetUndefined(result);
    result->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(GR_Surface_GetTexture(KKGetInt32(args, 0))));
    result->kind = KIND_PTR;
}

void F_SurfaceGetTarget(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetNumber(result, GR_Surface_GetTarget());
}

void F_SurfaceGetTargetExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetNumber(result, GR_Surface_GetTargetExt(KKGetInt32(args, 0)));
}

// Works on target slot 0; surface_set_target_ext takes the slot from its first argument. Until
// surface_reset_target is called the surface counts as in use, and surface_free refuses it.
void F_SurfaceSetTarget(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetNumber(result, GR_Surface_SetTarget(0, KKGetInt32(args, 0)) ? 1 : 0);
}

void F_SurfaceSetTargetExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t slot = KKGetInt32(args, 0);
    SetNumber(result, GR_Surface_SetTarget(slot, KKGetInt32(args, 1)) ? 1 : 0);
}

void F_SurfaceResetTarget(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetNumber(result, GR_Surface_ResetTarget() ? 1 : 0);
}

void F_SurfaceDepthDisable(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The script's flag means "disable" while the global means "use", so it is stored inverted.
    // surface_depth_disable(true) sets the global to false, and surface_get_depth_disable inverts
    // it again to return 1.
    g_SurfaceDepthBuffers = !KKGetBool(args, 0);
}

void F_SurfaceGetDepthDisable(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetNumber(result, g_SurfaceDepthBuffers ? 0 : 1);
}

// The texel at (x, y) as red in the low byte to alpha in the top byte; 0 when nothing was read.
bool ReadTexel(const RValue* args, uint32_t* texel)
{
    const int32_t id = KKGetInt32(args, 0);
    // False is returned only for a missing surface. A failed read still returns true with a texel
    // of 0, so the callers set a result in that case.
    if (!SurfaceExists(id))
        return false;
    *texel = 0;
    // The unique_ptr takes over the buffer that the read returns and releases it on leaving the
    // function.
    std::unique_ptr<uint8_t[]> pixel(GR_Surface_ReadPixels(id, KKGetInt32(args, 1), KKGetInt32(args, 2), 1, 1));
    // Each byte is widened to uint32_t before it is shifted, because shifting a promoted int by 24
    // could reach its sign bit. The bytes 0x10, 0x20, 0x30, 0xFF become 0xFF302010.
    if (pixel != nullptr)
        *texel = uint32_t{pixel[0]} | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]} << 16 | uint32_t{pixel[3]} << 24;
    return true;
}

void F_SurfaceGetPixel(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    uint32_t texel = 0;
    // The mask drops the alpha byte: 0xFF302010 is returned as 0x302010.
    if (ReadTexel(args, &texel))
        SetNumber(result, texel & 0xFFFFFF);
}

void F_SurfaceGetPixelExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    uint32_t texel = 0;
    // The texel stays unsigned until it becomes a double, so an opaque pixel gives a large
    // positive number, not a negative one.
    if (ReadTexel(args, &texel))
        SetNumber(result, texel);
}

void SavePart(int32_t id, const char* name, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The rectangle is passed on unclipped, and when the read returns nothing no file is written.
    std::unique_ptr<uint8_t[]> pixels(GR_Surface_ReadPixels(id, x, y, width, height));
    if (pixels != nullptr)
        write_png_file(name, pixels.get(), width, height);
}

void F_SurfaceSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    const char* name = KKGetString(args, 1);
    if (SurfaceExists(id))
        SavePart(id, name, 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
}

void F_SurfaceSavePart(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    const char* name = KKGetString(args, 1);
    // The rectangle's arguments are read only after the surface is known to exist.
    if (SurfaceExists(id))
        SavePart(id, name, KKGetInt32(args, 2), KKGetInt32(args, 3), KKGetInt32(args, 4), KKGetInt32(args, 5));
}

// Draws the source rectangle into the destination with depth testing off; blending is on for
// every destination but surface 0.
void CopySurface(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t sx, int32_t sy, int32_t w,
                 int32_t h)
{
    // Leaving here is possible only because nothing has been changed yet; from the next line on,
    // the pushed states and the target both have to be undone.
    if (!GR_Surface_SetTarget(0, destination))
        return;
    // The states are saved before blending and depth testing are changed, so the copy does not
    // alter the script's own settings.
    g_RenderStateManager.PushStates();
    g_RenderStateManager.SetRenderState(kRenderStateBlendEnable, destination != 0 ? 1 : 0);
    g_RenderStateManager.SetRenderState(kRenderStateDepthTest, 0);
    // Both textures are looked up from their surface ids; the destination comes first with its
    // position, then the source with its rectangle.
    GR_D3D_CopyTextureRect(GR_Texture_GetTexture(GR_Surface_GetTexture(destination)), x, y,
                           GR_Texture_GetTexture(GR_Surface_GetTexture(source)), sx, sy, w, h);
    // Undone in reverse order: the states go back first, then the target that was set at the
    // start. Leaving out either would affect whatever is drawn next.
    g_RenderStateManager.PopStates();
    GR_Surface_ResetTarget();
}

// The destination (argument 0) and the source (argument 3) of the two surface copies; false after
// the error of the first that does not exist.
bool CopySurfaces(RValue* args, int32_t& destination, int32_t& source)
{
    // If the destination is missing, the source is neither read nor reported, so a call raises at
    // most one of the two errors.
    destination = KKGetInt32(args, 0);
    if (!SurfaceExists(destination))
        return false;
    source = KKGetInt32(args, 3);
    return SurfaceExists(source);
}

void F_SurfaceCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t destination = -1, source = -1;
    if (!CopySurfaces(args, destination, source))
        return;
    // The whole source is copied: its rectangle starts at 0, 0 and takes the source's own width
    // and height.
    CopySurface(destination, KKGetInt32(args, 1), KKGetInt32(args, 2), source, 0, 0, GR_Surface_GetWidth(source),
                GR_Surface_GetHeight(source));
}

void F_SurfaceCopyPart(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t destination = -1, source = -1;
    if (!CopySurfaces(args, destination, source))
        return;
    CopySurface(destination, KKGetInt32(args, 1), KKGetInt32(args, 2), source, KKGetInt32(args, 4), KKGetInt32(args, 5),
                KKGetInt32(args, 6), KKGetInt32(args, 7));
}

// The drawing forms test the id first and read their other arguments only for a surface that exists.
void F_DrawSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    if (SurfaceExists(id))
        GR_Surface_Draw(id, KKGetFloat(args, 1), KKGetFloat(args, 2), 1, 1, 0, kUntinted, Alpha());
}

void F_DrawSurfaceExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    if (SurfaceExists(id))
        GR_Surface_Draw(id, KKGetFloat(args, 1), KKGetFloat(args, 2), KKGetFloat(args, 3), KKGetFloat(args, 4),
                        KKGetFloat(args, 5), Colour(args, 6), KKGetFloat(args, 7));
}

void F_DrawSurfaceGeneral(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    // Nine floats come first, then four separate colours in arguments 10 to 13 and one alpha in
    // 14.
    if (SurfaceExists(id))
        GR_Surface_DrawGeneral(id, KKGetFloat(args, 1), KKGetFloat(args, 2), KKGetFloat(args, 3), KKGetFloat(args, 4),
                               KKGetFloat(args, 5), KKGetFloat(args, 6), KKGetFloat(args, 7), KKGetFloat(args, 8),
                               KKGetFloat(args, 9), Colour(args, 10), Colour(args, 11), Colour(args, 12),
                               Colour(args, 13), KKGetFloat(args, 14));
}

void F_DrawSurfacePart(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    // The source rectangle comes before the position here, whereas draw_surface starts with the
    // position. Reading into locals also fixes the order in which the arguments are converted,
    // which C++ leaves open inside a call. The id goes to GR_Surface_DrawPart without a check at
    // this level.
    const float left = KKGetFloat(args, 1), top = KKGetFloat(args, 2), width = KKGetFloat(args, 3),
                height = KKGetFloat(args, 4), x = KKGetFloat(args, 5), y = KKGetFloat(args, 6);
    GR_Surface_DrawPart(id, left, top, width, height, x, y, 1, 1, kUntinted, Alpha());
}

void F_DrawSurfacePartExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    const float left = KKGetFloat(args, 1), top = KKGetFloat(args, 2), width = KKGetFloat(args, 3),
                height = KKGetFloat(args, 4), x = KKGetFloat(args, 5), y = KKGetFloat(args, 6),
                xScale = KKGetFloat(args, 7), yScale = KKGetFloat(args, 8);
    // Colour and alpha come from the last two arguments, in the places where the plain form passes
    // untinted white and the global alpha.
    const uint32_t colour = Colour(args, 9);
    const float alpha = KKGetFloat(args, 10);
    GR_Surface_DrawPart(id, left, top, width, height, x, y, xScale, yScale, colour, alpha);
}

void F_DrawSurfaceStretched(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    if (SurfaceExists(id))
        GR_Surface_DrawStretched(id, KKGetFloat(args, 1), KKGetFloat(args, 2), KKGetFloat(args, 3), KKGetFloat(args, 4),
                                 kUntinted, Alpha());
}

void F_DrawSurfaceStretchedExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    if (SurfaceExists(id))
        GR_Surface_DrawStretched(id, KKGetFloat(args, 1), KKGetFloat(args, 2), KKGetFloat(args, 3), KKGetFloat(args, 4),
                                 Colour(args, 5), KKGetFloat(args, 6));
}

// Tiled over the current room from (x, y); nothing without a room.
void DrawTiled(const RValue* args, float xScale, float yScale, uint32_t colour, float alpha)
{
    // The room is dereferenced without a test, so callers must have checked both Run_CurrentRoom
    // and the surface id beforehand.
    const int32_t id = KKGetInt32(args, 0);
    GR_Surface_DrawTiled(id, KKGetFloat(args, 1), KKGetFloat(args, 2), xScale, yScale, true, true, 0, 0,
                         static_cast<float>(Run_CurrentRoom->m_width), static_cast<float>(Run_CurrentRoom->m_height),
                         colour, alpha);
}

void F_DrawSurfaceTiled(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The room is tested first, so without one a missing surface raises no error.
    if (Run_CurrentRoom != nullptr && SurfaceExists(KKGetInt32(args, 0)))
        DrawTiled(args, 1, 1, kUntinted, Alpha());
}

void F_DrawSurfaceTiledExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Scale, colour and alpha are converted only once both tests have passed, as they are
    // arguments of the inner call.
    if (Run_CurrentRoom != nullptr && SurfaceExists(KKGetInt32(args, 0)))
        DrawTiled(args, KKGetFloat(args, 3), KKGetFloat(args, 4), Colour(args, 5), KKGetFloat(args, 6));
}

// Reads the rectangle of what is drawn to now, makes it opaque and writes it as a PNG.
void SaveScreen(const char* name, int32_t x, int32_t y, int32_t width, int32_t height)
{
    std::unique_ptr<uint8_t[]> pixels(GR_D3D_ReadScreenPixels(x, y, width, height));
    if (pixels == nullptr)
        return;
    // The count is worked out in size_t, not int, so a large rectangle does not overflow on 64-bit
    // builds. Every fourth byte is the alpha: for 2 by 1 pixels, bytes 3 and 7 are set to 0xFF.
    // Both callers ensure that width and height are at least 1.
    for (size_t i = 0; i < static_cast<size_t>(width) * height; i++)
        pixels[i * 4 + 3] = 0xFF;
    write_png_file(name, pixels.get(), width, height);
}

void F_ScreenSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GR_Window_GetAppSurfacePosition(&x1, &y1, &x2, &y2);
    // The corners are cut to whole pixels before they are subtracted, so 10.7 and 650.2 become 10
    // and 650 and give a width of 640. An empty area writes no file and raises no error.
    const auto left = static_cast<int32_t>(x1), top = static_cast<int32_t>(y1);
    const auto width = static_cast<int32_t>(x2) - left, height = static_cast<int32_t>(y2) - top;
    if (width >= 1 && height >= 1)
        SaveScreen(name, left, top, width, height);
}

void F_ScreenSavePart(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    int32_t x = KKGetInt32(args, 1), y = KKGetInt32(args, 2), width = KKGetInt32(args, 3), height = KKGetInt32(args, 4);
    // The width has to shrink before x is set to 0, as it needs the old x: x -10 with width 100
    // becomes x 0 with width 90.
    if (x < 0)
        width += x, x = 0;
    if (y < 0)
        height += y, y = 0;
    int32_t clientWidth = 0, clientHeight = 0;
    GR_Window_GetMappingClientSize(&clientWidth, &clientHeight);
    // This uses the corrected x, so it must follow the clipping above. With a client width of 640,
    // x 600 and width 100 leave 40. An x beyond the client area gives a negative width, which the
    // test below rejects.
    width = std::min(width, clientWidth - x);
    height = std::min(height, clientHeight - y);
    if (width >= 1 && height >= 1)
        SaveScreen(name, x, y, width, height);
}
} // namespace

// The counts are one more than the highest argument index each handler reads; draw_surface_general
// reads up to index 14 and is registered with 15. A handler that reads a further argument needs
// its count raised as well.
void InitSurfaceDrawFunctions()
{
    Function_Add("draw_surface", F_DrawSurface, 3);
    Function_Add("draw_surface_ext", F_DrawSurfaceExt, 8);
    Function_Add("draw_surface_general", F_DrawSurfaceGeneral, 15);
    Function_Add("draw_surface_part", F_DrawSurfacePart, 7);
    Function_Add("draw_surface_part_ext", F_DrawSurfacePartExt, 11);
    Function_Add("draw_surface_stretched", F_DrawSurfaceStretched, 5);
    Function_Add("draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7);
    Function_Add("draw_surface_tiled", F_DrawSurfaceTiled, 3);
    Function_Add("draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7);
}

void InitScreenSaveFunctions()
{
    Function_Add("screen_save", F_ScreenSave, 1);
    Function_Add("screen_save_part", F_ScreenSavePart, 5);
}

// Binds the functions that manage, read, save and copy surfaces; drawing surfaces and saving the
// screen have registration functions of their own, so all three must run for the full set.
void InitSurfaceFunctions()
{
    Function_Add("surface_create", F_SurfaceCreate, 2);
    Function_Add("surface_create_ext", F_SurfaceCreateExt, 3);
    Function_Add("surface_resize", F_SurfaceResize, 3);
    Function_Add("surface_free", F_SurfaceFree, 1);
    Function_Add("surface_exists", F_SurfaceExists, 1);
    Function_Add("surface_get_width", F_SurfaceGetWidth, 1);
    Function_Add("surface_get_height", F_SurfaceGetHeight, 1);
    Function_Add("surface_get_texture", F_SurfaceGetTexture, 1);
    Function_Add("surface_get_target", F_SurfaceGetTarget, 0);
    Function_Add("surface_get_target_ext", F_SurfaceGetTargetExt, 1);
    Function_Add("surface_set_target", F_SurfaceSetTarget, 1);
    Function_Add("surface_set_target_ext", F_SurfaceSetTargetExt, 2);
    Function_Add("surface_reset_target", F_SurfaceResetTarget, 0);
    Function_Add("surface_depth_disable", F_SurfaceDepthDisable, 1);
    Function_Add("surface_get_depth_disable", F_SurfaceGetDepthDisable, 0);
    Function_Add("surface_getpixel", F_SurfaceGetPixel, 3);
    Function_Add("surface_getpixel_ext", F_SurfaceGetPixelExt, 3);
    Function_Add("surface_save", F_SurfaceSave, 2);
    Function_Add("surface_save_part", F_SurfaceSavePart, 6);
    Function_Add("surface_copy", F_SurfaceCopy, 4);
    Function_Add("surface_copy_part", F_SurfaceCopyPart, 8);
}
