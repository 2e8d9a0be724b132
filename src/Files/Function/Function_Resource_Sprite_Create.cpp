// The sprite built-ins that make, change, save and delete sprites at run time.

#include "Files/Function/Function_Resource_Sprite_Create.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Resource_Sprite_Http.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/Image_PNGWrite.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/FilePaths.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// 1 GiB of pixels.
constexpr int64_t kLargestStripPixels = int64_t{1} << 28;

// Anything above zero counts as true, so 0.3 sets the flag while 0 and -1 leave it clear.
bool Flag(const RValue* args, int32_t index)
{
    return KKGetReal(args, index) > 0.0;
}

// The refusals of sprite_assign and sprite_merge: true (after the error) when a side is missing,
// vector or skeletal.
bool RefusesPair(const char* name, const char* missing, const CSprite* destination, const CSprite* source)
{
    // Both sides are tested before the type checks below, which read m_type through each pointer.
    if (destination == nullptr || source == nullptr) {
        KKErrorText(missing);
        return true;
    }
    // Row k belongs to types[k]. The first text fits "for ... sprites", the second "is a ...
    // sprite", which is why the skeletal pair differs.
    const char* kinds[2][2] = {{"vector", "vector"}, {"skeleton based", "skeleton"}};
    const uint32_t types[2] = {SPRITE_TYPE_VECTOR, SPRITE_TYPE_SKELETON};
    // Both sides are tested for vector before either is tested for skeletal. With a skeletal
    // destination and a vector source, round 0 passes the destination and reports the source as
    // vector, and the skeletal destination is not mentioned.
    for (int k = 0; k < 2; ++k) {
        if (destination->m_type == types[k]) {
            KKError("%s: not supported for %s sprites - destination sprite is a %s sprite", name, kinds[k][0],
                    kinds[k][1]);
            return true;
        }
        if (source->m_type == types[k]) {
            KKError("%s: not supported for %s sprites - source sprite is a %s sprite", name, kinds[k][0], kinds[k][1]);
            return true;
        }
    }
    return false;
}

// RGBA rows of width x height written as a PNG in the save area.
void SavePixels(const char* name, const uint32_t* pixels, int32_t width, int32_t height)
{
    // No row stride is passed, so the rows must lie packed, width pixels of 4 bytes each, with no
    // gap between them.
    write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), width, height);
}
} // namespace

// Answers with the index of the new sprite. For a web address that index comes back while the
// download is still to finish, so a script has to wait for the Image Loaded event before it relies
// on the picture.
void F_SpriteAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    // The two loaders share one signature, so a single call serves files and addresses alike. The
    // fixed false values are precise and preload; arguments 2 and 3 are background removal and
    // smoothing, 4 and 5 the origin.
    const auto add = IsHttpAddress(name) ? Sprite_AddFromUrl : Sprite_Add;
    RValue_SetNumber(result, add(name, KKGetInt32(args, 1), false, Flag(args, 2), Flag(args, 3), false,
                                 KKGetInt32(args, 4), KKGetInt32(args, 5)));
}

// The result tells the cases apart: -1 for an index without a sprite, 1 for a file that loaded, 0
// for a file that did not load and also for a download that has merely been started.
void F_SpriteReplace(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    if (Sprite_Data(index) == nullptr) {
        RValue_SetNumber(result, -1.0);
        return;
    }
    const char* name = KKGetString(args, 1);
    if (IsHttpAddress(name)) {
        // No bounding boxes are invalidated on this path, because the slot still holds the old
        // picture. The completion calls g_SpriteChangedHook once the new one is in. Precise and
        // preload are true here, unlike in sprite_add.
        Sprite_ReplaceFromUrl(index, name, KKGetInt32(args, 2), true, Flag(args, 3), Flag(args, 4), true,
                              KKGetInt32(args, 5), KKGetInt32(args, 6));
        RValue_SetNumber(result, 0.0);
        return;
    }
    const bool loaded = Sprite_Replace(index, name, KKGetInt32(args, 2), true, Flag(args, 3), Flag(args, 4), true,
                                       KKGetInt32(args, 5), KKGetInt32(args, 6));
    if (loaded)
        Sprite_InvalidateBBoxes(index);
    RValue_SetNumber(result, loaded ? 1.0 : 0.0);
}

