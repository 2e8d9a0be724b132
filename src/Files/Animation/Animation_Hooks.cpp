// The seams through which sprites and instances reach skeletal animation.

#include "Files/Animation/Animation_Hooks.h"

#include "Files/Animation/SkeletonDraw.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Object/Object_CurrentDraw.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_SkeletonHooks.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_SkeletonHooks.h"
#include "Files/Animation/Skeleton/SkeletonData.h"
#include "Platform/WrapFloat.h"

#include <cmath>
#include <vector>

namespace {
// Turns a sprite's skeleton block into a record that the caller owns. On failure it returns null,
// with the reason in error.
CSkeletonSprite* LoadBlock(const SkeletonSpriteData& block, std::string& error)
{
    std::vector<SkeletonPageBlob> pages;
    // The list is local, so its array is gone once this function returns; the loader gets a
    // pointer to it for the length of the call only.
    for (const SkeletonSpriteData::Page& page : block.pages)
        pages.push_back({page.image, page.size, page.width, page.height});
    auto* record = new CSkeletonSprite();
    CSkeletonSprite_LoadFromChunk(record, block.json, static_cast<int32_t>(block.jsonLength), block.atlas,
                                  static_cast<int32_t>(block.atlasLength), pages.data(),
                                  static_cast<uint32_t>(pages.size()));
    if (CSkeletonSprite_IsLoaded(record))
        return record;
    // The text must be copied out before the record that holds it is deleted.
    error = record->error;
    delete record;
    return nullptr;
}

// Works as LoadBlock does but from a path, and a failure is told by null alone, with no error
// text.
CSkeletonSprite* LoadFile(const char* path)
{
    auto* record = new CSkeletonSprite();
    CSkeletonSprite_LoadFromPath(record, path);
    if (CSkeletonSprite_IsLoaded(record))
        return record;
    delete record;
    return nullptr;
}

// A pose or draw under way on the sprite's data (whose event deleted or replaced the sprite) keeps it
// until it ends.
void FreeSkeletonSprite(CSkeletonSprite* record)
{
    Skeleton_DeleteWhenUnused(record);
}

// Gives null for an instance without a skeleton, which the collision functions below take as no
// hit. The cast relies on the pointer having come from CreateInstanceSkeleton or
// CopyInstanceSkeleton.
CSkeletonInstance* RecordOf(CInstance* instance)
{
    return static_cast<CSkeletonInstance*>(instance->GetSkeletonAnimation());
}

// The instance's frame, its image index wrapped into its track-0 animation, and its placement.
SkeletonPlacement PlacementOf(CInstance* instance, const CSkeletonInstance* record)
{
    const CSprite* sprite = Sprite_Data(instance->m_spriteIndex);
    const float frames = CSkeletonInstance_GetFrameCount(record, sprite, 0);
    return {WrapFloat(instance->GetImageIndex(), frames),
            instance->m_x,
            instance->m_y,
            instance->m_imageXScale,
            instance->m_imageYScale,
            instance->m_imageAngle};
}

// Draws the sprite's skeleton in one of two ways. If the instance now drawing has a skeleton
// record, that record supplies the frame count and becomes the owner for the draw. Otherwise the
// frame is worked out from the sprite's own first animation and the draw has no owner.
void DrawSprite(CSprite* sprite, float subImage, float x, float y, float xscale, float yscale, float angle,
                uint32_t colour, float alpha)
{
    if (sprite->m_skeletonSprite == nullptr)
        return;
    CInstance* owner = g_CurrentDrawInstance;
    const CSkeletonInstance* record = owner != nullptr ? RecordOf(owner) : nullptr;
    float frame;
    if (record != nullptr) {
        frame = WrapFloat(subImage, CSkeletonInstance_GetFrameCount(record, sprite, 0));
    } else {
        const skel::SkeletonData* data = sprite->m_skeletonSprite->data.get();
        // For speed type 1 the game speed is the rate and the sprite's own speed is not read; for
        // other types the sprite's speed is used as it is.
        const double speed = sprite->m_playbackSpeedType == 1 ? GameSpeedTimer::GetFPS() : sprite->m_playbackSpeed;
        // Data that is absent or has no animations counts as a duration of 0, which keeps front()
        // from being called on an empty list.
        const float duration = data != nullptr && !data->animations.empty() ? data->animations.front()->duration : 0;
        // Rate times seconds: a 2 second animation at speed 15 has 30 frames.
        const auto frames = static_cast<float>(speed * duration);
        frame = static_cast<float>(GameSpeedTimer::GetFPS()) * WrapFloat(subImage, frames);
    }
    // The owner is a global, so the earlier value is kept and put back: a draw started inside
    // another must not leave the outer one with the wrong owner. A return added between the two
    // assignments would break this.
    CInstance* previous = SkeletonOwnerInstance;
    // Set to null, not left alone, when there is no record; otherwise this draw would run under
    // the owner of an outer one.
    SkeletonOwnerInstance = record != nullptr ? owner : nullptr;
    CSkeletonInstance_Draw(sprite->m_skeletonSprite, frame, x, y, xscale, yscale, angle, colour, alpha);
    SkeletonOwnerInstance = previous;
}

// Makes a record bound to the skeleton of the instance's present sprite, or returns null when
// there is no sprite or its skeleton is not loaded. The caller holds the record and gives it back
// through DestroyInstanceSkeleton.
void* CreateInstanceSkeleton(CInstance* instance)
{
    const CSprite* sprite = Sprite_Data(instance->m_spriteIndex);
    if (sprite == nullptr || !CSkeletonSprite_IsLoaded(sprite->m_skeletonSprite))
        return nullptr;
    auto* record = new CSkeletonInstance();
    CSkeletonInstance_Init(record, sprite->m_skeletonSprite);
    return record;
}

void DestroyInstanceSkeleton(void* skeleton)
{
    CSkeletonInstance_Delete(static_cast<CSkeletonInstance*>(skeleton));
}

// The copy is a separate allocation, so it needs its own DestroyInstanceSkeleton call.
void* CopyInstanceSkeleton(const void* skeleton)
{
    auto* record = new CSkeletonInstance();
    CSkeletonInstance_CopyFrom(record, static_cast<const CSkeletonInstance*>(skeleton));
    return record;
}

// Tells whether a record still belongs to what the instance shows. The serial is compared as well
// as the type, because the sprite index can stay the same while the skeleton data behind it is
// replaced. The record must not be null.
bool SkeletonIsCurrent(CInstance* instance, const void* skeleton)
{
    const CSprite* sprite = Sprite_Data(instance->m_spriteIndex);
    return sprite != nullptr && sprite->m_type == SPRITE_TYPE_SKELETON && sprite->m_skeletonSprite != nullptr &&
           static_cast<const CSkeletonInstance*>(skeleton)->spriteSerial == sprite->m_skeletonSprite->serial;
}

// Without a record it returns false and leaves box untouched. The instance is made the skeleton
// owner while the box is computed, and the previous owner is restored afterwards, as in
// DrawSprite.
bool InstanceBox(CInstance* instance, float box[4])
{
    CSkeletonInstance* record = RecordOf(instance);
    if (record == nullptr)
        return false;
    const SkeletonPlacement at = PlacementOf(instance, record);
    CInstance* previous = SkeletonOwnerInstance;
    SkeletonOwnerInstance = instance;
    const bool found =
        CSkeletonInstance_GetBoundingBox(record, box, at.x, at.y, at.xscale, at.yscale, at.angle, at.frame);
    SkeletonOwnerInstance = previous;
    return found;
}

// The null test has to come first: && then skips PlacementOf, which would otherwise be handed a
// null record. The line, rectangle and ellipse tests depend on the same order.
bool InstancePoint(CInstance* instance, float x, float y)
{
    CSkeletonInstance* record = RecordOf(instance);
    return record != nullptr && CSkeletonInstance_CollidePoint(record, PlacementOf(instance, record), x, y);
}

bool InstanceLine(CInstance* instance, float x1, float y1, float x2, float y2)
{
    CSkeletonInstance* record = RecordOf(instance);
    return record != nullptr && CSkeletonInstance_CollideLine(record, PlacementOf(instance, record), x1, y1, x2, y2);
}

bool InstanceRectangle(CInstance* instance, float x1, float y1, float x2, float y2)
{
    CSkeletonInstance* record = RecordOf(instance);
    return record != nullptr &&
           CSkeletonInstance_CollideRectangle(record, PlacementOf(instance, record), x1, y1, x2, y2);
}

// Corners may come in any order and are sorted here: x1 = 50 and x2 = 10 are passed on as 10 and
// 50. InstanceRectangle passes its corners as given.
bool InstanceEllipse(CInstance* instance, float x1, float y1, float x2, float y2)
{
    CSkeletonInstance* record = RecordOf(instance);
    return record != nullptr &&
           CSkeletonInstance_CollideEllipse(record, PlacementOf(instance, record), std::min(x1, x2), std::min(y1, y2),
                                            std::max(x1, x2), std::max(y1, y2));
}

// Tests two instances of which either, both or neither has a skeleton. Swapping reduces the mixed
// cases to one, so that a is the skeleton side whenever there is one.
bool Instances(CInstance* a, CInstance* b)
{
    CSkeletonInstance* first = RecordOf(a);
    CSkeletonInstance* second = RecordOf(b);
    if (first == nullptr) {
        std::swap(a, b);
        std::swap(first, second);
    }
    // Still null after the swap means that neither has a skeleton, and this test reports no hit.
    if (first == nullptr)
        return false;
    if (second != nullptr)
        return CSkeletonInstance_CollideSkeleton(first, PlacementOf(a, first), second, PlacementOf(b, second));
    // Here b is the side without a skeleton, whichever argument it was. Its mask sprite is used,
    // which need not be the sprite it shows, and its image index is cut to a whole frame: 2.9
    // gives 2.
    const CSprite* sprite = Sprite_Data(b->MaskSprite());
    const float box[4] = {b->m_bboxLeft, b->m_bboxTop, b->m_bboxRight, b->m_bboxBottom};
    return CSkeletonInstance_CollideSprite(first, PlacementOf(a, first), sprite, box,
                                           static_cast<int32_t>(b->GetImageIndex()), b->m_x, b->m_y, b->m_imageXScale,
                                           b->m_imageYScale, b->m_imageAngle);
}

// The entries that start-up installs, for the install and its check alike.
SpriteSkeletonHooks SpriteHooks()
{
    // A new sprite entry has to be added here; one left out is value-initialised, and the check
    // would then expect that too.
    return {.loadBlock = LoadBlock, .loadFile = LoadFile, .free = FreeSkeletonSprite, .draw = DrawSprite};
}

InstanceSkeletonHooks InstanceHooks()
{
    return {.create = CreateInstanceSkeleton,
            .destroy = DestroyInstanceSkeleton,
            .copy = CopyInstanceSkeleton,
            .current = SkeletonIsCurrent,
            .boundingBox = InstanceBox,
            .point = InstancePoint,
            .line = InstanceLine,
            .rectangle = InstanceRectangle,
            .ellipse = InstanceEllipse,
            .instances = Instances};
}
} // namespace

// Replaces both tables whole, so entries set earlier by other code are lost.
void Animation_InstallHooks()
{
    g_SpriteSkeletonHooks = SpriteHooks();
    g_InstanceSkeletonHooks = InstanceHooks();
}

// Builds both tables afresh and compares them with the globals, so it needs no flag to record that
// the install ran.
bool Animation_HooksInstalled()
{
    return g_SpriteSkeletonHooks == SpriteHooks() && g_InstanceSkeletonHooks == InstanceHooks();
}
