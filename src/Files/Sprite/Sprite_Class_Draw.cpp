// The draw family of the sprite record: frame choice, view culling, then the texture draw of the
// frame's page entry (or texture id), the vector drawing of a vector sprite or the nine-slice
// drawing of sprites with enabled settings. Skeletal sprites go to skeletal animation's drawing.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM_DebugHooks.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_SkeletonHooks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t PROFILE_SPRITE_DRAW = 15;
constexpr uint32_t PROFILE_SPRITE_DRAW_SIMPLE = 16;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr float DEGREES_TO_RADIANS = 3.1415927f / 180.0f;
constexpr const char* NINE_SLICE_REFUSAL =
    "This function can't be used to draw sprites that have nine-slice drawing enabled";

// A float frame as an integer, saturating outside the i32 range; not a number is frame 0.
int32_t FrameFromFloat(double frame)
{
    // A NaN differs from itself. It has to be caught here, because std::clamp would pass it
    // through and converting it to an integer is undefined.
    if (!(frame == frame))
        return 0;
    // The clamp works in double because a float cannot hold 2147483647 exactly. The cast then
    // drops the fraction toward zero: 2.9 gives 2, -0.5 gives 0 and 3e9 gives 2147483647.
    return static_cast<int32_t>(std::clamp(frame, -2147483648.0, 2147483647.0));
}

// True when a circle of radius r about (x, y) lies wholly outside the world-space view bounds;
// never while culling is off (a perspective projection is set).
bool OutsideView(float x, float y, float r)
{
    // Bring the bounds up to date before the flag and the bounds are read below.
    GR_UpdateWorldViewBounds();
    if (!g_OrthographicView)
        return false;
    const ViewAreaBounds b = GR_GetWorldViewBounds();
    // Each term compares the radius with the distance beyond one edge. With b.left = 0 and x =
    // -20, a radius of 10 is outside (10 < 20) and a radius of 30 is not. A circle that just
    // touches an edge is kept, and so is one that misses the view only diagonally past a corner;
    // that costs a draw but loses no picture.
    return r < b.top - y || r < y - b.bottom || r < b.left - x || r < x - b.right;
}

// A skeleton sprite's drawing, through skeletal animation.
void DrawSkeleton(CSprite* sprite, float subImage, float x, float y, float xScale, float yScale, float angle,
                  uint32_t colour, float alpha)
{
    // Without an installed hook a skeleton sprite draws nothing, and no error is reported.
    if (g_SpriteSkeletonHooks.draw != nullptr)
        g_SpriteSkeletonHooks.draw(sprite, subImage, x, y, xScale, yScale, angle, colour, alpha);
}

// A texture draw that failed, told on the debug console with the sprite's name.
void ReportDrawFailure(const CSprite* sprite, const char* format)
{
    // The format must hold exactly one %s. A null name becomes an empty string, since printing
    // null through %s is undefined.
    DebugConsole.Output(format, sprite->m_name != nullptr ? sprite->m_name : "");
}

// The draw functions that take a frame number use this to skip negative frames: a sprite with a
// sequence draws nothing for them, while other sprites have them wrapped into range.
bool HasSequence(const CSprite& sprite)
{
    return sprite.m_sequence != nullptr;
}

// A sprite can carry a nine-slice block that is switched off; it then draws like a plain one.
bool NineSliceEnabled(const CSprite& sprite)
{
    return sprite.m_nineSlice != nullptr && sprite.m_nineSlice->m_enabled;
}

// Null can mean a frame beyond the list or a slot that holds no entry. Callers pass the result
// straight to the texture draw and report the sprite if that draw returns false.
TexturePageEntry* FrameEntry(const CSprite& sprite, int32_t frame)
{
    return frame >= 0 && static_cast<size_t>(frame) < sprite.m_frameEntries.size()
               ? sprite.m_frameEntries[size_t(frame)]
               : nullptr;
}

// Counterpart of FrameEntry for sprites whose entry list is empty; -1 stands for no texture.
int32_t FrameTextureId(const CSprite& sprite, int32_t frame)
{
    return frame >= 0 && static_cast<size_t>(frame) < sprite.m_textureIds.size() ? sprite.m_textureIds[size_t(frame)]
                                                                                 : -1;
}

