// The sprite built-ins: sprites queried and reshaped at run time, and their pages moved on and
// off the device.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Function/Function_Resource_Sprite_Create.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

#include <cmath>
#include <cstdint>

namespace {
// Script functions that read and change sprites and move their texture pages on and off the
// device. Handlers turn the first argument into a sprite through Sprite_Data and cope with null,
// either silently or with a console line. Changes to a sprite's origin, box or mask end in
// Sprite_InvalidateBBoxes, because instances in the room keep collision data that depends on them.
// Prefetch and flush share one path and differ in the PageAction they pass and in whether drawing
// is flushed first. InitSpriteFunctions binds all of it to script names, along with functions
// declared elsewhere.
CSprite* ArgSprite(const RValue* args, int32_t index = 0)
{
    return Sprite_Data(KKGetInt32(args, index));
}

// Queries answer -1 for a missing sprite.
template <double (*Read)(const CSprite&)>
void F_SpriteQuery(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // One template serves all the plain getters. The Read callback gets a reference and needs no
    // null check, since it is called only for a sprite that was found.
    const CSprite* sprite = ArgSprite(args);
    RValue_SetNumber(result, sprite != nullptr ? Read(*sprite) : -1.0);
}

double FrameCount(const CSprite& s)
{
    return s.m_numFrames;
}
double Width(const CSprite& s)
{
    return s.m_width;
}
double Height(const CSprite& s)
{
    return s.m_height;
}
double XOffset(const CSprite& s)
{
    return s.m_xOrigin;
}
double YOffset(const CSprite& s)
{
    return s.m_yOrigin;
}
double BBoxMode(const CSprite& s)
{
    return s.m_bboxMode;
}
double BBoxLeft(const CSprite& s)
{
    return std::trunc(s.m_bboxLeft);
}
double BBoxRight(const CSprite& s)
{
    return std::trunc(s.m_bboxRight);
}
double BBoxTop(const CSprite& s)
{
    return std::trunc(s.m_bboxTop);
}
double BBoxBottom(const CSprite& s)
{
    return std::trunc(s.m_bboxBottom);
}

void F_SpriteExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Sprite_Exists(KKGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_SpriteGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    KKSetString(result, Sprite_GetName(KKGetInt32(args, 0)));
}

// The variant of ArgSprite for the speed functions: the result is the same, but a missing sprite
// is also reported on the console.
CSprite* SpriteOrNotFound(const RValue* args)
{
    CSprite* sprite = ArgSprite(args);
    if (sprite == nullptr)
        DebugConsole.Output("Sprite id %d not found\n", KKGetInt32(args, 0));
    return sprite;
}

void F_SpriteGetSpeed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CSprite* sprite = SpriteOrNotFound(args);
    RValue_SetNumber(result, sprite != nullptr ? sprite->m_playbackSpeed : -1.0);
}

void F_SpriteGetSpeedType(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CSprite* sprite = SpriteOrNotFound(args);
    RValue_SetNumber(result, sprite != nullptr ? sprite->m_playbackSpeedType : -1.0);
}

// Speed and speed type are set together, so script has to pass both. A missing sprite changes
// nothing beyond the console line.
void F_SpriteSetSpeed(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CSprite* sprite = SpriteOrNotFound(args)) {
        sprite->m_playbackSpeed = KKGetFloat(args, 1);
        sprite->m_playbackSpeedType = static_cast<uint32_t>(KKGetInt32(args, 2));
    }
}

// Stands behind names that must be callable but do no work here: sprite_get_tpe,
// sprite_set_cache_size and sprite_set_cache_size_ext. The arguments are ignored.
void F_AnswerZero(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, 0.0);
}

void F_SpriteSetOffset(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = ArgSprite(args);
    if (sprite == nullptr)
        return;
    sprite->m_xOrigin = KKGetInt32(args, 1);
    sprite->m_yOrigin = KKGetInt32(args, 2);
    // Runs after both origin fields are written, so the box is worked out from the new origin.
    sprite->ComputeBoundingBox();
    // Comes last, once the sprite is in its final state. Without it instances would keep boxes
    // worked out from the old origin.
    Sprite_InvalidateBBoxes(KKGetInt32(args, 0));
}

