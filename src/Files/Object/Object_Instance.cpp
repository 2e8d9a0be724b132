/*
 * Carries the life of an instance, from construction and binding to an object type to removal from
 * the lists, trees and collector tables that refer to it. The setters keep derived state in step:
 * speed and direction against their horizontal and vertical parts, the simple-draw flag, and the
 * dirty mark on the bounding box. Most changes of shape or place end in a call that tells the
 * collision code. Path and timeline data and skeleton animations are created only on demand.
 */
#include "Files/Object/Object_Instance.h"

#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_NativeStruct.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Object/Object_PhysicsHooks.h"
#include "Files/Object/Object_SkeletonHooks.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_Table.h"

#include <cmath>

namespace {
KKObjectBase* g_pInstancePrototype = nullptr;
constexpr float kPi = 3.1415927f;

// A value within 0.0001 of a whole number becomes that number.
float Snap(float value)
{
    // Trigonometry leaves tiny residues: cos of 90 degrees times speed 4 gives about -0.0000002,
    // which would otherwise drift an instance that should move straight up.
    const float nearest = std::round(value);
    return std::fabs(value - nearest) < 0.0001f ? nearest : value;
}

// Stores the value; false when the field held it already, so nothing derived from it changes.
bool StoreChanged(float* field, float value)
{
    if (value == *field)
        return false;
    *field = value;
    return true;
}
} // namespace

CInstance::CInstance() : KKObjectBase(static_cast<uint32_t>(g_LocalsSlotCount), KIND_UNSET)
{
    // A pass takes the counter as its stamp and then increments it. With the counter at 7, a pass
    // runs with stamp 7 and an instance created during it gets 8, so that pass skips it; the next
    // pass has stamp 8 and visits it.
    m_eventPassStamp = g_EventPassCounter;
    m_pPrototype = CInstance_GetPrototype();
    GC_RegisterObject(this);
    GCWriteBarrier(this, m_pPrototype);
    m_objectKind = OBJECT_KIND_INSTANCE;
    m_withNode.instance = this;
}

// The id is only stored here, not entered in the id map. Whoever registers the instance must do so
// after construction, since the map picks the bucket from m_id.
CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists) : CInstance()
{
    InitObject(objectIndex, addToObjectLists);
    m_x = m_xStart = m_xPrevious = x;
    m_y = m_yStart = m_yPrevious = y;
    m_id = id;
}

InstanceSkeletonHooks g_InstanceSkeletonHooks;

// The pointer is cleared whether or not a hook is installed, so a second call, such as the
// destructor's after a sprite change, finds nothing to destroy.
void Instance_DropSkeleton(CInstance* instance)
{
    if (instance->m_pSkeletonAnimation != nullptr && g_InstanceSkeletonHooks.destroy != nullptr)
        g_InstanceSkeletonHooks.destroy(instance->m_pSkeletonAnimation);
    instance->m_pSkeletonAnimation = nullptr;
}

// Without a "current" hook nothing can be judged stale, and the animation is kept.
void Instance_DropStaleSkeleton(CInstance* instance)
{
    if (instance->m_pSkeletonAnimation != nullptr && g_InstanceSkeletonHooks.current != nullptr &&
        !g_InstanceSkeletonHooks.current(instance, instance->m_pSkeletonAnimation))
        Instance_DropSkeleton(instance);
}

PhysicsHooks g_PhysicsHooks;

void PhysicsWorldDeleter::operator()(CPhysicsWorld* world) const
{
    if (world != nullptr && g_PhysicsHooks.destroyWorld != nullptr)
        g_PhysicsHooks.destroyWorld(world);
}

CInstance::~CInstance()
{
    Instance_DropSkeleton(this);
    DropPhysicsObject();
    Run_RemoveInstanceFromLists(this);
    WithList_Unlink(&m_withNode);
    delete m_pPathAndTimeline;
    m_pPathAndTimeline = nullptr;
    Collision_RemoveInstance(this);
    // With an object change not yet applied, the lists still hold the instance under the old object.
    if (m_pPreviousObject != nullptr)
        Object_RemoveInstance(m_pPreviousObject, this);
    // The comparison keeps the instance from being removed twice from the same object when no
    // change is pending.
    if (m_pObject != nullptr && m_pObject != m_pPreviousObject)
        Object_RemoveInstance(m_pObject, this);
    m_pObject = m_pPreviousObject = nullptr;
    // The id map finds the bucket through m_id, so the id must still be the one the instance was
    // registered under.
    InstanceIdMap_Remove(this);
    m_pSequenceObject = nullptr;
    // An instance deleted outright (shutdown, a room destroyed) must leave no pointer to it in
    // the collector's roots.
    RemoveGlobalObjectReference(this);
    GC_RemoveFromGenerations(this);
    GC_ReleaseObjectSlot(this);
}

