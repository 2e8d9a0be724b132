#pragma once
// The skeleton of one instance of a skeleton sprite: its own pose, animation tracks and mixes,
// bounds, skin and the attachments made for it from sprite frames. Frames measure animation time at
// the game's frame rate; posing moves the animation state by the frames passed since the last pose.

#include "Files/Animation/SkeletonUse.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDS_List;
class CInstance;
class CSkeletonSkin;
class CSkeletonSprite;
class CSprite;

namespace skel {
class AnimationState;
class AnimationStateData;
class Atlas;
class Skeleton;
class SkeletonBounds;
class SkeletonData;
struct Animation;
struct Attachment;
struct Color;
} // namespace skel

struct CSkeletonInstance {
    CSkeletonInstance();
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    float lastFrame = 0;
    int32_t direction = 0;
    bool drawCollision = false;
    bool dirty = false;
    float rootScaleX = 1, rootScaleY = 1;
    std::vector<std::shared_ptr<skel::Attachment>> createdAttachments;
    std::vector<std::unique_ptr<skel::Atlas>> createdAtlases;
    std::unique_ptr<skel::Skeleton> skeleton;
    std::unique_ptr<skel::SkeletonBounds> bounds;
    const skel::Animation* animation = nullptr;
    std::unique_ptr<skel::AnimationStateData> stateData;
    std::unique_ptr<skel::AnimationState> state;
    const skel::SkeletonData* skeletonData = nullptr;
    const CSkeletonSprite* source = nullptr; // the skeleton sprite the data was borrowed from
    uint64_t spriteSerial = 0;               // its serial then
    CSkeletonSkin* skinObject = nullptr;
    bool boundsPosed = false;      // bounds hold a pose
    int32_t uses = 0;              // poses and draws under way (SkeletonInUse)
    bool deleteWhenUnused = false; // deleted while in use: goes when the last use ends
    bool raisingUpdate = false;    // its owner's Animation Update event is running
};

// Deletes a record made with new, or, while it is in use, when the last use ends: the events a pose
// raises on the owner may drop the owner's skeleton (by changing its sprite) under the pose.
void CSkeletonInstance_Delete(CSkeletonInstance* record);

// Marks a record and the skeleton sprite its data comes from in use for its lifetime: an event of
// the pose may delete either, and both stay whole until the pose or draw ends.
class SkeletonInUse {
public:
    explicit SkeletonInUse(CSkeletonInstance* record);
    ~SkeletonInUse(); // where both records are complete types

private:
    SkeletonHold<const CSkeletonSprite> m_source; // declared first: released after the record
    SkeletonHold<CSkeletonInstance> m_record;
};

// The instance whose skeleton the drawing and box calls use (set around an instance's draw).
extern CInstance* SkeletonOwnerInstance;

// Life cycle.
void CSkeletonInstance_Init(CSkeletonInstance* record, const CSkeletonSprite* sprite);
void CSkeletonInstance_Build(CSkeletonInstance* record, const skel::SkeletonData* data);
void CSkeletonInstance_CopyFrom(CSkeletonInstance* record, const CSkeletonInstance* source);
void CSkeletonInstance_Free(CSkeletonInstance* record);

// Animation on tracks (track 0 is the main one).
bool CSkeletonInstance_SetAnimation(CSkeletonInstance* record, const char* name, bool loop, CInstance* owner);
bool CSkeletonInstance_SetAnimationExt(CSkeletonInstance* record, const char* name, int32_t track, bool loop,
                                       CInstance* owner);
void CSkeletonInstance_ClearTrack(CSkeletonInstance* record, int32_t track);
void CSkeletonInstance_SetMix(CSkeletonInstance* record, const char* from, const char* to, float duration);
const char* CSkeletonInstance_GetAnimationName(const CSkeletonInstance* record, int32_t track);
bool CSkeletonInstance_IsLooping(const CSkeletonInstance* record, int32_t track);
bool CSkeletonInstance_IsFinished(const CSkeletonInstance* record, int32_t track);
float CSkeletonInstance_GetFrameCount(const CSkeletonInstance* record, const CSprite* sprite, int32_t track);
float CSkeletonInstance_GetCurrentFrame(const CSkeletonInstance* record, int32_t track);
void CSkeletonInstance_SetFrame(CSkeletonInstance* record, int32_t track, float frame);
std::vector<float> CSkeletonInstance_GetEventFrames(const CSkeletonInstance* record, const char* animation,
                                                    const char* event);
void CSkeletonInstance_Pose(CSkeletonInstance* record, float frame, float x, float y, float xscale, float yscale,
                            float angle, CInstance* owner, const CSprite* sprite);

// Skins, attachments and slots.
CSkeletonSkin* CSkeletonSkin_Create(CSkeletonInstance* record, const char* name, const char* const* skins,
                                    int32_t count);
