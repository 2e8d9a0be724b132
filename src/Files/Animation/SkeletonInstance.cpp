// Building, copying and freeing skeleton instances, their animation tracks, frames and posing, and
// the animation events they raise on their instances.

#include "Files/Animation/SkeletonInstance.h"

#include "Files/Animation/SkeletonSkin.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Object/Object_Event.h"
#include "Files/Animation/Skeleton/AnimationState.h"
#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/Skeleton.h"
#include "Files/Animation/Skeleton/SkeletonBounds.h"
#include "Platform/WrapFloat.h"

#include <cmath>

// Keeps a skeleton's animation state in step with the frame, position, scale and angle of the
// instance that shows it. Init or CopyFrom frees the record and has Build make skeleton, mix data
// and state from data borrowed from the sprite; SetAnimationExt puts animations on tracks, and
// Pose turns the frames passed since the last pose into animation time, applies it and refreshes
// the bounds. lastFrame, direction and dirty carry the progress from one pose to the next.
// SkeletonOwnerInstance tells the event listener whose event to raise, so Pose sets it around the
// apply step and restores it afterwards.
CInstance* SkeletonOwnerInstance = nullptr;

namespace {
// Raised by Pose once the animation has been applied but before the world transforms are computed.
constexpr int32_t EVENT_OTHER_ANIMATION_UPDATE = 58;
// Raised by the listener for user events keyed in an animation.
constexpr int32_t EVENT_OTHER_ANIMATION_EVENT = 59;

// Event listener: a user event becomes the owner's Animation Event with its ds_map in event_data.
void OnAnimationEvent(skel::AnimationState& state, skel::EventType type, skel::TrackEntry& entry,
                      const skel::Event* event)
{
    (void)state;
    // Without an owner the event is dropped: CopyFrom, for one, poses with a null owner and so
    // raises nothing.
    if (type != skel::EventType::Event || event == nullptr || event->data == nullptr ||
        SkeletonOwnerInstance == nullptr)
        return;
    // Held in a local, since code run by the event can pose other skeletons and change the global
    // meanwhile.
    CInstance* owner = SkeletonOwnerInstance;
    // A string on the keyed event overrides the default string of the event's definition.
    const char* text = event->stringValue ? event->stringValue->c_str() : event->data->stringValue.c_str();
    // Entries are a key, a number and a string; the numeric ones pass a null string.
    const int32_t map =
        CreateDsMap(5, "name", 0.0, event->data->name.c_str(), "track", static_cast<double>(entry.trackIndex),
                    static_cast<const char*>(nullptr), "integer", static_cast<double>(event->intValue),
                    static_cast<const char*>(nullptr), "float", static_cast<double>(event->floatValue),
                    static_cast<const char*>(nullptr), "string", 0.0, text);
    g_EventDataMap = map;
    PerformInstanceEvent(owner, owner, EVENT_OTHER, EVENT_OTHER_ANIMATION_EVENT);
    // The map lives just as long as the event, so a script must copy what it wants to keep. The id
    // is read again from the global, and -1 means there is no map to destroy.
    if (g_EventDataMap >= 0) {
        DsMutexLock lock;
        DsDestroyMap(g_EventDataMap);
    }
    g_EventDataMap = -1;
}

// Whole frames per second for the current-frame queries; 0 when the rate is below 1.
int32_t WholeFramesPerSecond()
{
    // The rate comes from the game timer or from the room, with 30 when there is no room. A
    // sprite's own playback speed plays no part here, unlike in GetFrameCount.
    if (Runner_IsNewerGame())
        return GameSpeed_WholeRate(GameSpeedTimer::GetFPS());
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_speed : 30;
}

// Common lookup of the track queries. A null record, or one that was never built or has been
// freed, gives null, which they answer with an empty name, 0 or false.
skel::TrackEntry* Entry(const CSkeletonInstance* record, int32_t track)
{
    return record != nullptr && record->state != nullptr ? record->state->GetCurrent(track) : nullptr;
}
} // namespace