void F_SpriteDuplicate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    const CSprite* sprite = Sprite_Data(index);
    // The result is set before any check, so a missing, vector or skeletal sprite leaves -1, and
    // only a bitmap copy overwrites it with the new index.
    RValue_SetNumber(result, -1.0);
    if (sprite == nullptr)
        return;
    if (sprite->m_type == SPRITE_TYPE_VECTOR)
        KKError("sprite_duplicate: not supported for vector sprites");
    else if (sprite->m_type == SPRITE_TYPE_SKELETON)
        KKError("sprite_duplicate: not supported for skeleton based sprites");
    else
        RValue_SetNumber(result, Sprite_Duplicate(index));
}

// Copies one sprite over another that already exists. The destination keeps its index, so
// instances that show it need a new bounding box afterwards.
void F_SpriteAssign(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t destination = KKGetInt32(args, 0), source = KKGetInt32(args, 1);
    if (RefusesPair("sprite_assign", "Cannot assign to or from non-existing sprite", Sprite_Data(destination),
                    Sprite_Data(source)))
        return;
    if (!Sprite_Assign(destination, source))
        KKError("Error assigning a sprite.");
    Sprite_InvalidateBBoxes(destination);
}

void F_SpriteMerge(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    // The destination is fetched without const because Merge changes it in place; the source is
    // only read.
    CSprite* destination = Sprite_Data(index);
    const CSprite* source = Sprite_Data(KKGetInt32(args, 1));
    if (RefusesPair("sprite_merge", "Cannot merge to or from non-existing sprite", destination, source))
        return;
    destination->Merge(*source);
    Sprite_InvalidateBBoxes(index);
}

// Gives -1 when the index holds no sprite, otherwise 1 or 0 for whether Sprite_Delete succeeded.
void F_SpriteDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    if (Sprite_Data(index) == nullptr) {
        RValue_SetNumber(result, -1.0);
        return;
    }
    RValue_SetNumber(result, Sprite_Delete(index) ? 1.0 : 0.0);
    // Instances still showing the index lose the box of the sprite that is gone.
    Sprite_InvalidateBBoxes(index);
}

void F_SpriteCreateFromSurface(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The slot is taken and its index stored as the result before the surface is read, so the
    // script gets an index even where the copy yields no bitmap. Arguments 0 to 4 go to the
    // surface copy, 5 and 6 are the flags, 7 and 8 the origin.
    const int32_t index = Sprite_AddEmpty();
    RValue_SetNumber(result, index);
    const std::unique_ptr<TBitmap> bitmap = GR_Surface_CopyToBitmap(
        KKGetInt32(args, 0), KKGetInt32(args, 1), KKGetInt32(args, 2), KKGetInt32(args, 3), KKGetInt32(args, 4));
    if (bitmap == nullptr)
        return;
    // Kept in a variable because it is passed twice, once as it is and once negated as the last
    // argument. The two must stay opposites: with argument 5 at 1 the call gets true and false,
    // with 0 it gets false and true.
    const bool removeBackground = Flag(args, 5);
    Sprite_Data(index)->CreateFromBitmap(bitmap.get(), true, removeBackground, Flag(args, 6), false,
                                         KKGetInt32(args, 7), KKGetInt32(args, 8), !removeBackground);
}

// Adds a surface copy to a sprite that exists. A missing sprite or a failed copy ends the call
// quietly, while a sprite of the wrong sort raises an error.
void F_SpriteAddFromSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr)
        return;
    // Refuses everything that is not a bitmap sprite, so a skeletal one gets the same message
    // about vector sprites.
    if (sprite->m_type != SPRITE_TYPE_BITMAP) {
        KKError("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    // Sprites that hold no bitmaps of their own are turned away here, before any surface is read;
    // as the message says, a duplicate is what the script should pass.
    if (sprite->m_bitmaps.empty()) {
        KKError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    // The copy is owned here and freed on return, after AddFromBitmap has worked from the raw
    // pointer.
    const std::unique_ptr<TBitmap> bitmap = GR_Surface_CopyToBitmap(
        KKGetInt32(args, 1), KKGetInt32(args, 2), KKGetInt32(args, 3), KKGetInt32(args, 4), KKGetInt32(args, 5));
    if (bitmap == nullptr)
        return;
    const bool removeBackground = Flag(args, 6);
    sprite->AddFromBitmap(bitmap.get(), removeBackground, Flag(args, 7), !removeBackground);
    Sprite_InvalidateBBoxes(index);
}

void F_SpriteSetAlphaFromSprite(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = Sprite_Data(KKGetInt32(args, 0));
    const CSprite* source = Sprite_Data(KKGetInt32(args, 1));
    if (sprite == nullptr || source == nullptr)
        return;
    // The sprite to change is tested first, so when both are of the wrong type only that one is
    // reported. A missing sprite on either side was already passed over without a message.
    if (sprite->m_type != SPRITE_TYPE_BITMAP)
        KKError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector "
                "sprite");
    else if (source->m_type != SPRITE_TYPE_BITMAP)
        KKError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency "
                "from is a vector sprite");
    else
        sprite->SetAlphaFromSprite(*source);
}

