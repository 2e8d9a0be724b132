/*
 * Brings a room up to date with changes that other code has only flagged, and moves its scrolling
 * and animation on by one step. Destroyed instances leave the room's two lists, with
 * g_DestroyedCount telling how many are still to be found, and instances whose deactivated flag no
 * longer fits their list change over. Backgrounds and layers are then handled by separate calls
 * that share the frame-wrapping helpers. The list walks that move or remove instances read the
 * next link first, because unlinking an instance may change it.
 */
#include "Files/Room/Room_Upkeep.h"
#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Asset/Background_Table.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Room/Room_GameSpeed.h"

#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_SequenceHooks.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_Table.h"

#include <cmath>

namespace {
// Above this many destroyed instances the collision tree is rebuilt instead of updated.
constexpr int32_t COLLISION_REBUILD_REMOVALS = 250;

// Takes a destroyed instance out of the room for good.
void RemoveDestroyed(CRoom* room, CInstance* instance)
{
    // Taken off the pending depth changes first, so that list is not left pointing at an instance
    // that is gone.
    PointerList_Remove(&g_DepthChanges, instance);
    room->RemoveInstance(instance, true);
    --g_DestroyedCount;
}

void RemoveFromList(CRoom* room, CInstance* head)
{
    // The count drops with each removal, so the walk ends once the last destroyed instance is
    // found instead of going through the rest of the list.
    for (CInstance* instance = head; instance != nullptr && g_DestroyedCount > 0;) {
        CInstance* next = instance->m_pRoomNext;
        if ((instance->m_instanceFlags & INSTANCE_DESTROYED) != 0)
            RemoveDestroyed(room, instance);
        instance = next;
    }
}
} // namespace

void CRoom::RemoveDestroyedInstances(CRoom* room, bool atRoomEnd)
{
    if (room == nullptr)
        return;
    // The comparison below is strict. At room end the current frame counts too: at frame 100 the
    // reference is 101, so a destroy deferred in frame 100 is carried out. Otherwise it has to be
    // older than the confirmed frame: with 95 confirmed, one from 94 goes and one from 95 waits.
    const int64_t reference = atRoomEnd ? Run_GetCurrentFrame() + 1 : Run_GetConfirmedFrame();
    if (g_DeferredDestroyCount > 0)
        for (CInstance* instance = room->m_pActiveHead; instance != nullptr;) {
            CInstance* next = instance->m_pRoomNext;
            const uint32_t flags = instance->m_instanceFlags;
            if ((flags & INSTANCE_DESTROY_DEFERRED) != 0 && instance->m_deferredDestroyFrame < reference) {
                // Without the runs-destroy flag just the clean-up event is performed, and the
                // instance is marked and counted here for the removal below. With it, the whole
                // destruction is left to Command_Destroy.
                if ((flags & INSTANCE_DEFERRED_RUNS_DESTROY) == 0) {
                    PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
                    instance->m_instanceFlags |= INSTANCE_DESTROYED;
                    ++g_DestroyedCount;
                } else {
                    Command_Destroy(instance);
                }
                --g_DeferredDestroyCount;
            }
            instance = next;
        }
    // Many removals are cheaper as one rebuild than as one tree removal each.
    const bool dropTree = g_DestroyedCount > COLLISION_REBUILD_REMOVALS;
    // Exactly 250 removals still update the tree, 251 drop it. The pointer is cleared along with
    // the delete so that the removals below cannot reach the freed tree.
    if (dropTree) {
        delete g_pCollisionTree;
        g_pCollisionTree = nullptr;
    }
    if (g_DestroyedCount > 0)
        RemoveFromList(room, room->m_pActiveHead);
    if (g_DestroyedCount > 0)
        RemoveFromList(room, room->m_pDeactiveHead);
    if (dropTree)
        Collision_RebuildTree(false);
    // Reset even if the walks found fewer instances than were counted, so that a leftover count
    // does not make the next call search the lists again.
    g_DestroyedCount = 0;
}

void CRoom::UpdateActiveLists(CRoom* room)
{
    if (room == nullptr)
        return;
    // Both passes go by the instance flags, not by the entries of g_ActivationChanges. An instance
    // activated in this pass has its deactivated flag clear, so the second pass leaves it where it
    // is.
    for (CInstance* instance = room->m_pDeactiveHead; instance != nullptr;) {
        CInstance* next = instance->m_pRoomNext;
        if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) == 0) {
            room->UnlinkInstance(instance);
            room->InsertActive(instance);
            // An object's instance list holds the active instances, so it has to follow the move
            // between the room's lists; the second pass does the reverse.
            if (instance->m_pObject != nullptr)
                Object_AddInstance(instance->m_pObject, instance);
            CLayerManager::RelinkInstanceElement(room, instance);
        }
        instance = next;
    }
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr;) {
        CInstance* next = instance->m_pRoomNext;
        if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0) {
            room->UnlinkInstance(instance);
            room->LinkDeactivated(instance);
            if (instance->m_pObject != nullptr)
                Object_RemoveInstance(instance->m_pObject, instance);
            CLayerManager::RelinkInstanceElement(room, instance);
        }
        instance = next;
    }
    // Both lists now agree with the flags, so the pending entries have served their purpose.
    PointerList_Free(&g_ActivationChanges);
}