CSkeletonInstance::CSkeletonInstance() = default;
CSkeletonInstance::~CSkeletonInstance()
{
    // The smart pointers alone would not give back the use counted on a skin object; Free does,
    // and it also keeps the order of release.
    CSkeletonInstance_Free(this);
}

void CSkeletonInstance_Delete(CSkeletonInstance* record)
{
    Skeleton_DeleteWhenUnused(record);
}

// Reads record->source at once, so the record must be checked for null before a hold is made, as
// Pose does.
SkeletonInUse::SkeletonInUse(CSkeletonInstance* record) : m_source(record->source), m_record(record) {}
SkeletonInUse::~SkeletonInUse() = default;

void CSkeletonInstance_Init(CSkeletonInstance* record, const CSkeletonSprite* sprite)
{
    // A sprite that is null or has no data leaves the record empty but valid: its pointers are
    // null and the functions here test for that.
    CSkeletonInstance_Free(record);
    if (sprite != nullptr && sprite->data != nullptr) {
        CSkeletonInstance_Build(record, sprite->data.get());
        // The data is borrowed, not copied. The serial is kept beside it so that SetSkinObject can
        // refuse a skin made from other data.
        record->source = sprite;
        record->spriteSerial = sprite->serial;
    }
}

// Expects a record that has just been freed, which both callers see to.
void CSkeletonInstance_Build(CSkeletonInstance* record, const skel::SkeletonData* data)
{
    record->skeletonData = data;
    if (data == nullptr)
        return;
    record->skeleton = std::make_unique<skel::Skeleton>(*data);
    const skel::Bone* root = record->skeleton->Root();
    // Pose overwrites the root's scale with the instance's scale multiplied in, so the setup scale
    // is saved here as the factor to start from each time.
    record->rootScaleX = root->scaleX;
    record->rootScaleY = root->scaleY;
    record->stateData = std::make_unique<skel::AnimationStateData>(*data);
    // The state works on the mix data, which must therefore be made first and freed last.
    record->state = std::make_unique<skel::AnimationState>(*record->stateData);
    // The state points back at the record, so the record has to stay at its address; its copy
    // operations are deleted.
    record->state->rendererObject = record;
    record->state->listener = OnAnimationEvent;
    // A null name picks the first animation of the data, and the null name for the skin below
    // picks the default skin.
    if (!data->animations.empty())
        CSkeletonInstance_SetAnimation(record, nullptr, true, nullptr);
    CSkeletonInstance_SetSkinByName(record, nullptr);
    record->bounds = std::make_unique<skel::SkeletonBounds>();
}