// Shared end of Sprite_Draw and Sprite_DrawInstance. It expects a frame already wrapped into range
// and an angle in degrees, culls first, then takes the first path that fits: vector, nine-slice,
// page entry, texture id. The two messages let the console output tell an entry failure from an id
// failure where the caller passes different texts.
void DrawTransformed(CSprite& sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                     uint32_t colour, float alpha, const char* entryMessage, const char* idMessage)
{
    // Both callers send skeleton sprites to DrawSkeleton before they get here, so this only guards
    // against a new caller that does not.
    if (sprite.m_type == SPRITE_TYPE_SKELETON)
        return;
    const auto radius = static_cast<float>(sprite.m_boundingRadius);
    // The bounding circle grows with the larger scale, taken without its sign: radius 50 with
    // scales -2 and 1 gives 100. A negative radius would cull sprites that are in view.
    if (OutsideView(x, y, std::max(std::fabs(radius * xScale), std::fabs(radius * yScale))))
        return;
    const auto xOrigin = static_cast<float>(sprite.m_xOrigin), yOrigin = static_cast<float>(sprite.m_yOrigin);
    if (sprite.m_type == SPRITE_TYPE_VECTOR) {
        Sprite_DrawVector(sprite, frame, xOrigin, yOrigin, x, y, xScale, yScale, angle, colour, alpha);
        return;
    }
    if (NineSliceEnabled(sprite)) {
        // Nine-slice drawing takes a target size instead of scales, so a 64 pixel wide sprite at
        // xScale 1.5 asks for 96. A mirrored sprite passes a negative size.
        NineSlice_Draw(*sprite.m_nineSlice, x, y, static_cast<float>(sprite.m_width) * xScale,
                       static_cast<float>(sprite.m_height) * yScale, angle, colour, alpha, frame, &sprite, false);
        return;
    }
    // Converted this late because the vector and nine-slice calls above are given the angle in
    // degrees, while the texture draws get radians.
    const float radians = angle * DEGREES_TO_RADIANS;
    // The choice depends on the whole list, not on this frame: a sprite with entries does not fall
    // back to a texture id when one entry is null.
    if (!sprite.m_frameEntries.empty()) {
        if (!GR_Texture_DrawTPE(FrameEntry(sprite, frame), xOrigin, yOrigin, x, y, xScale, yScale, radians, colour,
                                alpha))
            ReportDrawFailure(&sprite, entryMessage);
    } else if (!GR_Texture_Draw(FrameTextureId(sprite, frame), xOrigin, yOrigin, x, y, xScale, yScale, radians, colour,
                                alpha)) {
        ReportDrawFailure(&sprite, idMessage);
    }
}

// Shared end of the two simple draws, with the same order of cases as DrawTransformed but scale 1
// and no rotation. The frame must already be wrapped.
void DrawUnscaled(CSprite& sprite, int32_t frame, float x, float y, const char* entryMessage, const char* idMessage)
{
    if (sprite.m_type == SPRITE_TYPE_SKELETON)
        return;
    if (OutsideView(x, y, static_cast<float>(sprite.m_boundingRadius)))
        return;
    if (sprite.m_type == SPRITE_TYPE_VECTOR) {
        Sprite_DrawVector(sprite, frame, static_cast<float>(sprite.m_xOrigin), static_cast<float>(sprite.m_yOrigin), x,
                          y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFF, 1.0f);
        return;
    }
    if (NineSliceEnabled(sprite)) {
        NineSlice_Draw(*sprite.m_nineSlice, x, y, static_cast<float>(sprite.m_width),
                       static_cast<float>(sprite.m_height), 0, WHITE, 1.0f, frame, &sprite, false);
        return;
    }
    // The simple texture draws take no origin, so it is subtracted here: x = 100 with an origin of
    // 16 puts the left edge at 84.
    const float left = x - static_cast<float>(sprite.m_xOrigin), top = y - static_cast<float>(sprite.m_yOrigin);
    if (!sprite.m_frameEntries.empty()) {
        if (!GR_Texture_DrawSimpleTPE(FrameEntry(sprite, frame), left, top))
            ReportDrawFailure(&sprite, entryMessage);
    } else if (!GR_Texture_DrawSimple(FrameTextureId(sprite, frame), left, top)) {
        ReportDrawFailure(&sprite, idMessage);
    }
}

} // namespace