bool CInstance::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    // The base class knows nothing of this reference; without the push, a sequence object held
    // only by this instance would not be marked through it.
    GC_PushMarkStack(m_pSequenceObject, false);
    return true;
}

// Ends in delete this, so the instance must come from new and the caller must not touch it
// afterwards. The contents go first, while the object is still whole.
void CInstance::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    delete this;
}

void CInstance::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

void CInstance::ClearWeakRefs()
{
    KKObjectBase::ClearWeakRefs();
}

// Binds the instance to an object type and copies that type's defaults. It also serves an instance
// that already has an object, which is why the old one is unlinked first. For an unknown index it
// stops early: the instance is left without an object, and its mask, depth, sprite and flags stay
// as they were.
void CInstance::InitObject(int32_t objectIndex, bool addToLists)
{
    // An index of -1 is stored as 0, but the lookup below still receives the -1.
    m_objectIndex = objectIndex == -1 ? 0 : objectIndex;
    if (m_pObject != nullptr) {
        Object_RemoveInstance(m_pObject, this);
        m_pObject = nullptr;
    }
    CObject* object = Object_Data(objectIndex);
    if (object == nullptr)
        return;
    m_pObject = object;
    if (addToLists)
        Object_AddInstance(object, this);
    m_maskIndex = object->m_maskIndex;
    m_depth = static_cast<float>(object->m_depth);
    if ((object->m_flags & OBJECT_SOLID) != 0) {
        m_instanceFlags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
        Collision_MarkDirty(this);
    } else {
        m_instanceFlags &= ~INSTANCE_SOLID;
        // A non-solid instance is taken out of the collision tree only when the tree is not
        // holding everything and its object has neither collision events nor the in-tree flag.
        if (!g_CollisionTreeHoldsAll && (object->m_flags & (OBJECT_COLLISION_EVENTS | OBJECT_IN_COLLISION_TREE)) == 0)
            Collision_RemoveInstance(this);
    }
    // Clears as well as sets, so no flag of an earlier object survives the rebinding.
    const auto copy = [this](bool on, uint32_t bit) {
        m_instanceFlags = on ? m_instanceFlags | bit : m_instanceFlags & ~bit;
    };
    copy((object->m_flags & OBJECT_VISIBLE) != 0, INSTANCE_VISIBLE);
    copy((object->m_flags & OBJECT_PERSISTENT) != 0, INSTANCE_PERSISTENT);
    SetSpriteIndex(object->m_spriteIndex);
    copy((object->m_flags & OBJECT_MANAGED) != 0, INSTANCE_MANAGED);
    m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    Collision_MarkDirty(this);
}

void CInstance::SetPosition(float x, float y)
{
    // With a skeleton animation, even an unchanged position marks the bounding box dirty.
    if (x != m_x || y != m_y || m_pSkeletonAnimation != nullptr) {
        m_instanceFlags |= INSTANCE_BBOX_DIRTY;
        m_x = x;
        m_y = y;
        Collision_MarkDirty(this);
    }
}

// Applies position and angle together with a single collision notice, sent through
// Collision_MarkBodyMoved instead of the Collision_MarkDirty that the separate setters use.
void CInstance::SetPose(float x, float y, float angle)
{
    const bool moved = x != m_x || y != m_y || m_pSkeletonAnimation != nullptr;
    if (moved) {
        m_x = x;
        m_y = y;
    }
    const bool turned = StoreChanged(&m_imageAngle, angle);
    if (turned)
        UpdateSimpleDrawFlag();
    if (moved || turned) {
        m_instanceFlags |= INSTANCE_BBOX_DIRTY;
        Collision_MarkBodyMoved(this);
    }
}

void CInstance::SetDirection(float degrees)
{
    // fmod keeps the sign of its input, so -90 stays -90 and needs the added 360 to become 270;
    // 450 becomes 90.
    float direction = std::fmod(degrees, 360.0f);
    if (direction < 0.0f)
        direction += 360.0f;
    m_direction = direction;
    UpdateVelocity();
}

// A negative speed is kept as given: -3 at direction 0 yields a horizontal speed of -3 while the
// direction stays 0.
void CInstance::SetSpeed(float value)
{
    if (StoreChanged(&m_speed, value))
        UpdateVelocity();
}

void CInstance::SetHSpeed(float value)
{
    if (StoreChanged(&m_hspeed, value))
        UpdateSpeedDirection();
}

void CInstance::SetVSpeed(float value)
{
    if (StoreChanged(&m_vspeed, value))
        UpdateSpeedDirection();
}

// The field must belong to this instance. It is stored first because the flag update reads it
// back.
void CInstance::SetDrawnShape(float* field, float value)
{
    if (!StoreChanged(field, value))
        return;
    UpdateSimpleDrawFlag();
    m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    Collision_MarkDirty(this);
}

