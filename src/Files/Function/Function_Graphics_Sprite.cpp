// The sprite drawing built-ins: thin faces of the sprite draw family. A negative sub-image asks
// for the calling instance's own frame.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Graphics_Family.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Object/Object_CurrentDraw.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns script arguments into calls on the sprite drawing routines. A handler typically settles
// the frame first, then looks the sprite up through CheckedSprite, refuses unsupported sprite
// types through TypeAllowed, and only then reads the remaining arguments and draws. The simple and
// extended forms keep a fractional frame, while the part, general, stretched and tiled forms use a
// whole one. The extended and self forms also publish the calling instance in
// g_CurrentDrawInstance while they draw. InitSpriteDrawFunctions ties the script names to the
// handlers.
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr const char* NO_SPRITE = "Trying to draw non-existing sprite.";

float F(const RValue* args, int index)
{
    return KKGetFloat(args, index);
}

uint32_t Colour(const RValue* args, int index)
{
    // The cast keeps the bit pattern, so a script value of -1 becomes 0xFFFFFFFF.
    return static_cast<uint32_t>(KKGetInt32(args, index));
}

// Stands in for the alpha in forms that have no alpha argument. The forms that do take one pass it
// on without mixing this value in.
float DrawAlpha()
{
    return static_cast<float>(GR_GetAlpha());
}

// Frame rule F: a negative sub-image is the instance's image index.
float FloatFrame(const RValue* args, CInstance* self)
{
    // With an image index of 2.75, a sub-image of -1 gives 2.75, fraction included. Without an
    // instance the negative value goes on to the draw call unchanged.
    const float subImage = KKGetFloat(args, 1);
    return subImage < 0 && self != nullptr ? self->GetImageIndex() : subImage;
}

// Frame rule I: a negative sub-image is the floor of the instance's image index.
int32_t IntegerFrame(const RValue* args, CInstance* self)
{
    const int32_t subImage = KKGetInt32(args, 1);
    // Without an instance there is no image index to fall back on, so the negative value is
    // returned as it is.
    if (subImage >= 0 || self == nullptr)
        return subImage;
    // Floor and a plain cast differ below zero: -0.25 becomes -1 here, where a cast would give 0.
    const double index = std::floor(static_cast<double>(self->GetImageIndex()));
    // Only NaN differs from itself, and it becomes frame 0. The clamp has to come before the cast,
    // because converting a double outside the int32 range is undefined; 3e9 ends as 2147483647.
    return index == index ? static_cast<int32_t>(std::clamp(index, -2147483648.0, 2147483647.0)) : 0;
}

// The sprite of argument 0 after the existence check (and, when asked, the record check); null
// after raising the error.
CSprite* CheckedSprite(const RValue* args, bool recordCheck)
{
    const int32_t index = KKGetInt32(args, 0);
    if (!Sprite_Exists(index)) {
        KKError("%s", NO_SPRITE);
        return nullptr;
    }
    CSprite* sprite = Sprite_Data(index);
    // With recordCheck false, a sprite that exists but has no record comes back as null without an
    // error, so callers must test the pointer either way.
    if (sprite == nullptr && recordCheck)
        KKError("Unable to render sprite %d\n", index);
    return sprite;
}

// The refusals of the part, general and pos functions (vector and skeletal) or of the stretched and
// tiled ones (skeletal only); false after raising the error.
bool TypeAllowed(const CSprite* sprite, const char* function, bool vectorAllowed)
{
    // The sprite is dereferenced at once, so callers test it for null first and rely on the short
    // circuit of || to keep that order.
    if (sprite->m_type == SPRITE_TYPE_VECTOR && !vectorAllowed) {
        KKError("%s: not supported for vector sprites", function);
        return false;
    }
    if (sprite->m_type == SPRITE_TYPE_SKELETON) {
        KKError("%s: not supported for skeleton based sprites", function);
        return false;
    }
    return true;
}

// Sets the current drawing instance for the length of a draw.
class DrawingInstance {
public:
    // The destructor sets null instead of putting back an earlier instance, so these guards must
    // not be nested: the inner one would clear the pointer for the rest of the outer draw.
    explicit DrawingInstance(CInstance* self) { g_CurrentDrawInstance = self; }
    ~DrawingInstance() { g_CurrentDrawInstance = nullptr; }
    // A copy would clear the global pointer when it was destroyed, possibly before the draw had
    // ended.
    DrawingInstance(const DrawingInstance&) = delete;
    DrawingInstance& operator=(const DrawingInstance&) = delete;
};

// Sets no current drawing instance, unlike draw_sprite_ext, and passes neither colour nor alpha to
// Sprite_DrawSimple.
void DrawSprite(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float subImage = FloatFrame(args, self);
    if (CSprite* sprite = CheckedSprite(args, true))
        Sprite_DrawSimple(*sprite, subImage, F(args, 2), F(args, 3));
}

void DrawSpriteExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float subImage = FloatFrame(args, self);
    CSprite* sprite = CheckedSprite(args, true);
    if (sprite == nullptr)
        return;
    const float x = F(args, 2), y = F(args, 3), xScale = F(args, 4), yScale = F(args, 5), angle = F(args, 6);
    const uint32_t colour = Colour(args, 7);
    const float alpha = F(args, 8);
    // The guard needs a name: an unnamed temporary would be destroyed at the semicolon, before
    // Sprite_Draw runs. The arguments are already read by now, so the pointer is set for the draw
    // alone.
    DrawingInstance drawing(self);
    Sprite_Draw(*sprite, subImage, x, y, xScale, yScale, angle, colour, alpha);
}