// Draws one frame with scale, angle, colour and alpha. A sprite without frames leaves first, so
// the wrap below always has a count of at least 1.
void Sprite_Draw(CSprite& sprite, float subImage, float x, float y, float xScale, float yScale, float angle,
                 uint32_t colour, float alpha)
{
    if (sprite.m_numFrames < 1 || (HasSequence(sprite) && subImage < 0))
        return;
    ProfilerScope scope(PROFILE_SECTION, PROFILE_SPRITE_DRAW);
    if (sprite.m_type == SPRITE_TYPE_SKELETON) {
        // The skeleton hook gets subImage as it came, with its fraction and without wrapping.
        DrawSkeleton(&sprite, subImage, x, y, xScale, yScale, angle, colour, alpha);
        return;
    }
    // Rounding down matters below zero: -0.5 becomes frame -1 and is then wrapped, whereas
    // Sprite_DrawSimple cuts it to frame 0.
    const int32_t frame = Sprite_WrapFrame(FrameFromFloat(std::floor(subImage)), sprite.m_numFrames);
    DrawTransformed(sprite, frame, x, y, xScale, yScale, angle, colour, alpha, "Error attempting to draw sprite %s\n",
                    "Error attempting to draw sprite %s\n");
}

// Same path as Sprite_Draw with the values taken from the pose, but a negative imageIndex is
// wrapped even when the sprite has a sequence.
void Sprite_DrawInstance(CSprite& sprite, const SpriteInstancePose& pose)
{
    if (sprite.m_numFrames < 1)
        return;
    ProfilerScope scope(PROFILE_SECTION, PROFILE_SPRITE_DRAW);
    if (sprite.m_type == SPRITE_TYPE_SKELETON) {
        DrawSkeleton(&sprite, pose.imageIndex, pose.x, pose.y, pose.xScale, pose.yScale, pose.angle, pose.blend,
                     pose.alpha);
        return;
    }
    // There is no floor here, so FrameFromFloat cuts toward zero: 2.7 gives 2 and -0.5 gives 0.
    const int32_t frame = Sprite_WrapFrame(FrameFromFloat(pose.imageIndex), sprite.m_numFrames);
    DrawTransformed(sprite, frame, pose.x, pose.y, pose.xScale, pose.yScale, pose.angle, pose.blend, pose.alpha,
                    "Error attempting to draw sprite (3) %s\n", "Error attempting to draw sprite (4) %s\n");
}

void Sprite_DrawSimple(CSprite& sprite, float subImage, float x, float y)
{
    // The scope opens before the early returns, so calls that draw nothing are counted in this
    // section too; Sprite_Draw opens its scope after them.
    ProfilerScope scope(PROFILE_SECTION, PROFILE_SPRITE_DRAW_SIMPLE);
    if (sprite.m_numFrames < 1 || (HasSequence(sprite) && subImage < 0))
        return;
    if (sprite.m_type == SPRITE_TYPE_SKELETON) {
        // Neutral values fill the parameters that the simple form does not have.
        DrawSkeleton(&sprite, subImage, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFF, 1.0f);
        return;
    }
    const int32_t frame = Sprite_WrapFrame(FrameFromFloat(std::trunc(subImage)), sprite.m_numFrames);
    DrawUnscaled(sprite, frame, x, y, "Error attempting to draw sprite (7) %s\n",
                 "Error attempting to draw sprite (6) %s\n");
}

// Uses only imageIndex, x and y of the pose; its scales, angle, blend and alpha have no effect
// here.
void Sprite_DrawInstanceSimple(CSprite& sprite, const SpriteInstancePose& pose)
{
    ProfilerScope scope(PROFILE_SECTION, PROFILE_SPRITE_DRAW_SIMPLE);
    if (sprite.m_numFrames < 1)
        return;
    if (sprite.m_type == SPRITE_TYPE_SKELETON) {
        DrawSkeleton(&sprite, pose.imageIndex, pose.x, pose.y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFF, 1.0f);
        return;
    }
    const int32_t frame = Sprite_WrapFrame(FrameFromFloat(pose.imageIndex), sprite.m_numFrames);
    DrawUnscaled(sprite, frame, pose.x, pose.y, "Error attempting to draw sprite (9) %s\n",
                 "Error attempting to draw sprite (8) %s\n");
}