// Rebuilds the skeleton from the shared data, then replays the source's settings on it. The two
// records must be different ones, because Free empties the target before the source is read. Of
// the tracks, just track 0 is taken over, and it loops here whatever it did in the source.
void CSkeletonInstance_CopyFrom(CSkeletonInstance* record, const CSkeletonInstance* source)
{
    CSkeletonInstance_Free(record);
    CSkeletonInstance_Build(record, source->skeletonData);
    // Must be set before the skin: SetSkinObject compares serials and would ignore the skin
    // otherwise.
    record->source = source->source;
    record->spriteSerial = source->spriteSerial;
    if (record->skeleton == nullptr || source->skeleton == nullptr)
        return;
    if (const skel::TrackEntry* entry = Entry(source, 0))
        if (record->skeletonData->FindAnimation(entry->animation->name) != nullptr)
            CSkeletonInstance_SetAnimation(record, entry->animation->name.c_str(), true, nullptr);
    if (source->skinObject != nullptr) {
        CSkeletonInstance_SetSkinObject(record, source->skinObject);
    } else {
        const char* name = CSkeletonInstance_GetSkinName(source);
        // Build has already chosen the default skin, so the slots are reset only if the source
        // shows another one and that name is found.
        if (*name != '\0' && std::string(name) != CSkeletonInstance_GetSkinName(record) &&
            record->skeleton->SetSkinByName(name))
            record->skeleton->SetSlotsToSetupPose();
    }
    // The two lists run in parallel, one single-region atlas per attachment. They are remade
    // before the slots are filled, since SetAttachment finds sprite-made attachments by name in
    // this record's own list.
    for (size_t i = 0; i < source->createdAttachments.size(); ++i) {
        const auto& made = static_cast<const skel::RegionAttachment&>(*source->createdAttachments[i]);
        const skel::AtlasRegion& region = source->createdAtlases[i]->regions.front();
        CSkeletonInstance_AddRegionAttachment(record, made.name.c_str(), region.page->name.c_str(),
                                              region.page->rendererObject, region.width, region.height, region.u,
                                              region.v, region.u2, region.v2, made.x, made.y, made.scaleX, made.scaleY,
                                              made.rotation, made.color);
    }
    // Comes after the skin, because choosing a skin puts the slots back to their setup pose and
    // would undo this.
    for (const auto& slot : source->skeleton->slots)
        if (slot->attachment != nullptr)
            CSkeletonInstance_SetAttachment(record, slot->data.name.c_str(), slot->attachment->name.c_str());
    // Copied after the animation was set, so that SetAnimation could not pick up one of these
    // durations and blend from the first animation.
    for (const auto& [pair, duration] : source->stateData->Mixes())
        record->stateData->SetMix(pair.first, pair.second, duration);
    record->drawCollision = source->drawCollision;
    const skel::Bone& root = *source->skeleton->Root();
    // A differing x makes Pose see a change and do its work: with 40 in the source the copy holds
    // -40 until Pose writes 40.
    record->skeleton->x = -source->skeleton->x;
    // Dividing by the setup scale recovers the instance's scale. With a setup scale of 0.5 and an
    // xscale of -2, the root holds 1 and the skeleton -1, and 1 * -1 / 0.5 gives -2 again.
    CSkeletonInstance_Pose(record, source->lastFrame, source->skeleton->x, source->skeleton->y,
                           root.scaleX * source->skeleton->scaleX / record->rootScaleX,
                           root.scaleY * source->skeleton->scaleY / record->rootScaleY, -root.rotation, nullptr,
                           nullptr);
    record->direction = 0;
    record->dirty = false;
}

void CSkeletonInstance_Free(CSkeletonInstance* record)
{
    if (record == nullptr)
        return;
    // Goes first, while the skeleton still exists, so that the skeleton lets go of the skin before
    // the skin's use is given up.
    CSkeletonInstance_ReleaseSkinObject(record);
    record->state.reset();
    record->stateData.reset();
    record->bounds.reset();
    // Slots hold plain pointers to created attachments, and those point into their atlases, hence
    // skeleton, attachments, atlases in that order. The use count and the deleteWhenUnused and
    // raisingUpdate flags stay as they are, since this can run from an event inside a pose that
    // still relies on them.
    record->skeleton.reset();
    record->createdAttachments.clear();
    record->createdAtlases.clear();
    record->skeletonData = nullptr;
    record->source = nullptr;
    record->spriteSerial = 0;
    record->animation = nullptr;
    record->lastFrame = 0;
    record->direction = 0;
    record->dirty = false;
    record->boundsPosed = false;
}

bool CSkeletonInstance_SetAnimation(CSkeletonInstance* record, const char* name, bool loop, CInstance* owner)
{
    return CSkeletonInstance_SetAnimationExt(record, name, 0, loop, owner);
}

// True means that track 0 is now blending from its previous animation. False covers both failure
// and a switch without a blend, as well as any other track, so it can't serve as a success test.
// An unknown name leaves the track as it was.
bool CSkeletonInstance_SetAnimationExt(CSkeletonInstance* record, const char* name, int32_t track, bool loop,
                                       CInstance* owner)
{
    if (record->skeletonData == nullptr || record->state == nullptr || track < 0)
        return false;
    const skel::SkeletonData& data = *record->skeletonData;
    const skel::Animation* animation = nullptr;
    if (name != nullptr)
        animation = data.FindAnimation(name);
    else if (track == 0 && !data.animations.empty())
        animation = data.animations.front().get();
    if (animation == nullptr)
        return false;
    // With no mix time between the two, the track passes through an empty animation instead of
    // going straight from old to new.
    if (const skel::TrackEntry* current = record->state->GetCurrent(track))
        if (record->stateData->GetMix(current->animation, animation) == 0) {
            record->state->SetEmptyAnimation(track, 0);
            // The small step is taken before the new entry is made, so the new animation does not
            // start with that time on it.
            if (owner != nullptr && owner->m_imageSpeed == 0)
                record->state->Update(0.001f);
        }
    const skel::TrackEntry* entry = record->state->SetAnimation(track, animation, loop);
    if (track != 0)
        return false;
    // Without a blend, frame counting restarts at 0, and dirty makes the next Pose apply the
    // animation even if its arguments have not changed. During a blend lastFrame stands, so time
    // goes on from the current frame.
    if (entry->mixDuration == 0) {
        record->lastFrame = 0;
        record->dirty = true;
    }
    record->animation = animation;
    return entry->mixDuration != 0;
}

