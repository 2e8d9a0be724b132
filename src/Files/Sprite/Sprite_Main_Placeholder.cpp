// The stand-in image of a sprite that could not be had, drawn on a surface of its own.

#include "Files/Sprite/Sprite_Main.h"

#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Sprite/Asset/Sprite_Class.h"

#include <memory>

namespace {
// Draws on a temporary surface, copies the pixels to a bitmap and builds the sprite from that
// copy. The sprite is touched only in the last step, so a failure before it leaves the old image
// in place.
constexpr int32_t kPlaceholderSize = 64;
}

int32_t Sprite_CreatePlaceholder(int32_t index)
{
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr)
        return -1;
    const int32_t surface = GR_Surface_Create(kPlaceholderSize, kPlaceholderSize, -1);
    if (surface < 0)
        return -1;
    if (!GR_Surface_SetTarget(0, surface)) {
        GR_Surface_Free(surface, true);
        return -1;
    }
    constexpr float kCentre = kPlaceholderSize / 2.0f;
    GR_Draw_Circle(kCentre, kCentre, kCentre, false);
    const std::unique_ptr<TBitmap> image = GR_Surface_CopyToBitmap(surface, 0, 0, kPlaceholderSize, kPlaceholderSize);
    // The target is reset before the surface is freed, so later drawing is not left aimed at it.
    GR_Surface_ResetTarget();
    GR_Surface_Free(surface, true);
    if (image == nullptr)
        return -1;
    sprite->CreateFromBitmap(image.get(), true, true, true, false, 0, 0, false);
    return index;
}