// Nothing for a skin made from another skeleton sprite's data (or data since deleted or replaced).
void CSkeletonInstance_SetSkinObject(CSkeletonInstance* record, CSkeletonSkin* skin);
void CSkeletonInstance_SetSkinByName(CSkeletonInstance* record, const char* name);
const char* CSkeletonInstance_GetSkinName(const CSkeletonInstance* record);
// Drops any skin object, leaving the skeleton without skin.
void CSkeletonInstance_ReleaseSkinObject(CSkeletonInstance* record);
// False, saying why on the debug console, when the record has no skeleton or its skeleton no skin.
bool CSkeletonInstance_CanSetAttachment(const CSkeletonInstance* record, const char* slot, const char* attachment);
void CSkeletonInstance_SetAttachment(CSkeletonInstance* record, const char* slot, const char* attachment);
const char* CSkeletonInstance_FindAttachment(const CSkeletonInstance* record, const char* slot, const char* attachment);
const char* CSkeletonInstance_GetAttachmentName(const CSkeletonInstance* record, const char* slot);
void CSkeletonInstance_AddRegionAttachment(CSkeletonInstance* record, const char* name, const char* page,
                                           int32_t texture, int32_t width, int32_t height, float left, float top,
                                           float right, float bottom, float x, float y, float xscale, float yscale,
                                           float rotation, const skel::Color& colour);
void CSkeletonInstance_CreateAttachmentFromSprite(CSkeletonInstance* record, const char* name, const CSprite* sprite,
                                                  int32_t frame, float xOrigin, float yOrigin, float xscale,
                                                  float yscale, float rotation, uint32_t colour, float alpha);
float CSkeletonInstance_GetSlotAlpha(const CSkeletonInstance* record, const char* slot);
uint32_t CSkeletonInstance_GetSlotColour(const CSkeletonInstance* record, const char* slot);
void CSkeletonInstance_SetSlotAlpha(CSkeletonInstance* record, const char* slot, float alpha);
void CSkeletonInstance_SetSlotColour(CSkeletonInstance* record, const char* slot, uint32_t colour);
void CSkeletonInstance_ListSlotData(const CSkeletonInstance* record, CDS_List* list);

// Bones through ds_maps (ids); false when the bone or the map is missing.
bool CSkeletonInstance_GetBoneData(const CSkeletonInstance* record, const char* bone, int32_t map);
bool CSkeletonInstance_SetBoneData(CSkeletonInstance* record, const char* bone, int32_t map);
bool CSkeletonInstance_GetBoneState(const CSkeletonInstance* record, const char* bone, int32_t map);
bool CSkeletonInstance_SetBoneState(CSkeletonInstance* record, const char* bone, int32_t map);

// Bounds and collision: each collision test first poses the record at frame, x, y, scales, angle.
bool CSkeletonInstance_GetBoundingBox(CSkeletonInstance* record, float box[4], float x, float y, float xscale,
                                      float yscale, float angle, float frame);
bool CSkeletonInstance_GetMinMax(CSkeletonInstance* record, float box[4]);
bool CSkeletonInstance_GetBounds(CSkeletonInstance* record, int32_t index, const char** name, int32_t* count,
                                 std::vector<float>* points);
int32_t CSkeletonInstance_GetBoundsCount(CSkeletonInstance* record);
struct SkeletonPlacement {
    float frame, x, y, xscale, yscale, angle;
};
bool CSkeletonInstance_CollidePoint(CSkeletonInstance* record, const SkeletonPlacement& at, float px, float py);
bool CSkeletonInstance_CollideLine(CSkeletonInstance* record, const SkeletonPlacement& at, float x1, float y1, float x2,
                                   float y2);
bool CSkeletonInstance_CollideRectangle(CSkeletonInstance* record, const SkeletonPlacement& at, float x1, float y1,
                                        float x2, float y2);
bool CSkeletonInstance_CollideEllipse(CSkeletonInstance* record, const SkeletonPlacement& at, float left, float top,
                                      float right, float bottom);
bool CSkeletonInstance_CollideSkeleton(CSkeletonInstance* record, const SkeletonPlacement& at, CSkeletonInstance* other,
                                       const SkeletonPlacement& otherAt);
bool CSkeletonInstance_CollideSprite(CSkeletonInstance* record, const SkeletonPlacement& at, const CSprite* sprite,
                                     const float box[4], int32_t frame, float x, float y, float xscale, float yscale,
                                     float angle);
void CSkeletonSprite_FindSlotsAt(const CSkeletonSprite* sprite, CInstance* instance, const char* animation,
                                 const char* skin, const SkeletonPlacement& at, float px, float py, CDS_List* list);
