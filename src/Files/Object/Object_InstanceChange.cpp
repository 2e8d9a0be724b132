/*
 * Gives an instance another object, makes it a copy of another instance, and sets up its path and
 * physics body. SetObjectIndex applies the new object's settings at once but only queues the
 * instance in g_ChangedInstances, so the object lists lag behind. CopyFrom leaves the old object's
 * lists itself and joins the new ones when asked. RebuildPhysics reads m_pObject, so the object
 * has to be set before it runs.
 */
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Object/Object_PhysicsHooks.h"
#include "Files/Object/Object_SkeletonHooks.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Path/Path_Main.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_Table.h"

#include <cmath>

namespace {
// An object reference also goes through the write barrier, because owner now refers to it; other
// values, and a null object pointer, are just copied.
void CopyValue(KKObjectBase* owner, RValue* destination, const RValue* source)
{
    RValue_Copy(destination, source);
    if ((source->kind & KIND_MASK) == KIND_OBJECT && source->pObj != nullptr)
        GCWriteBarrier(owner, source->pObj);
}

// The instance's own variables become copies of the source's, under the same slot ids.
void CopyVariables(CInstance* target, CInstance* source)
{
    if (source->m_pInlineSlots != nullptr && target->m_pInlineSlots != nullptr)
        for (uint32_t i = 0; i < source->m_numInlineSlots && i < target->m_numInlineSlots; ++i)
            CopyValue(target, &target->m_pInlineSlots[i], &source->m_pInlineSlots[i]);
    if (source->m_pProperties == nullptr)
        return;
    const PropertyMap::Element* elements = source->m_pProperties->Elements();
    // Used elements may lie anywhere in the storage, so the loop covers the whole capacity; a hash
    // of 0 marks a free element. Copying by key lets the target's map find its own place for the
    // entry.
    for (int32_t i = 0; i < source->m_pProperties->Capacity(); ++i)
        if (elements[i].hash != 0 && elements[i].value != nullptr)
            CopyValue(target, target->GetOrAddSlot(elements[i].key), elements[i].value);
}
} // namespace

void CInstance::SetObjectIndex(int32_t objectIndex)
{
    PointerList_AddUnique(&g_ChangedInstances, this);
    m_instanceFlags |= INSTANCE_OBJECT_CHANGED;
    // Only the first change before the pass is remembered: going from object A to B to C keeps A,
    // whose lists still hold the instance.
    if (m_pPreviousObject == nullptr)
        m_pPreviousObject = m_pObject;
    m_objectIndex = objectIndex;
    CObject* object = Object_Data(objectIndex);
    if (object == nullptr) {
        m_pObject = nullptr;
        return;
    }
    m_pObject = object;
    m_maskIndex = object->m_maskIndex;
    if (!Runner_IsNewerGame())
        m_depth = static_cast<float>(object->m_depth);
    if ((object->m_flags & OBJECT_SOLID) != 0) {
        m_instanceFlags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
        Collision_MarkDirty(this);
    } else {
        m_instanceFlags &= ~INSTANCE_SOLID;
    }
    // Sets or clears one bit, so that a setting of the old object does not linger when the new one
    // lacks it.
    const auto copy = [this](bool on, uint32_t bit) {
        m_instanceFlags = on ? m_instanceFlags | bit : m_instanceFlags & ~bit;
    };
    copy((object->m_flags & OBJECT_VISIBLE) != 0, INSTANCE_VISIBLE);
    copy((object->m_flags & OBJECT_PERSISTENT) != 0, INSTANCE_PERSISTENT);
    SetSpriteIndex(object->m_spriteIndex);
    if (!Runner_IsNewerGame())
        PointerList_AddUnique(&g_DepthChanges, this);
    RebuildPhysics(Run_RoomInstances);
    m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    Collision_MarkDirty(this);
}