namespace {
// A tile set without frames or frame time has nothing to animate.
void AnimateTilemap(CLayerTilemapElement* map, double fps)
{
    const CBackground* set = Background_Data(map->m_backgroundIndex);
    if (set == nullptr || set->m_framesPerTile == 0 || set->m_frameTime <= 0 || fps == 0.0)
        return;
    // Frames to advance in this call: a frame time of 50000 gives 20, and at 50 fps the step is
    // 0.4. With 4 frames per tile, fmod then takes 3.8 + 0.4 = 4.2 back to 0.2.
    const double step = 1000000.0 / static_cast<double>(set->m_frameTime) / fps;
    map->m_animationFrame =
        std::fmod(static_cast<float>(map->m_animationFrame + step), static_cast<float>(set->m_framesPerTile));
}

// One step back into the sprite's frames (index n becomes 0, -1 becomes n - 1).
float WrapFrame(float index, int32_t sprite)
{
    // With 8 frames, 8.5 becomes 0.5 and -0.25 becomes 7.75. A missing sprite counts 0 frames,
    // which leaves the index as it is. One count at most is added or taken off per call.
    const float count = static_cast<float>(Room_SpriteFrameCount(sprite));
    if (index >= count)
        return index - count;
    if (index < 0.0f)
        return index + count;
    return index;
}

void AnimateBackground(CBackGM* background, double fps)
{
    // Speed type 1 counts frames per call; otherwise the speed is in frames per second, so 15 at
    // 60 fps adds 0.25. A zero fps skips the division and the frame stands still.
    if (background->speedType == 1)
        background->imageIndex += background->imageSpeed;
    else if (fps != 0.0)
        background->imageIndex += static_cast<float>(background->imageSpeed / fps);
    background->imageIndex = WrapFrame(background->imageIndex, background->index);
}

void AnimateSprite(CLayerSpriteElement* element, double fps)
{
    if (const CSprite* sprite = Sprite_Data(element->m_spriteIndex);
        sprite != nullptr && sprite->m_sequence != nullptr) {
        // A sprite with a sequence of its own moves the element's head through it.
        if (g_LayerSequenceHooks.animateSpriteElement != nullptr)
            g_LayerSequenceHooks.animateSpriteElement(element, *sprite, fps);
        // The installed hook looks after the frame of such an element, so the stepping and
        // wrapping below must not run as well.
        return;
    }
    if (element->m_speedType == 1) {
        element->m_imageIndex += element->m_imageSpeed;
    } else if (fps != 0.0) {
        const CSprite* sprite = Sprite_Data(element->m_spriteIndex);
        // The sprite's own playback speed scales the element's: 30 * 0.5 at 60 fps adds 0.25. A
        // missing sprite gives speed 0, so the frame does not move. Speed type 1 leaves the
        // playback speed out.
        const float playbackSpeed = sprite != nullptr ? sprite->m_playbackSpeed : 0.0f;
        element->m_imageIndex += static_cast<float>(playbackSpeed * element->m_imageSpeed / fps);
    }
    element->m_imageIndex = WrapFrame(element->m_imageIndex, element->m_spriteIndex);
}
} // namespace

void CRoom::ScrollBackgrounds(CRoom* room)
{
    if (room == nullptr)
        return;
    for (RoomBackground& background : room->m_backgrounds) {
        // Speeds are pixels per call, independent of the frame rate, and the position is not
        // wrapped here.
        background.x += background.hspeed;
        background.y += background.vspeed;
    }
}

void CRoom::UpdateLayers(CRoom* room)
{
    if (room == nullptr || !Runner_IsNewerGame())
        return;
    for (CLayer* layer = CLayerManager::FirstLayer(room); layer != nullptr; layer = layer->m_pNext) {
        const double fps = GameSpeedTimer::GetFPS();
        // Unlike the animations below, layer scrolling is not divided by fps, so it moves by the
        // full speed in each call.
        layer->m_xoffset += layer->m_hspeed;
        layer->m_yoffset += layer->m_vspeed;
        for (CLayerElementBase* element = layer->m_elements.m_pFirst; element != nullptr; element = element->m_pNext) {
            if (element->m_type == LAYER_ELEMENT_INSTANCE) {
                const CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
                if (instance != nullptr && (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0)
                    break;
            } else if (element->m_type == LAYER_ELEMENT_BACKGROUND) {
                if (CBackGM* background = static_cast<CLayerBackgroundElement*>(element)->m_pBackground)
                    AnimateBackground(background, fps);
            } else if (element->m_type == LAYER_ELEMENT_SPRITE) {
                AnimateSprite(static_cast<CLayerSpriteElement*>(element), fps);
            } else if (element->m_type == LAYER_ELEMENT_TILEMAP) {
                AnimateTilemap(static_cast<CLayerTilemapElement*>(element), fps);
            }
        }
    }
}

// Gives 0 for a missing sprite, which WrapFrame relies on to leave the index alone. A skeleton
// sprite counts as one frame whatever m_numFrames says, so its index wraps at 1.
int32_t Room_SpriteFrameCount(int32_t sprite)
{
    const CSprite* data = Sprite_Data(sprite);
    if (data == nullptr)
        return 0;
    return data->m_type == SPRITE_TYPE_SKELETON ? 1 : data->m_numFrames;
}