void Sprite_DrawStretched(CSprite& sprite, int32_t frame, float x, float y, float width, float height, uint32_t colour,
                          float alpha)
{
    // Written as !(width > 0) so that a NaN size is refused along with zero and negative ones. The
    // checks on the sprite's own size keep the divisions below from dividing by zero.
    if (sprite.m_numFrames < 1 || !(width > 0) || !(height > 0) || sprite.m_width <= 0 || sprite.m_height <= 0 ||
        (HasSequence(sprite) && frame < 0))
        return;
    frame = Sprite_WrapFrame(frame, sprite.m_numFrames);
    // The requested size becomes a scale: 200 wide from a 50 pixel sprite gives 4. No view culling
    // is done on this path.
    const float xScale = width / static_cast<float>(sprite.m_width),
                yScale = height / static_cast<float>(sprite.m_height);
    if (sprite.m_type == SPRITE_TYPE_VECTOR) {
        // The origin is passed as 0, 0 so that (x, y) is the top-left corner whatever origin the
        // sprite has.
        Sprite_DrawVector(sprite, frame, 0.0f, 0.0f, x, y, xScale, yScale, 0.0f, colour, alpha);
        return;
    }
    if (sprite.m_type != SPRITE_TYPE_BITMAP)
        return;
    if (NineSliceEnabled(sprite)) {
        // Takes the requested size directly, and the last argument is true here where the scaled
        // and simple draws pass false.
        NineSlice_Draw(*sprite.m_nineSlice, x, y, width, height, 0, colour, alpha, frame, &sprite, true);
        return;
    }
    if (!sprite.m_frameEntries.empty()) {
        if (!GR_Texture_DrawTPE(FrameEntry(sprite, frame), 0, 0, x, y, xScale, yScale, 0, colour, alpha))
            ReportDrawFailure(&sprite, "Error attempting to draw sprite (10) %s\n");
    } else if (!GR_Texture_Draw(FrameTextureId(sprite, frame), 0, 0, x, y, xScale, yScale, 0, colour, alpha)) {
        ReportDrawFailure(&sprite, "Error attempting to draw sprite (11) %s\n");
    }
}

void Sprite_DrawPart(CSprite& sprite, int32_t frame, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, uint32_t colour, float alpha)
{
    // The type test comes before the nine-slice test, so vector and skeleton sprites are skipped
    // silently and only bitmap sprites can raise the refusal.
    if (sprite.m_numFrames < 1 || (HasSequence(sprite) && frame < 0) || sprite.m_type != SPRITE_TYPE_BITMAP)
        return;
    if (NineSliceEnabled(sprite)) {
        KKError("%s", NINE_SLICE_REFUSAL);
        return;
    }
    frame = Sprite_WrapFrame(frame, sprite.m_numFrames);
    if (!sprite.m_frameEntries.empty()) {
        if (!GR_Texture_DrawPartTPE(FrameEntry(sprite, frame), left, top, width, height, x, y, xScale, yScale, 0,
                                    colour, alpha))
            ReportDrawFailure(&sprite, "Error attempting to draw sprite (12) %s\n");
    } else if (!GR_Texture_DrawPart(FrameTextureId(sprite, frame), left, top, width, height, x, y, xScale, yScale, 0,
                                    colour, alpha)) {
        ReportDrawFailure(&sprite, "Error attempting to draw sprite (13) %s\n");
    }
}