void DrawSelf(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    // A missing instance and a sprite index without a record end in the same error. The image
    // index is used directly, with no negative-frame rule.
    CSprite* sprite = self != nullptr ? Sprite_Data(self->m_spriteIndex) : nullptr;
    if (sprite == nullptr) {
        KKError("%s", NO_SPRITE);
        return;
    }
    DrawingInstance drawing(self);
    Sprite_Draw(*sprite, self->GetImageIndex(), self->m_x, self->m_y, self->m_imageXScale, self->m_imageYScale,
                self->m_imageAngle, self->m_imageBlend, self->m_imageAlpha);
}

void DrawSpritePart(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const int32_t frame = IntegerFrame(args, self);
    CSprite* sprite = CheckedSprite(args, false);
    if (sprite == nullptr || !TypeAllowed(sprite, "draw_sprite_part", false))
        return;
    // Scale 1 by 1, white and the global alpha fill the places that draw_sprite_part_ext takes
    // from arguments 8 to 11.
    Sprite_DrawPart(*sprite, frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1, 1, WHITE,
                    DrawAlpha());
}

void DrawSpritePartExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const int32_t frame = IntegerFrame(args, self);
    CSprite* sprite = CheckedSprite(args, false);
    if (sprite == nullptr || !TypeAllowed(sprite, "draw_sprite_part_ext", false))
        return;
    Sprite_DrawPart(*sprite, frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                    F(args, 9), Colour(args, 10), F(args, 11));
}

void DrawSpriteGeneral(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const int32_t frame = IntegerFrame(args, self);
    CSprite* sprite = CheckedSprite(args, false);
    if (sprite == nullptr || !TypeAllowed(sprite, "draw_sprite_general", false))
        return;
    // Nine floats come first, then four separate colours in arguments 11 to 14, then one alpha for
    // the whole draw.
    Sprite_DrawGeneral(*sprite, frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                       F(args, 8), F(args, 9), F(args, 10), Colour(args, 11), Colour(args, 12), Colour(args, 13),
                       Colour(args, 14), F(args, 15));
}

void Stretched(CInstance* self, RValue* args, const char* function, bool given)
{
    const int32_t frame = IntegerFrame(args, self);
    CSprite* sprite = CheckedSprite(args, true);
    if (sprite == nullptr || !TypeAllowed(sprite, function, true))
        return;
    // The plain form is registered with 6 arguments, indices 0 to 5, so indices 6 and 7 may be
    // read only when given is true.
    const uint32_t colour = given ? Colour(args, 6) : WHITE;
    const float alpha = given ? F(args, 7) : DrawAlpha();
    Sprite_DrawStretched(*sprite, frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), colour, alpha);
}

void DrawSpriteStretched(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Stretched(self, args, "draw_sprite_stretched", false);
}

void DrawSpriteStretchedExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Stretched(self, args, "draw_sprite_stretched_ext", true);
}

// Tiled over the whole room from (x, y); nothing at all without a current room.
void Tiled(CInstance* self, RValue* args, const char* function, bool given)
{
    // The room is tested before the arguments are looked at, so without a room even a bad sprite
    // index raises no error.
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    const int32_t frame = IntegerFrame(args, self);
    CSprite* sprite = CheckedSprite(args, true);
    if (sprite == nullptr || !TypeAllowed(sprite, function, true))
        return;
    // The plain form has only arguments 0 to 3; scale, colour and alpha from 4 to 7 are read just
    // for the extended form.
    const float xScale = given ? F(args, 4) : 1, yScale = given ? F(args, 5) : 1;
    const uint32_t colour = given ? Colour(args, 6) : WHITE;
    const float alpha = given ? F(args, 7) : DrawAlpha();
    Sprite_DrawTiled(*sprite, frame, F(args, 2), F(args, 3), xScale, yScale, true, true, 0, 0,
                     static_cast<float>(room->m_width), static_cast<float>(room->m_height), colour, alpha);
}

void DrawSpriteTiled(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Tiled(self, args, "draw_sprite_tiled", false);
}

void DrawSpriteTiledExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Tiled(self, args, "draw_sprite_tiled_ext", true);
}

void DrawSpritePos(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = Sprite_Data(KKGetInt32(args, 0));
    if (sprite == nullptr) {
        KKError("%s", NO_SPRITE);
        return;
    }
    if (!TypeAllowed(sprite, "draw_sprite_pos", false))
        return;
    // The sub-image is passed as it stands, without either frame rule, since this handler does not
    // use the calling instance. The colour has its top byte set too, unlike WHITE.
    Sprite_DrawPos(*sprite, KKGetInt32(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                   F(args, 8), F(args, 9), 0xFFFFFFFFu, F(args, 10));
}

} // namespace

// Each count is one more than the highest argument index its handler reads: draw_sprite_general
// reads up to index 15 and is registered with 16. Change the two together.
void InitSpriteDrawFunctions()
{
    Function_Add("draw_sprite", DrawSprite, 4);
    Function_Add("draw_sprite_ext", DrawSpriteExt, 9);
    Function_Add("draw_self", DrawSelf, 0);
    Function_Add("draw_sprite_part", DrawSpritePart, 8);
    Function_Add("draw_sprite_part_ext", DrawSpritePartExt, 12);
    Function_Add("draw_sprite_general", DrawSpriteGeneral, 16);
    Function_Add("draw_sprite_stretched", DrawSpriteStretched, 6);
    Function_Add("draw_sprite_stretched_ext", DrawSpriteStretchedExt, 8);
    Function_Add("draw_sprite_tiled", DrawSpriteTiled, 4);
    Function_Add("draw_sprite_tiled_ext", DrawSpriteTiledExt, 8);
    Function_Add("draw_sprite_pos", DrawSpritePos, 11);
}