void F_SpriteSetBBoxMode(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = ArgSprite(args);
    if (sprite == nullptr)
        return;
    sprite->SetBBoxMode(KKGetInt32(args, 1));
    // Takes the sprite's index, not its pointer, since instances refer to their sprite by index.
    Sprite_InvalidateBBoxes(KKGetInt32(args, 0));
}

// The four edges go to SetBBox in the order script gives them. The instances are marked
// afterwards, as for the other changes of shape.
void F_SpriteSetBBox(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = ArgSprite(args);
    if (sprite == nullptr)
        return;
    sprite->SetBBox(KKGetFloat(args, 1), KKGetFloat(args, 2), KKGetFloat(args, 3), KKGetFloat(args, 4));
    Sprite_InvalidateBBoxes(KKGetInt32(args, 0));
}

void F_SpriteCollisionMask(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = ArgSprite(args);
    // A sprite without frames has nothing to build a mask from, so the call ends quietly, before
    // the type is looked at.
    if (sprite == nullptr || sprite->m_numFrames < 1)
        return;
    if (sprite->m_type != SPRITE_TYPE_BITMAP) {
        KKError("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    const int32_t shape = KKGetInt32(args, 7);
    // Shape 1 is the only one that turns precise collision off; 0, 2 and the rest turn it on.
    sprite->m_precise = shape != 1;
    // Moves the tolerance into the top byte of a 32-bit value: 1 becomes 0x01000000 and 255
    // becomes 0xFF000000. Only the low 8 bits survive, so 256 becomes 0. The cast to unsigned
    // comes first to keep the shift well defined.
    const auto tolerance = static_cast<uint32_t>(KKGetInt32(args, 8)) << 24;
    sprite->CollisionMask(KKGetBool(args, 1), KKGetInt32(args, 2), KKGetFloat(args, 3), KKGetFloat(args, 4),
                          KKGetFloat(args, 5), KKGetFloat(args, 6), shape, tolerance);
    Sprite_InvalidateBBoxes(KKGetInt32(args, 0));
}

// The texture-page work shared by the prefetch and flush built-ins: their names and device call.
struct PageAction {
    // Used only as the prefix of console messages.
    const char* name;
    // The device call, made once per frame with a page that is not null.
    void (*apply)(TexturePage* page);
};

// The single and multi forms use the same device calls; they have separate entries so that
// messages name the function script called.
constexpr PageAction kPrefetch{"sprite_prefetch", GR_D3D_PrefetchTexture};
constexpr PageAction kFlush{"sprite_flush", GR_D3D_EvictTexture};
constexpr PageAction kPrefetchMulti{"sprite_prefetch_multi", GR_D3D_PrefetchTexture};
constexpr PageAction kFlushMulti{"sprite_flush_multi", GR_D3D_EvictTexture};

void ApplyToFrames(const CSprite& sprite, const PageAction& action)
{
    for (int32_t frame = 0; frame < sprite.m_numFrames; ++frame) {
        const SpriteTextureRef ref = sprite.GetTexture(frame);
        // A frame finds its texture in one of two ways: through its texture page entry when it has
        // one, otherwise by the id held in the reference.
        const int32_t id = ref.entry != nullptr ? TexturePageEntry_Read(ref.entry).texture : ref.textureId;
        // Frames whose id has no page are skipped. Frames that share a page are not merged, so ten
        // frames on one page make ten calls for it.
        if (TexturePage* page = GR_Texture_GetTexture(id))
            action.apply(page);
    }
}

// True for a bitmap sprite; the other kinds print their line.
bool ApplyToSprite(const CSprite& sprite, int32_t index, const PageAction& action)
{
    // The type is settled before any frame is touched, so an unsupported sprite causes no device
    // calls. The index is needed only for the message.
    if (sprite.m_type == SPRITE_TYPE_VECTOR) {
        DebugConsole.Output("%s: not supported for vector sprites (sprite id %d)\n", action.name, index);
        return false;
    }
    // Only prints: a skeleton with three pages gives three lines, one without a skeleton gives
    // one. Both end in false, which the callers turn into the result -1.
    if (sprite.m_type == SPRITE_TYPE_SKELETON) {
        // The skeletal kit makes no atlas textures yet: every page of a skeleton is invalid.
        if (sprite.m_skeleton == nullptr)
            DebugConsole.Output("%s: spine sprite does not have skeleton (sprite id %d)\n", action.name, index);
        else
            for (size_t i = 0; i < sprite.m_skeleton->pages.size(); ++i)
                DebugConsole.Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", action.name, index);
        return false;
    }
    ApplyToFrames(sprite, action);
    return true;
}

// The result is 0 when the pages were handled and also when the sprite is missing; -1 is left for
// vector and skeletal sprites. Script cannot read 0 as proof that the sprite exists.
void PrefetchOrFlush(RValue* result, RValue* args, const PageAction& action, bool flushBatch)
{
    RValue_SetNumber(result, -1.0);
    const int32_t index = KKGetInt32(args, 0);
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) {
        DebugConsole.Output("%s: Sprite id %d not found\n", action.name, index);
        RValue_SetNumber(result, 0.0);
        return;
    }
    // Flushing passes true, so that drawing already queued goes out before its textures are
    // evicted. Prefetching removes nothing and passes false.
    if (flushBatch)
        GR_D3D_Flush();
    if (ApplyToSprite(*sprite, index, action))
        RValue_SetNumber(result, 0.0);
}

// A vector or skeletal element ends the walk with the result -1.
void PrefetchOrFlushMulti(RValue* result, RValue* args, const PageAction& action, bool flushBatch)
{
    RValue_SetNumber(result, -1.0);
    // The kind is tested before pArray is read, because the pointer has meaning only for an array
    // value. Both failures here leave the result at -1.
    if (RValue_Kind(args[0]) != KIND_ARRAY) {
        DebugConsole.Output("%s: parameter should be array of sprite indices\n", action.name);
        return;
    }
    RefDynamicArrayOfRValue* array = args[0].pArray;
    if (array == nullptr) {
        DebugConsole.Output("%s: array parameter invalid\n", action.name);
        return;
    }
    // Done once ahead of the loop, not per sprite, and only after the array has been accepted.
    if (flushBatch)
        GR_D3D_Flush();
    // A missing sprite is reported and skipped, an unsupported one stops the walk. For bitmap,
    // missing, vector, bitmap the first is handled, the second prints a line, the third ends the
    // call with -1 and the fourth is not reached. Work already done is not undone.
    for (int32_t i = 0; i < array->GetLength(); ++i) {
        const int32_t index = RValue_ToInt32(array->GetItem(i));
        const CSprite* sprite = Sprite_Data(index);
        if (sprite == nullptr) {
            DebugConsole.Output("%s: Sprite id %d not found\n", action.name, index);
            continue;
        }
        if (!ApplyToSprite(*sprite, index, action))
            return;
    }
    RValue_SetNumber(result, 0.0);
}

void F_SpritePrefetch(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    PrefetchOrFlush(result, args, kPrefetch, false);
}

void F_SpriteFlush(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    PrefetchOrFlush(result, args, kFlush, true);
}

void F_SpritePrefetchMulti(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    PrefetchOrFlushMulti(result, args, kPrefetchMulti, false);
}

void F_SpriteFlushMulti(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    PrefetchOrFlushMulti(result, args, kFlushMulti, true);
}

// Walks one of the room's instance lists through m_pRoomNext. An instance matches by m_spriteIndex
// alone.
void MarkInstances(CInstance* head, int32_t sprite)
{
    for (CInstance* instance = head; instance != nullptr; instance = instance->m_pRoomNext)
        if (instance->m_spriteIndex == sprite) {
            // Two records go stale together: the instance's own box, marked by this flag, and its
            // place in the collision structure, marked by the call below. The work of updating
            // them is left for later.
            instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
            Collision_MarkDirty(instance);
        }
}
} // namespace