void Sprite_DrawGeneral(CSprite& sprite, int32_t frame, float left, float top, float width, float height, float x,
                        float y, float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha)
{
    if (sprite.m_numFrames < 1 || (HasSequence(sprite) && frame < 0) || sprite.m_type != SPRITE_TYPE_BITMAP)
        return;
    // The centre of the scaled, turned part and half its diagonal, with the larger scale for both
    // axes. A negative scale flips the part along its axis: the centre then follows each signed
    // scale, and the radius takes the larger size, as the sister members' radius does.
    const auto a = static_cast<float>(static_cast<double>(angle) * 3.141592653589793 / 180.0);
    const float c = std::cos(a), s = std::sin(a);
    const bool positive = xScale > 0 && yScale > 0;
    // With both scales positive the larger one serves both axes. A 10 x 10 part at scales 1 and 2
    // is treated as 20 x 20: centre 10, 10 from the corner and radius about 14.1, which still
    // covers the real 10 x 20 part.
    const float larger = positive ? std::max(xScale, yScale) : std::max(std::fabs(xScale), std::fabs(yScale));
    const float sx = (positive ? larger : xScale) * width, sy = (positive ? larger : yScale) * height;
    // Half of each turned side is added to the corner, with y growing downward. At 90 degrees c =
    // 0 and s = 1, so sx = 100 and sy = 40 put the centre at x + 20, y - 50: the width now points
    // up and the height points right.
    const float cx = x + (c * sx + s * sy) / 2, cy = y - (s * sx - c * sy) / 2;
    const float r = larger * std::sqrt(width * width + height * height) * 0.5f;
    if (OutsideView(cx, cy, r))
        return;
    // Reached after the culling, so a nine-slice sprite outside the view returns quietly and one
    // in view raises the error.
    if (NineSliceEnabled(sprite)) {
        KKError("%s", NINE_SLICE_REFUSAL);
        return;
    }
    frame = Sprite_WrapFrame(frame, sprite.m_numFrames);
    const float radians = angle * DEGREES_TO_RADIANS;
    if (!sprite.m_frameEntries.empty()) {
        if (!GR_Texture_DrawGeneralTPE(FrameEntry(sprite, frame), left, top, width, height, x, y, xScale, yScale,
                                       radians, c1, c2, c3, c4, alpha))
            ReportDrawFailure(&sprite, "Error attempting to draw sprite (14) %s\n");
    } else if (!GR_Texture_DrawGeneral(FrameTextureId(sprite, frame), left, top, width, height, x, y, xScale, yScale,
                                       radians, c1, c2, c3, c4, alpha)) {
        ReportDrawFailure(&sprite, "Error attempting to draw sprite (15) %s\n");
    }
}

void Sprite_DrawPos(CSprite& sprite, int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4, uint32_t colour, float alpha)
{
    if (sprite.m_numFrames < 1 || (HasSequence(sprite) && frame < 0))
        return;
    // Tested before the type here, unlike in Sprite_DrawPart, so a sprite of any type with enabled
    // nine-slice settings raises the error.
    if (NineSliceEnabled(sprite)) {
        KKError("%s", NINE_SLICE_REFUSAL);
        return;
    }
    // Four free corners are drawn through page entries alone; a sprite that has just texture ids
    // draws nothing.
    if (sprite.m_type != SPRITE_TYPE_BITMAP || sprite.m_frameEntries.empty())
        return;
    frame = Sprite_WrapFrame(frame, sprite.m_numFrames);
    if (!GR_Texture_DrawPosTPE(FrameEntry(sprite, frame), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha))
        ReportDrawFailure(&sprite, "Error attempting to draw sprite (5) %s\n");
}

void Sprite_DrawTiled(CSprite& sprite, int32_t frame, float x, float y, float xScale, float yScale, bool horizontal,
                      bool vertical, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                      float alpha)
{
    if (sprite.m_numFrames < 1 || (HasSequence(sprite) && frame < 0))
        return;
    // Vector sprites leave before the nine-slice refusal and before the wrap, so the vector tiler
    // receives the frame as the caller gave it.
    if (sprite.m_type == SPRITE_TYPE_VECTOR) {
        Sprite_DrawVectorTiled(sprite, frame, x, y, xScale, yScale, horizontal, vertical, areaLeft, areaTop, areaWidth,
                               areaHeight, colour, alpha);
        return;
    }
    if (NineSliceEnabled(sprite)) {
        KKError("%s", NINE_SLICE_REFUSAL);
        return;
    }
    if (sprite.m_type != SPRITE_TYPE_BITMAP)
        return;
    frame = Sprite_WrapFrame(frame, sprite.m_numFrames);
    // The origin goes along so that one copy has its origin, not its corner, at (x, y). Repeating
    // within the area is left to the texture draw, and no culling happens here.
    const auto xOrigin = static_cast<float>(sprite.m_xOrigin), yOrigin = static_cast<float>(sprite.m_yOrigin);
    if (!sprite.m_frameEntries.empty()) {
        if (!GR_Texture_DrawTiledTPE(FrameEntry(sprite, frame), xOrigin, yOrigin, x, y, xScale, yScale, horizontal,
                                     vertical, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha))
            ReportDrawFailure(&sprite, "Error attempting to draw sprite (16) %s\n");
    } else if (!GR_Texture_DrawTiled(FrameTextureId(sprite, frame), xOrigin, yOrigin, x, y, xScale, yScale, horizontal,
                                     vertical, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha)) {
        ReportDrawFailure(&sprite, "Error attempting to draw sprite (17) %s\n");
    }
}