void CInstance::CopyFrom(CInstance* source, bool addToObjectLists)
{
    // Has to run while m_pObject is still the old object; the pointer is overwritten further down.
    if (m_pObject != nullptr)
        Object_RemoveInstance(m_pObject, this);
    m_rememberedFrameCount = -1.0f;
    m_id = source->m_id;
    m_spriteIndex = source->m_spriteIndex;
    Instance_DropSkeleton(this);
    Instance_DropStaleSkeleton(source);
    if (source->m_pSkeletonAnimation != nullptr && g_InstanceSkeletonHooks.copy != nullptr)
        m_pSkeletonAnimation = g_InstanceSkeletonHooks.copy(source->m_pSkeletonAnimation);
    m_sequencePosition = source->m_sequencePosition;
    m_sequencePositionPrevious = source->m_sequencePositionPrevious;
    m_sequenceSpeedScale = source->m_sequenceSpeedScale;
    m_imageIndex = source->m_imageIndex;
    m_imageSpeed = source->m_imageSpeed;
    m_imageXScale = source->m_imageXScale;
    m_imageYScale = source->m_imageYScale;
    m_imageAngle = source->m_imageAngle;
    m_imageAlpha = source->m_imageAlpha;
    m_imageBlend = source->m_imageBlend;
    m_maskIndex = source->m_maskIndex;
    m_depth = source->m_depth;
    m_x = source->m_x;
    m_y = source->m_y;
    m_xStart = source->m_xStart;
    m_yStart = source->m_yStart;
    m_xPrevious = source->m_xPrevious;
    m_yPrevious = source->m_yPrevious;
    m_direction = source->m_direction;
    m_speed = source->m_speed;
    m_friction = source->m_friction;
    m_gravityDirection = source->m_gravityDirection;
    m_gravity = source->m_gravity;
    m_hspeed = source->m_hspeed;
    m_vspeed = source->m_vspeed;
    // The flags word is copied whole further down, but a dirty box also needs the
    // Collision_MarkDirty call, which is made here.
    if ((source->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0) {
        m_instanceFlags |= INSTANCE_BBOX_DIRTY;
        Collision_MarkDirty(this);
    } else {
        m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    }
    m_bboxLeft = source->m_bboxLeft;
    m_bboxTop = source->m_bboxTop;
    m_bboxRight = source->m_bboxRight;
    m_bboxBottom = source->m_bboxBottom;
    m_objectIndex = source->m_objectIndex;
    m_pObject = source->m_pObject;
    if (addToObjectLists && m_pObject != nullptr)
        Object_AddInstance(m_pObject, this);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i)
        m_alarms[i] = source->m_alarms[i];
    CopyVariables(this, source);
    // The copy is not in the collision tree until the upkeep puts it there.
    m_instanceFlags = source->m_instanceFlags & ~INSTANCE_IN_TREE;
    // The path start stays the target's own: it is saved, the whole record is copied over it, and
    // it is put back.
    if (const CPathAndTimeline* from = source->m_pPathAndTimeline) {
        CPathAndTimeline* to = PathAndTimeline();
        const float startX = to->pathStartX;
        const float startY = to->pathStartY;
        *to = *from;
        // Clamped to 0..1, so 1.25 becomes 1; fmax also turns a NaN into 0.
        to->pathPosition = std::fmin(std::fmax(from->pathPosition, 0.0f), 1.0f);
        to->pathStartX = startX;
        to->pathStartY = startY;
    }
    m_pCreationCode = source->m_pCreationCode;
    m_pPreCreateCode = source->m_pPreCreateCode;
    m_layer = source->m_layer;
}

void CInstance::SetPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction)
{
    CPathAndTimeline* state = PathAndTimeline();
    SetPathIndex(path);
    if (path < 0)
        return;
    const CPath* data = Path_Data(path);
    // The negated comparison also catches a NaN length, which ends path following just as a
    // missing path does.
    if (data == nullptr || !(data->GetLength() > 0.0f)) {
        SetPathIndex(-1);
        return;
    }
    state->pathSpeed = speed;
    // A path followed backwards begins at its end: speed -4 gives position 1, while speed 0 or 4
    // gives position 0. The previous position starts out equal to it.
    SetPathPosition(speed >= 0.0f ? 0.0f : 1.0f);
    SetPathPositionPrevious(GetPathPosition());
    state->pathScale = scale;
    if (scale < 0.0f) {
        SetPathIndex(-1);
        return;
    }
    state->pathOrientation = orientation;
    state->pathEndAction = endAction;
    // An absolute path moves the instance onto it, yet records the start at position 0 even when
    // travel begins at 1. A relative path leaves the instance in place and starts from where it
    // stands.
    if (!relative) {
        SetPosition(data->XPosition(GetPathPosition()), data->YPosition(GetPathPosition()));
        state->pathStartX = data->XPosition(0.0f);
        state->pathStartY = data->YPosition(0.0f);
    } else {
        state->pathStartX = m_x;
        state->pathStartY = m_y;
    }
}

void CInstance::CreatePhysicsObject(CRoomInstances* room)
{
    if (room != nullptr && g_PhysicsHooks.createBody != nullptr)
        g_PhysicsHooks.createBody(this, room->m_pPhysicsWorld.get());
}

void CInstance::DropPhysicsObject()
{
    // The hook runs while m_pPhysicsObject still points to the body; the field is cleared
    // afterwards, with or without a hook.
    if (m_pPhysicsObject != nullptr && g_PhysicsHooks.destroyBody != nullptr)
        g_PhysicsHooks.destroyBody(this);
    m_pPhysicsObject = nullptr;
}

void CInstance::RebuildPhysics(CRoomInstances* room)
{
    DropPhysicsObject();
    if (m_pObject != nullptr && m_pObject->m_usesPhysics)
        CreatePhysicsObject(room);
}