void F_SpriteSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CSprite* sprite = Sprite_Data(KKGetInt32(args, 0));
    if (sprite == nullptr)
        return;
    if (sprite->m_type != SPRITE_TYPE_BITMAP) {
        KKError("sprite_save: not supported for vector sprites");
        return;
    }
    // The bitmap may be absent or invalid even for a valid sprite, so both are tested before its
    // pixels are touched.
    const CBitmap32* bitmap = sprite->GetFrameBitmap(KKGetInt32(args, 1));
    if (bitmap == nullptr || !bitmap->IsValid()) {
        DebugConsole.Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    // The bitmap's own size: a frame read back from a shrunk page is smaller than the sprite.
    SavePixels(KKGetString(args, 2), bitmap->GetData().second, bitmap->GetWidth(), bitmap->GetHeight());
}

// Lays all frames side by side in one image, frame 0 at the left, each in a cell of the sprite's
// size. Four frames of 32 x 16 give a strip of 128 x 16.
void F_SpriteSaveStrip(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CSprite* sprite = Sprite_Data(KKGetInt32(args, 0));
    if (sprite == nullptr || RValue_Kind(args[1]) != KIND_STRING || sprite->m_numFrames < 1)
        return;
    if (sprite->m_type != SPRITE_TYPE_BITMAP) {
        KKError("sprite_save_strip: not supported for vector sprites");
        return;
    }
    const int32_t width = sprite->m_width, height = sprite->m_height;
    // Widened to 64 bits before the multiplication, since the product of two 32-bit values can
    // exceed 32 bits.
    const int64_t stripWidth = int64_t{sprite->m_numFrames} * width;
    if (width < 1 || height < 1)
        return;
    // The limit itself is allowed. At 512 x 512, 1024 frames make exactly 268435456 pixels and
    // pass; one frame more is refused before any memory is taken.
    if (stripWidth * height > kLargestStripPixels) {
        DebugConsole.Output("sprite_save_strip() failed - the strip is too large\n");
        return;
    }
    // Alpha sits in the top byte, so each pixel starts as opaque black and stays so where no frame
    // covers it.
    std::vector<uint32_t> strip(static_cast<size_t>(stripWidth * height), 0xFF000000u);
    for (int32_t frame = 0; frame < sprite->m_numFrames; ++frame) {
        // One frame without a bitmap gives up the whole strip. Nothing has been written by then,
        // as the file is saved only after the loop.
        const CBitmap32* bitmap = sprite->GetFrameBitmap(frame);
        if (bitmap == nullptr || !bitmap->IsValid()) {
            DebugConsole.Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        // Within the frame's cell: a bitmap larger than the sprite is cut, a smaller one leaves black.
        const int32_t rows = std::min(height, bitmap->GetHeight()), columns = std::min(width, bitmap->GetWidth());
        // Source and strip have different row lengths: the bitmap advances by its own width, the
        // strip by stripWidth. With four frames of 32 x 16, row 3 of frame 2 lands at 3 * 128 + 2
        // * 32 = 448.
        const uint32_t* pixels = bitmap->GetData().second;
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(&strip[static_cast<size_t>(y * stripWidth + int64_t{frame} * width)],
                        pixels + static_cast<size_t>(y) * bitmap->GetWidth(), static_cast<size_t>(columns) * 4);
    }
    // The narrowing loses nothing: height is at least 1, so the pixel limit also holds stripWidth
    // to 2^28.
    SavePixels(KKGetString(args, 1), strip.data(), static_cast<int32_t>(stripWidth), height);
}
