#pragma once
// The room instance: a script object (object kind 1) that carries the built-in state of the object
// model (position, motion, sprite and image, bounding box, alarms, path and timeline state, layer,
// depth and a word of flags) and the member operations that keep derived state consistent.

#include "Files/Code/Code_Object.h"
#include "Files/Object/Object_WithList.h"
#include "Files/Object/Object_CollisionLink.h"

#include <cstdint>

class CCode;
class CObject;
class IBuffer;
class CRoomInstances;
struct RotatedBox;

// Flag bits of an instance.
constexpr uint32_t INSTANCE_DESTROYED = 0x1;
constexpr uint32_t INSTANCE_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_CREATED = 0x4;
constexpr uint32_t INSTANCE_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_SOLID = 0x20;
constexpr uint32_t INSTANCE_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_DESTROY_RUNNING = 0x80;
constexpr uint32_t INSTANCE_CARRIED = 0x100;
constexpr uint32_t INSTANCE_PRECISE = 0x200;
constexpr uint32_t INSTANCE_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_TIMELINE_LOOP = 0x1000;
constexpr uint32_t INSTANCE_OUTSIDE_ROOM = 0x2000;
constexpr uint32_t INSTANCE_SIMPLE_DRAW = 0x4000;
constexpr uint32_t INSTANCE_IN_TREE = 0x8000;
constexpr uint32_t INSTANCE_SEQUENCE_CREATED = 0x10000;
constexpr uint32_t INSTANCE_IN_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_OBJECT_CHANGED = 0x40000;
constexpr uint32_t INSTANCE_IN_DEACTIVATED_LIST = 0x80000;
constexpr uint32_t INSTANCE_DESTROY_DEFERRED = 0x100000;
constexpr uint32_t INSTANCE_MANAGED = 0x200000;
constexpr uint32_t INSTANCE_DEFERRED_RUNS_DESTROY = 0x400000;
constexpr uint32_t INSTANCE_SEQUENCE_DRAWN = 0x800000;
constexpr uint32_t INSTANCE_DRAWN_BY_SEQUENCE = 0x1000000;
// Passes over instances skip destroyed, deactivated and deferred-destroyed instances.
constexpr uint32_t INSTANCE_SKIP_MASK = 0x100003;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// Path and timeline state, made by the first write to one of its fields (through PathAndTimeline).
struct CPathAndTimeline {
    int32_t pathIndex = -1;
    float pathPosition = 0.0f;
    float pathPositionPrevious = 0.0f;
    float pathSpeed = 0.0f;
    float pathScale = 0.0f;
    float pathOrientation = 0.0f;
    int32_t pathEndAction = 0;
    float pathStartX = 0.0f;
    float pathStartY = 0.0f;
    int32_t timelineIndex = -1;
    float timelinePrevious = 0.0f;
    float timelinePosition = 0.0f;
    float timelineSpeed = 1.0f;
};

class CInstance : public KKObjectBase {
public:
    // A bare instance without object, at (0, 0) with id 0, not in any object list.
    CInstance();
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
    ~CInstance() override;

    // The base mark, then the sequence object.
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;
    void ClearWeakRefs() override;

    void InitObject(int32_t objectIndex, bool addToLists);

    void SetPosition(float x, float y);
    // Position and image angle at once, as a physics body places its instance in a room with a
    // physics world: one collision update for both, and none for the collision pass, which such a
    // room does not run.
    void SetPose(float x, float y, float angle);
    void SetDirection(float degrees);
    void SetSpeed(float value);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void SetImageAngle(float value);
    void SetImageXScale(float value);
    void SetImageYScale(float value);
    // Stores a field that shapes the drawn image and the mask: the draw flag and the bounding box
    // follow when it changes.
    void SetDrawnShape(float* field, float value);
    void SetMaskIndex(int32_t sprite);
    void SetSpriteIndex(int32_t sprite);
    void SetAlarm(int32_t index, int32_t value);
    int32_t GetAlarm(int32_t index) const;
    void UpdateVelocity();
    void UpdateSpeedDirection();
    void UpdateSimpleDrawFlag();

    // Path and timeline fields. Writes go to the record, made when missing; the path positions
    // are clamped to 0..1. The getters report the defaults of a missing record (path index -1,
    // path floats 0, timeline index -1, timeline position and speed -1).
    CPathAndTimeline* PathAndTimeline();
    void SetPathIndex(int32_t value);
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetTimelinePosition(float value);
    void SetTimelinePrevious(float value);
    int32_t GetPathIndex() const;
    float GetPathPosition() const;
    int32_t GetTimelineIndex() const;
    float GetTimelinePosition() const;
    float GetTimelineSpeed() const;

    // The frame count of the sprite; 0 without one.
    double GetImageNumber() const;
    float GetImageIndex();
    // The skeleton of a skeleton sprite, made on first use; null for other sprites.
    void* GetSkeletonAnimation();