// Has to be called after a change to a sprite's origin, box or mask. Without a current room there
// are no lists to walk and the call does nothing.
void Sprite_InvalidateBBoxes(int32_t sprite)
{
    if (Run_CurrentRoom == nullptr)
        return;
    MarkInstances(Run_CurrentRoom->m_pActiveHead, sprite);
    // Deactivated instances are marked too, so one that is activated later does not come back with
    // a box from before the change.
    MarkInstances(Run_CurrentRoom->m_pDeactiveHead, sprite);
}

// The handlers in this file do not look at argc, so the count given here must cover the highest
// argument they read: sprite_collision_mask reads args 0 to 8 and is registered with 9.
void InitSpriteFunctions()
{
    const bool newer = Runner_IsNewerGame();
    Function_Add("sprite_exists", F_SpriteExists, 1);
    Function_Add("sprite_get_name", F_SpriteGetName, 1);
    Function_Add("sprite_get_number", F_SpriteQuery<FrameCount>, 1);
    Function_Add("sprite_get_width", F_SpriteQuery<Width>, 1);
    Function_Add("sprite_get_height", F_SpriteQuery<Height>, 1);
    Function_Add("sprite_get_xoffset", F_SpriteQuery<XOffset>, 1);
    Function_Add("sprite_get_yoffset", F_SpriteQuery<YOffset>, 1);
    Function_Add("sprite_get_bbox_mode", F_SpriteQuery<BBoxMode>, 1);
    Function_Add("sprite_get_bbox_left", F_SpriteQuery<BBoxLeft>, 1);
    Function_Add("sprite_get_bbox_right", F_SpriteQuery<BBoxRight>, 1);
    Function_Add("sprite_get_bbox_top", F_SpriteQuery<BBoxTop>, 1);
    Function_Add("sprite_get_bbox_bottom", F_SpriteQuery<BBoxBottom>, 1);
    // The speed functions exist only for newer games. Their setter is registered further down
    // under the same condition.
    if (newer) {
        Function_Add("sprite_get_speed", F_SpriteGetSpeed, 1);
        Function_Add("sprite_get_speed_type", F_SpriteGetSpeedType, 1);
    }
    Function_Add("sprite_get_tpe", F_AnswerZero, 2);
    Function_Add("sprite_add", F_SpriteAdd, 6);
    Function_Add("sprite_replace", F_SpriteReplace, 7);
    Function_Add("sprite_duplicate", F_SpriteDuplicate, 1);
    Function_Add("sprite_assign", F_SpriteAssign, 2);
    Function_Add("sprite_merge", F_SpriteMerge, 2);
    Function_Add("sprite_delete", F_SpriteDelete, 1);
    Function_Add("sprite_create_from_surface", F_SpriteCreateFromSurface, 9);
    Function_Add("sprite_add_from_surface", F_SpriteAddFromSurface, 8);
    Function_Add("sprite_set_offset", F_SpriteSetOffset, 3);
    Function_Add("sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2);
    Function_Add("sprite_set_bbox", F_SpriteSetBBox, 5);
    Function_Add("sprite_collision_mask", F_SpriteCollisionMask, 9);
    Function_Add("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2);
    if (newer)
        Function_Add("sprite_set_speed", F_SpriteSetSpeed, 3);
    // The nine-slice functions have their own registration, called from here so that the sprite
    // family is set up by one call.
    InitSpriteNineSliceFunctions();
    Function_Add("sprite_save", F_SpriteSave, 3);
    Function_Add("sprite_save_strip", F_SpriteSaveStrip, 2);
    Function_Add("sprite_prefetch", F_SpritePrefetch, 1);
    Function_Add("sprite_flush", F_SpriteFlush, 1);
    Function_Add("sprite_prefetch_multi", F_SpritePrefetchMulti, 1);
    Function_Add("sprite_flush_multi", F_SpriteFlushMulti, 1);
    // Both cache-size names keep their argument counts, 2 and 3, though the shared handler only
    // answers 0.
    Function_Add("sprite_set_cache_size", F_AnswerZero, 2);
    Function_Add("sprite_set_cache_size_ext", F_AnswerZero, 3);
}