void CInstance::SetImageAngle(float value)
{
    SetDrawnShape(&m_imageAngle, value);
}

void CInstance::SetImageXScale(float value)
{
    SetDrawnShape(&m_imageXScale, value);
}

void CInstance::SetImageYScale(float value)
{
    SetDrawnShape(&m_imageYScale, value);
}

void CInstance::SetMaskIndex(int32_t sprite)
{
    if (sprite == m_maskIndex)
        return;
    m_maskIndex = sprite;
    m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    Collision_MarkDirty(this);
}

void CInstance::SetSpriteIndex(int32_t sprite)
{
    if (sprite != m_spriteIndex) {
        m_rememberedFrameCount = -1.0f;
        m_spriteIndex = sprite;
        Instance_DropSkeleton(this);
    }
    const CSprite* data = Sprite_Data(m_spriteIndex);
    const int32_t frames = data != nullptr ? data->m_numFrames : 0;
    // The cast drops the fraction: with 4 frames, 3.7 counts as 3 and stays, while 4.0 restarts at
    // 0. A missing sprite counts as 0 frames, so the index resets. This check also runs when the
    // sprite is unchanged.
    if (static_cast<int32_t>(m_imageIndex) >= frames)
        m_imageIndex = 0.0f;
    m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    Collision_MarkDirty(this);
}

// An index out of range is ignored here and reads back as -1 from GetAlarm.
void CInstance::SetAlarm(int32_t index, int32_t value)
{
    if (index >= 0 && index < INSTANCE_ALARM_COUNT)
        m_alarms[index] = value;
}

int32_t CInstance::GetAlarm(int32_t index) const
{
    return index >= 0 && index < INSTANCE_ALARM_COUNT ? m_alarms[index] : -1;
}

// Derives the parts from direction and speed, which it leaves alone. The sine is negated because y
// grows downwards: direction 90 at speed 4 gives a vertical speed of -4.
void CInstance::UpdateVelocity()
{
    const float radians = m_direction * kPi / 180.0f;
    m_hspeed = Snap(std::cos(radians) * m_speed);
    m_vspeed = Snap(-std::sin(radians) * m_speed);
    m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    Collision_MarkDirty(this);
}

// The reverse of UpdateVelocity, run when one of the parts is set. Parts 3 and -4 give atan2 of
// about -53.13, hence direction 53.13 and speed 5.
void CInstance::UpdateSpeedDirection()
{
    float direction;
    if (m_hspeed != 0.0f) {
        const float a = std::atan2(m_vspeed, m_hspeed) * 180.0f / kPi;
        direction = a <= 0.0f ? -a : 360.0f - a;
    } else {
        // With both parts zero the direction falls back to 0, so stopping through the parts
        // forgets the heading, whereas SetSpeed(0) keeps it.
        direction = m_vspeed > 0.0f ? 270.0f : m_vspeed < 0.0f ? 90.0f : 0.0f;
    }
    // Snapping can round 359.99995 up to 360; the fmod afterwards turns that into 0 and keeps the
    // range below 360.
    m_direction = std::fmod(Snap(direction), 360.0f);
    m_speed = Snap(std::sqrt(m_hspeed * m_hspeed + m_vspeed * m_vspeed));
    m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    Collision_MarkDirty(this);
}

// Must run again after a change to any of the five fields it tests, or the flag goes out of date.
void CInstance::UpdateSimpleDrawFlag()
{
    // The angle first: a turning instance, the one that changes this flag most often, is decided at
    // once.
    const bool simple = m_imageAngle == 0.0f && m_imageXScale == 1.0f && m_imageYScale == 1.0f &&
                        m_imageBlend == 0xFFFFFFu && m_imageAlpha == 1.0f;
    m_instanceFlags = simple ? m_instanceFlags | INSTANCE_SIMPLE_DRAW : m_instanceFlags & ~INSTANCE_SIMPLE_DRAW;
}

// Allocates on first use. The setters go through here, while the getters test the pointer and
// answer with defaults, so merely reading never allocates.
CPathAndTimeline* CInstance::PathAndTimeline()
{
    if (m_pPathAndTimeline == nullptr)
        m_pPathAndTimeline = new CPathAndTimeline();
    return m_pPathAndTimeline;
}

void CInstance::SetPathIndex(int32_t value)
{
    PathAndTimeline()->pathIndex = value;
}