    // The mask rectangle (far edges + 1), scaled and rotated by minus the image angle about
    // (x - 0.5, y - 0.5). False, with the box untouched, without a mask sprite.
    bool GetRotatedBox(RotatedBox* box) const;
    void Compute_BoundingBox(bool updateTree);
    // The sprite that gives the collision shape: mask_index when it is 0 or above, else the sprite.
    int32_t MaskSprite() const { return m_maskIndex >= 0 ? m_maskIndex : m_spriteIndex; }

    // Per-step motion: friction slows the speed towards 0 without reversing it; gravity and added
    // motion change hspeed and vspeed, from which speed and direction follow.
    void ApplyFrictionAndGravity();
    void AddMotion(float direction, float speed);
    // One step along the instance's path: position, path position, and the end action at either
    // end. True when an end was reached while the path speed is not 0.
    bool UpdatePath();
    // After an object or depth change: the object lists follow the object, and the instance moves
    // to its depth's place in the current room's active list, after instances of equal depth.
    void UpdateRoomOrder();

    // instance_change: the new object's settings now, the list membership after the pass (the
    // instance waits on the changed-instances list until then).
    void SetObjectIndex(int32_t objectIndex);
    // instance_copy: the source's built-in state, variables, path and timeline state and code; the
    // copy joins its object's lists when asked.
    void CopyFrom(CInstance* source, bool addToObjectLists);
    // path_start and path_end (path -1): a negative scale, a missing path or one of no length
    // ends path following.
    void SetPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    // A physics body in the room's world when the object uses physics and has a sprite.
    void CreatePhysicsObject(CRoomInstances* room);
    // Destroys the instance's body, when it has one, in its world.
    void DropPhysicsObject();
    // A new body for the instance's object as it now is: the old one dropped, a new one made when
    // the object uses physics.
    void RebuildPhysics(CRoomInstances* room);

    // The saved record of the instance; a box marked dirty is recomputed first.
    void Serialise(IBuffer* buffer);
    // Reads a saved record into the instance. A damaged record is refused (SaveRecord_Error) and
    // changes neither the instance nor the buffer's position.
    bool Deserialise(IBuffer* buffer, bool addToObjectLists);

    void Deactivate();
    void Activate();
    void SetDeactivated(bool deactivated);
    void RemoveFromLists();

    int64_t m_eventPassStamp = 0;
    CObject* m_pObject = nullptr;
    void* m_pPhysicsObject = nullptr;
    void* m_pSkeletonAnimation = nullptr;
    KKObjectBase* m_pSequenceObject = nullptr;
    uint32_t m_instanceFlags = INSTANCE_DRAWN_BY_SEQUENCE;
    int32_t m_id = 0;
    int32_t m_objectIndex = 0;
    int32_t m_spriteIndex = -1;
    float m_sequencePosition = 0.0f;
    float m_sequencePositionPrevious = 0.0f;
    float m_sequenceSpeedScale = 1.0f;
    float m_imageIndex = 0.0f;
    float m_imageSpeed = 1.0f;
    float m_imageXScale = 1.0f;
    float m_imageYScale = 1.0f;
    float m_imageAngle = 0.0f;
    float m_imageAlpha = 1.0f;
    uint32_t m_imageBlend = 0xFFFFFF;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_xStart = 0.0f;
    float m_yStart = 0.0f;
    float m_xPrevious = 0.0f;
    float m_yPrevious = 0.0f;
    float m_direction = 0.0f;
    float m_speed = 0.0f;
    float m_friction = 0.0f;
    float m_gravityDirection = 270.0f;
    float m_gravity = 0.0f;
    float m_hspeed = 0.0f;
    float m_vspeed = 0.0f;
    float m_bboxLeft = 0.0f;
    float m_bboxTop = 0.0f;
    float m_bboxRight = 0.0f;
    float m_bboxBottom = 0.0f;
    int32_t m_alarms[INSTANCE_ALARM_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int64_t m_deferredDestroyFrame = -1;
    CPathAndTimeline* m_pPathAndTimeline = nullptr;
    CCode* m_pCreationCode = nullptr;
    CCode* m_pPreCreateCode = nullptr;
    CObject* m_pPreviousObject = nullptr;
    int32_t m_layer = -1;
    int32_t m_maskIndex = -1;
    uint16_t m_mouseOverState = 2;
    CInstance* m_pRoomNext = nullptr;
    CInstance* m_pRoomPrev = nullptr;
    float m_depth = 0.0f;
    float m_sortDepth = 0.0f;
    float m_rememberedFrameCount = -1.0f;
    int32_t m_collisionPassStamp = -1;
    CollisionLink m_checkLink;   // on the collision-check list
    CollisionLink m_pendingLink; // on the pending-update list
    WithListNode m_withNode;     // on the with collection list while pushenv gathers instances
};

// The prototype every instance shares: a method prototype of class "[[Instance]]", made on first use.
KKObjectBase* CInstance_GetPrototype();
// Self when it is a room instance; null for a struct, the global object or no self.
CInstance* Instance_OfSelf(CInstance* self);