void CSkeletonInstance_ClearTrack(CSkeletonInstance* record, int32_t track)
{
    if (record->state != nullptr && track >= 0 && track < record->state->TrackCount())
        record->state->ClearTrack(track);
}

void CSkeletonInstance_SetMix(CSkeletonInstance* record, const char* from, const char* to, float duration)
{
    if (record->stateData != nullptr && from != nullptr && to != nullptr)
        record->stateData->SetMixByName(from, to, duration);
}

const char* CSkeletonInstance_GetAnimationName(const CSkeletonInstance* record, int32_t track)
{
    const skel::TrackEntry* entry = Entry(record, track);
    return entry != nullptr ? entry->animation->name.c_str() : "";
}

bool CSkeletonInstance_IsLooping(const CSkeletonInstance* record, int32_t track)
{
    const skel::TrackEntry* entry = Entry(record, track);
    return entry != nullptr && entry->loop;
}

bool CSkeletonInstance_IsFinished(const CSkeletonInstance* record, int32_t track)
{
    const skel::TrackEntry* entry = Entry(record, track);
    // A looping entry is never finished, however long it has run.
    return entry != nullptr && !entry->loop && entry->trackTime >= entry->animation->duration;
}

// The count may be fractional: 30 frames a second over 1.25 seconds gives 37.5. Pose uses it as
// the length of one loop.
float CSkeletonInstance_GetFrameCount(const CSkeletonInstance* record, const CSprite* sprite, int32_t track)
{
    const skel::TrackEntry* entry = Entry(record, track);
    if (entry == nullptr)
        return 0;
    double fps;
    if (Runner_IsNewerGame())
        fps =
            sprite != nullptr && sprite->m_playbackSpeedType != 1 ? sprite->m_playbackSpeed : GameSpeedTimer::GetFPS();
    else
        fps = Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_speed : 30.0;
    return static_cast<float>(fps) * entry->animation->duration;
}

float CSkeletonInstance_GetCurrentFrame(const CSkeletonInstance* record, int32_t track)
{
    const skel::TrackEntry* entry = Entry(record, track);
    const int32_t fps = WholeFramesPerSecond();
    // Rates below 1 are turned away here and in SetFrame, which would otherwise divide by zero.
    if (entry == nullptr || fps < 1)
        return 0;
    const auto rate = static_cast<float>(fps);
    // At 30 frames a second, a track time of 2.5 seconds in a 2 second animation is frame 75,
    // wrapped at 60 to 15.
    return WrapFloat(rate * entry->trackTime, rate * entry->animation->duration);
}

void CSkeletonInstance_SetFrame(CSkeletonInstance* record, int32_t track, float frame)
{
    skel::TrackEntry* entry = Entry(record, track);
    const int32_t fps = WholeFramesPerSecond();
    if (entry == nullptr || fps < 1)
        return;
    const auto rate = static_cast<float>(fps);
    // The reverse of GetCurrentFrame: frame 75 of 60 wraps to 15 and becomes 0.5 seconds.
    // lastFrame stays, so the next Pose adds just the frames passed since the last one.
    entry->trackTime = WrapFloat(frame, rate * entry->animation->duration) / rate;
    record->dirty = true;
}