void CInstance::SetPathPosition(float value)
{
    // Clamped to 0..1, so 1.5 is stored as 1; the timeline positions below are stored as given.
    PathAndTimeline()->pathPosition = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

void CInstance::SetPathPositionPrevious(float value)
{
    PathAndTimeline()->pathPositionPrevious = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

void CInstance::SetTimelinePosition(float value)
{
    PathAndTimeline()->timelinePosition = value;
}

void CInstance::SetTimelinePrevious(float value)
{
    PathAndTimeline()->timelinePrevious = value;
}

int32_t CInstance::GetPathIndex() const
{
    return m_pPathAndTimeline != nullptr ? m_pPathAndTimeline->pathIndex : -1;
}

float CInstance::GetPathPosition() const
{
    return m_pPathAndTimeline != nullptr ? m_pPathAndTimeline->pathPosition : 0.0f;
}

int32_t CInstance::GetTimelineIndex() const
{
    return m_pPathAndTimeline != nullptr ? m_pPathAndTimeline->timelineIndex : -1;
}

float CInstance::GetTimelinePosition() const
{
    return m_pPathAndTimeline != nullptr ? m_pPathAndTimeline->timelinePosition : -1.0f;
}

float CInstance::GetTimelineSpeed() const
{
    return m_pPathAndTimeline != nullptr ? m_pPathAndTimeline->timelineSpeed : -1.0f;
}

double CInstance::GetImageNumber() const
{
    const CSprite* sprite = Sprite_Data(m_spriteIndex);
    return sprite != nullptr ? sprite->m_numFrames : 0.0;
}

void* CInstance::GetSkeletonAnimation()
{
    // Dropping a stale animation first lets the creation below replace it within the same call.
    // The result can still be null, for instance when the sprite is not a skeleton one.
    Instance_DropStaleSkeleton(this);
    if (m_pSkeletonAnimation == nullptr && g_InstanceSkeletonHooks.create != nullptr) {
        const CSprite* sprite = Sprite_Data(m_spriteIndex);
        if (sprite != nullptr && sprite->m_type == SPRITE_TYPE_SKELETON)
            m_pSkeletonAnimation = g_InstanceSkeletonHooks.create(this);
    }
    return m_pSkeletonAnimation;
}

float CInstance::GetImageIndex()
{
    // Only skeleton animations change their frame count under an instance; there are none yet.
    return m_imageIndex;
}

// The flag changes at once, while the move between lists is only queued. Activating again before
// the queue is handled leaves the entry in place with the flag cleared, so the flag, not the
// presence in the queue, tells the wanted state.
void CInstance::Deactivate()
{
    if ((m_instanceFlags & INSTANCE_IN_DEACTIVATED_LIST) == 0)
        PointerList_AddUnique(&g_ActivationChanges, this);
    m_instanceFlags |= INSTANCE_DEACTIVATED;
}

void CInstance::Activate()
{
    if ((m_instanceFlags & INSTANCE_IN_DEACTIVATED_LIST) != 0)
        PointerList_AddUnique(&g_ActivationChanges, this);
    // Tested before the flag is cleared below; afterwards there would be no telling that the
    // instance had been inactive.
    if ((m_instanceFlags & INSTANCE_DEACTIVATED) != 0)
        Collision_MarkDirty(this);
    m_instanceFlags &= ~INSTANCE_DEACTIVATED;
}

// Changes the flag without queueing a list move, unlike Activate and Deactivate.
void CInstance::SetDeactivated(bool deactivated)
{
    if (!deactivated && (m_instanceFlags & INSTANCE_DEACTIVATED) != 0)
        Collision_MarkDirty(this);
    m_instanceFlags = deactivated ? m_instanceFlags | INSTANCE_DEACTIVATED : m_instanceFlags & ~INSTANCE_DEACTIVATED;
}

// Detaches an instance that stays allocated: unlike the destructor, it leaves the id-map entry,
// the path data and the collector slot alone.
void CInstance::RemoveFromLists()
{
    Run_RemoveInstanceFromLists(this);
    if (Run_RoomInstances != nullptr)
        Run_RoomInstances->UnlinkInstance(this);
    Collision_RemoveInstance(this);
    if (m_pPreviousObject != nullptr)
        Object_RemoveInstance(m_pPreviousObject, this);
    if (m_pObject != nullptr && m_pObject != m_pPreviousObject)
        Object_RemoveInstance(m_pObject, this);
    // Null pointers here make the destructor skip its own object-list removals later.
    m_pObject = m_pPreviousObject = nullptr;
}

// Created on the first call and then shared by the instances, whose constructor fetches it from
// here.
KKObjectBase* CInstance_GetPrototype()
{
    if (g_pInstancePrototype == nullptr) {
        g_pInstancePrototype = CreateMethodPrototype();
        g_pInstancePrototype->m_pClassName = "[[Instance]]";
    }
    return g_pInstancePrototype;
}

// Self may be an object of another kind despite its declared type, so the kind field decides; null
// stays null.
CInstance* Instance_OfSelf(CInstance* self)
{
    return self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE ? self : nullptr;
}