// Without an owner, a pose that changes nothing returns early. With one, the update event, the
// world transforms and the bounds are still done, as the event may move bones.
void CSkeletonInstance_Pose(CSkeletonInstance* record, float frame, float x, float y, float xscale, float yscale,
                            float angle, CInstance* owner, const CSprite* sprite)
{
    if (record == nullptr || record->skeleton == nullptr)
        return;
    const SkeletonInUse inUse(record);
    skel::Skeleton& skeleton = *record->skeleton;
    skel::Bone& root = *skeleton.Root();
    const float sx = xscale * record->rootScaleX, sy = yscale * record->rootScaleY;
    const float signX = sx < 0 ? -1.0f : 1.0f, signY = sy < 0 ? -1.0f : 1.0f;
    // Mirroring a single axis reverses the sense of rotation; mirroring both does not.
    if ((sx < 0) != (sy < 0))
        angle = -angle;
    const bool unchanged = !record->dirty && frame == record->lastFrame && skeleton.x == x && skeleton.y == y &&
                           root.scaleX == std::fabs(sx) && root.scaleY == std::fabs(sy) && skeleton.scaleX == signX &&
                           skeleton.scaleY == signY && root.rotation == angle;
    if (unchanged && owner == nullptr)
        return;
    if (!unchanged) {
        if (sprite == nullptr && owner != nullptr)
            sprite = Sprite_Data(owner->m_spriteIndex);
        const float frames = CSkeletonInstance_GetFrameCount(record, sprite, 0);
        if (frames > 0) {
            float f = WrapFloat(frame, frames), last = WrapFloat(record->lastFrame, frames);
            if (record->dirty || last != f) {
                int32_t newDirection = 0;
                // Only a step shorter than half the loop tells the direction. A longer one is
                // probably a wrap and leaves it at 0.
                if (std::fabs(f - last) < 0.5f * frames)
                    newDirection = f > last ? 1 : f < last ? -1 : 0;
                // A wrap while playing forward: in 10 frames, going from 9 to 1 becomes 9 to 11, a
                // step of 2 and not of -8. Backward, going from 1 to 9 becomes 11 to 9, a step of
                // -2.
                if (record->direction > 0 && last > f)
                    f += frames;
                else if (record->direction < 0 && f > last)
                    last += frames;
                // Catches a wrap when no direction is known: in 10 frames, 9 to 0 is a drop of 9,
                // so f becomes 10 and the step is 1.
                if (last - f >= frames - 1)
                    f += frames;
                record->direction = newDirection;
                const float duration = record->animation != nullptr ? record->animation->duration : 0.0f;
                record->state->Update((f - last) / frames * duration);
            }
        } else if (record->dirty) {
            record->state->Update(1.0f);
        }
        // Saved and put back because poses nest: an event raised by Apply can pose another
        // skeleton.
        CInstance* previousOwner = SkeletonOwnerInstance;
        SkeletonOwnerInstance = owner;
        record->state->Apply(skeleton);
        SkeletonOwnerInstance = previousOwner;
        record->lastFrame = frame;
        skeleton.x = x;
        skeleton.y = y;
        skeleton.scaleX = signX;
        skeleton.scaleY = signY;
        // Written after Apply, so that the instance's placement replaces whatever the animation
        // did to the root. The root gets the size and the skeleton the sign.
        root.scaleX = std::fabs(sx);
        root.scaleY = std::fabs(sy);
        root.rotation = angle;
        record->dirty = false;
    }
    // Not again from a pose its own Animation Update asks for: moving the instance there (place_meeting)
    // poses it for its box, which would raise the event without end.
    if (owner != nullptr && !record->raisingUpdate) {
        record->raisingUpdate = true;
        PerformInstanceEvent(owner, owner, EVENT_OTHER, EVENT_OTHER_ANIMATION_UPDATE);
        record->raisingUpdate = false;
    }
    // Follows the event, so bones the event has moved count in the world transforms and in the
    // bounds computed from them.
    skeleton.UpdateWorldTransform();
    record->bounds->Update(skeleton, true);
    record->boundsPosed = true;
}

std::vector<float> CSkeletonInstance_GetEventFrames(const CSkeletonInstance* record, const char* animation,
                                                    const char* event)
{
    return Skeleton_EventFrames(record != nullptr ? record->skeletonData : nullptr, animation, event);
}
