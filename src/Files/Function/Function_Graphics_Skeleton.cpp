// The skeleton built-ins of the graphics family: frame queries, track and animation control, skins,
// attachments, bones, slots, bounds, the lists of a skeleton sprite and skeleton drawing. Most work
// on the skeleton of the calling instance and answer their default result when it has none.

#include "Files/Function/Function_Graphics_Family.h"

#include "Files/Animation/SkeletonDraw.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSkin.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Services.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/WrapFloat.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
// The gate almost every handler here passes through first. Null means there is nothing to act on,
// so each caller writes its default result around this check.
CSkeletonInstance* Skeleton(CInstance* self)
{
    // The null test has to come first, and the kind test must precede the call below, because a
    // built-in can run with a self that is absent or is not an object instance.
    if (self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE)
        return nullptr;
    return static_cast<CSkeletonInstance*>(self->GetSkeletonAnimation());
}

// Stores a boolean the way scripts hold it: the number 1.0 or 0.0 in val, marked with the bool
// kind.
void SetBool(RValue* result, bool value)
{
    // The old content of the result is dealt with before val and kind are written directly, since
    // those two writes bypass the setters.
    RValue_SetUndefined(result);
    result->val = value ? 1.0 : 0.0;
    result->kind = KIND_BOOL;
}

// Grows an array result by one real; EventFrames and Bounds use it for the part whose length is
// known only at run time. The array must already have been created in the value.
void AppendNumber(RValue* array, double number)
{
    // Zero-initialised so that RValue_SetNumber is not handed indeterminate fields.
    RValue value{};
    RValue_SetNumber(&value, number);
    RValue_AppendElement(array, &value);
}

// A name argument: a string's text, else null (a name the data never has).
const char* Name(const RValue* args, int index)
{
    // Tests the kind before fetching the text, so a number passed in place of a name yields null
    // instead of going through KKGetString. The drawing functions hand that null on as the name.
    return RValue_Kind(args[index]) == KIND_STRING ? KKGetString(args, index) : nullptr;
}

// Answers the frames at which an event (argument 1) occurs in an animation (argument 0).
void EventFrames(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSkeletonInstance* skeleton = Skeleton(self);
    // No skeleton and no matching frames both end up as an empty vector, so one test below covers
    // the two cases.
    const std::vector<float> frames =
        skeleton != nullptr ? CSkeletonInstance_GetEventFrames(skeleton, KKGetString(args, 0), KKGetString(args, 1))
                            : std::vector<float>();
    // Scripts always get an array. "Nothing found" is the one-element array [-1], so a caller has
    // to look at element 0 and not at the length.
    if (frames.empty()) {
        CreateArrayOfReals(result, 1, -1.0);
        return;
    }
    // Starts from an empty array and appends, because the number of frames is not fixed: frames 3
    // and 12 give [3, 12].
    CreateArrayOfReals(result, 0);
    for (float frame : frames)
        AppendNumber(result, frame);
}

// Answers the current frame of the track in argument 0, or -1 without a skeleton.
void GetFrame(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSkeletonInstance* skeleton = Skeleton(self);
    RValue_SetNumber(result,
                     skeleton != nullptr ? CSkeletonInstance_GetCurrentFrame(skeleton, KKGetInt32(args, 0)) : -1.0);
}

// A track-0 start without a blend restarts the instance's frames.
void Restart(CInstance* self, CSkeletonInstance* skeleton)
{
    // The instance's image index and the skeleton's frame on track 0 are two separate positions;
    // both go back to 0 so that they agree.
    self->m_imageIndex = 0;
    CSkeletonInstance_SetFrame(skeleton, 0, 0);
}

// Starts an animation on the skeleton and answers 1, or 0 without a skeleton. The return value of
// CSkeletonInstance_SetAnimation says whether the change is blended, which decides if the frames
// restart.
void AnimationSet(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    CSkeletonInstance* skeleton = Skeleton(self);
    if (skeleton == nullptr)
        return;
    // The loop flag is optional: it is read only when exactly two arguments came in, and a call
    // with just the name loops.
    const bool loop = argc == 2 ? KKGetBool(args, 1) : true;
    // A blended change must not restart: setting the frame back to 0 is for a start that replaces
    // the old animation outright.
    if (!CSkeletonInstance_SetAnimation(skeleton, KKGetString(args, 0), loop, self))
        Restart(self, skeleton);
    RValue_SetNumber(result, 1.0);
}

// The form of AnimationSet with a track. It answers -1, not 0, when there is no skeleton.
void AnimationSetExt(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    CSkeletonInstance* skeleton = Skeleton(self);
    if (skeleton == nullptr)
        return;
    const int32_t track = KKGetInt32(args, 1);
    // Here the optional loop flag is the third argument, after the name and the track.
    const bool loop = argc == 3 ? KKGetBool(args, 2) : true;
    const bool blended = CSkeletonInstance_SetAnimationExt(skeleton, KKGetString(args, 0), track, loop, self);
    // The image index belongs to track 0 alone, so starting an animation on a higher track leaves
    // the instance's frames as they are, blended or not.
    if (track == 0 && !blended)
        Restart(self, skeleton);
    RValue_SetNumber(result, 1.0);
}

// Answers the name of the animation on track 0, or an empty string without a skeleton.
void AnimationGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue*)
{
    CSkeletonInstance* skeleton = Skeleton(self);
    KKSetString(result, skeleton != nullptr ? CSkeletonInstance_GetAnimationName(skeleton, 0) : "");
}

void AnimationGetExt(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSkeletonInstance* skeleton = Skeleton(self);
    KKSetString(result, skeleton != nullptr ? CSkeletonInstance_GetAnimationName(skeleton, KKGetInt32(args, 0)) : "");
}

// Clears one track. The result is 0 whether or not there was a skeleton, so scripts cannot tell
// the two apart.
void AnimationClear(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    if (CSkeletonInstance* skeleton = Skeleton(self))
        CSkeletonInstance_ClearTrack(skeleton, KKGetInt32(args, 0));
}

// Sets the mix value between the two animations named in arguments 0 and 1. The result separates
// the cases: 1 when it was passed on, -1 without a skeleton.
void AnimationMix(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    CSkeletonInstance* skeleton = Skeleton(self);
    if (skeleton == nullptr)
        return;
    CSkeletonInstance_SetMix(skeleton, KKGetString(args, 0), KKGetString(args, 1), KKGetFloat(args, 2));
    RValue_SetNumber(result, 1.0);
}

// Moves a track to a frame given as a float, so a fractional frame is passed on unrounded. No
// range check is made here.
void AnimationSetFrame(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    if (CSkeletonInstance* skeleton = Skeleton(self))
        CSkeletonInstance_SetFrame(skeleton, KKGetInt32(args, 0), KKGetFloat(args, 1));
}

// Sets a track's place as a fraction of its length and turns it into a whole frame for
// CSkeletonInstance_SetFrame. The result is 0 in every case.
void AnimationSetPosition(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    CSkeletonInstance* skeleton = Skeleton(self);
    if (skeleton == nullptr)
        return;
    const int32_t track = KKGetInt32(args, 0);
    double position = KKGetReal(args, 1);
    // Keeps only the fractional part, so whole turns drop out: 2.75 becomes 0.75 and 1.0 becomes
    // 0, the start and not the end. A negative position keeps its sign here, -0.25 staying -0.25.
    position -= std::trunc(position);
    // Counts a negative position back from the end: -0.25 becomes 0.75.
    if (position < 0)
        position += 1;
    const auto frames = static_cast<int32_t>(CSkeletonInstance_GetFrameCount(skeleton, nullptr, track));
    // Without frames there is nothing to move to, and the clamp below would get an upper bound of
    // -1 under its lower bound of 0, which std::clamp does not allow.
    if (frames == 0)
        return;
    // With 20 frames a position of 0.75 gives frame 15. The upper bound matters when a tiny
    // negative position rounds to exactly 1 after the addition above: that would give frame 20,
    // one past the last, 19.
    const auto frame = std::clamp(static_cast<int32_t>(frames * position), 0, frames - 1);
    CSkeletonInstance_SetFrame(skeleton, track, static_cast<float>(frame));
}

// The counterpart of AnimationSetPosition: the current whole frame divided by the frame count. It
// answers -1 without a skeleton or when the track has no frames.
void AnimationGetPosition(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    CSkeletonInstance* skeleton = Skeleton(self);
    if (skeleton == nullptr)
        return;
    const int32_t track = KKGetInt32(args, 0);
    const auto frames = static_cast<int32_t>(CSkeletonInstance_GetFrameCount(skeleton, nullptr, track));
    // Leaves the -1 in place and keeps the division below from dividing by zero.
    if (frames == 0)
        return;
    // The fraction of a frame is dropped, so the answer moves in steps of one frame. With 20
    // frames, setting 0.33 selects frame 6 and reads back as 0.3.
    const auto frame = static_cast<int32_t>(CSkeletonInstance_GetCurrentFrame(skeleton, track));
    // The cast makes this a floating-point division; two integers would give 0 for every frame
    // before the count. Frame 19 of 20 answers 0.95, so the last frame does not read as 1.
    RValue_SetNumber(result, std::clamp(static_cast<double>(frame) / frames, 0.0, 1.0));
}

// Answers false without a skeleton; the short circuit also keeps the track argument from being
// read then.
void AnimationIsFinished(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSkeletonInstance* skeleton = Skeleton(self);
    SetBool(result, skeleton != nullptr && CSkeletonInstance_IsFinished(skeleton, KKGetInt32(args, 0)));
}

void AnimationIsLooping(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSkeletonInstance* skeleton = Skeleton(self);
    SetBool(result, skeleton != nullptr && CSkeletonInstance_IsLooping(skeleton, KKGetInt32(args, 0)));
}

// The sprite record of the calling instance's skeleton sprite.
const CSkeletonSprite* SelfSkeletonSprite(CInstance* self)
{
    // Reads self without a check, so callers must first have got a skeleton from Skeleton(self),
    // which rules out null and other object kinds.
    const CSprite* sprite = Sprite_Data(self->m_spriteIndex);
    return sprite != nullptr ? sprite->m_skeletonSprite : nullptr;
}

// Looks an animation up by name in the sprite's data, not in the state of the instance, so the
// animation need not be playing.
void AnimationGetDuration(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    // This test also protects SelfSkeletonSprite, which uses self unchecked.
    if (Skeleton(self) != nullptr)
        RValue_SetNumber(result, CSkeletonSprite_GetAnimationDuration(SelfSkeletonSprite(self), KKGetString(args, 0)));
}

// Like AnimationGetDuration, but answers the animation's length in frames.
void AnimationGetFrames(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    if (Skeleton(self) != nullptr)
        RValue_SetNumber(result, CSkeletonSprite_GetAnimationFrames(SelfSkeletonSprite(self), KKGetString(args, 0)));
}

// Answers the name of the current skin, or an empty string without a skeleton.
void SkinGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue*)
{
    CSkeletonInstance* skeleton = Skeleton(self);
    KKSetString(result, skeleton != nullptr ? CSkeletonInstance_GetSkinName(skeleton) : "");
}

// Takes either a skin object, such as one from SkinCreate, or the name of a skin.
void SkinSet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    CSkeletonInstance* skeleton = Skeleton(self);
    if (skeleton == nullptr)
        return;
    // The object form has to be tried first: only a value that holds no skin object is read as a
    // string below.
    if (CSkeletonSkin* skin = CSkeletonSkin_FromValue(&args[0])) {
        CSkeletonInstance_SetSkinObject(skeleton, skin);
        return;
    }
    CSkeletonInstance_SetSkinByName(skeleton, KKGetString(args, 0));
    RValue_SetNumber(result, 1.0);
}

// Builds a new skin, named by argument 0, out of the skins listed in the array in argument 1, and
// answers it as an object. On each early return the result is left as it came in.
void SkinCreate(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The arguments are checked before the skeleton is looked up, so a wrong type raises its error
    // even on an instance without a skeleton. The kind is tested before pArray is read, as that
    // field has meaning only for arrays.
    if (RValue_Kind(args[1]) != KIND_ARRAY || args[1].pArray == nullptr) {
        KKError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", RValue_KindName(&args[1]));
        return;
    }
    RefDynamicArrayOfRValue* names = args[1].pArray;
    // Every element is checked before any is used, so one bad entry stops the call before a skin
    // is made. The index in the message counts from 0.
    for (int32_t i = 0; i < names->GetLength(); ++i) {
        const RValue* name = names->GetItem(i);
        if (RValue_Kind(*name) != KIND_STRING) {
            KKError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                    RValue_KindName(name));
            return;
        }
    }
    CSkeletonInstance* skeleton = Skeleton(self);
    if (skeleton == nullptr)
        return;
    // Holds pointers to the text of the array's strings, not copies, so the array must stay
    // unchanged until CSkeletonSkin_Create has returned.
    std::vector<const char*> skins;
    for (int32_t i = 0; i < names->GetLength(); ++i)
        skins.push_back(KKGetString(names->GetItem(i), 0));
    CSkeletonSkin* skin =
        CSkeletonSkin_Create(skeleton, KKGetString(args, 0), skins.data(), static_cast<int32_t>(skins.size()));
    // The old value is released before the fields are overwritten by hand; the object kind goes in
    // last, once the pointer is in place.
    RValue_Free(result);
    result->pObj = skin;
    result->flags = 0;
    result->kind = KIND_OBJECT;
}

// Answers the name of the attachment in the slot named by argument 0, or an empty string without a
// skeleton.
void AttachmentGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSkeletonInstance* skeleton = Skeleton(self);
    KKSetString(result, skeleton != nullptr ? CSkeletonInstance_GetAttachmentName(skeleton, KKGetString(args, 0)) : "");
}

// Puts an attachment into a slot. Argument 1 is either the attachment's name or a sprite index;
// with a sprite, an attachment named after the sprite is created when the slot has none by that
// name.
void AttachmentSet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    CSkeletonInstance* skeleton = Skeleton(self);
    if (skeleton == nullptr)
        return;
    const char* slot = KKGetString(args, 0);
    // Declared out here because attachment may point into it until the
    // CSkeletonInstance_SetAttachment call at the end; inside the branch it would be destroyed too
    // early.
    std::string name;
    // Stays null when argument 1 is neither a string nor the index of a named sprite, and
    // CSkeletonInstance_SetAttachment then gets null as the attachment.
    const char* attachment = nullptr;
    if (RValue_Kind(args[1]) == KIND_STRING) {
        attachment = KKGetString(args, 1);
    } else if (const CSprite* sprite = Sprite_Data(KKGetInt32(args, 1)); sprite != nullptr && sprite->m_name) {
        name = sprite->m_name;
        attachment = name.c_str();
        // Setting the same sprite again finds the attachment made the first time and reuses it. A
        // new one takes frame 0, the sprite's own origin, scale 1 by 1, no rotation, white and
        // full alpha.
        if (CSkeletonInstance_FindAttachment(skeleton, slot, attachment) == nullptr)
            CSkeletonInstance_CreateAttachmentFromSprite(skeleton, attachment, sprite, 0,
                                                         static_cast<float>(sprite->m_xOrigin),
                                                         static_cast<float>(sprite->m_yOrigin), 1, 1, 0, 0xFFFFFF, 1);
    }
    CSkeletonInstance_SetAttachment(skeleton, slot, attachment);
    RValue_SetNumber(result, 1.0);
}

// The shared body of the two attachment creators, which differ only in where colour and alpha come
// from. Arguments 0 to 7 are the name, the sprite, the frame, the origin, the two scales and the
// rotation.
void CreateAttachment(RValue* result, CInstance* self, RValue* args, uint32_t colour, float alpha)
{
    RValue_SetNumber(result, -1.0);
    CSkeletonInstance* skeleton = Skeleton(self);
    const CSprite* sprite = Sprite_Data(KKGetInt32(args, 1));
    const int32_t frame = KKGetInt32(args, 2);
    // Each of these fails quietly with -1, in contrast to the wrong sprite type below, which also
    // prints a message. Only a negative frame is refused here; a frame past the sprite's last is
    // passed on.
    if (skeleton == nullptr || sprite == nullptr || frame < 0)
        return;
    // Only bitmap sprites can serve as attachments, so skeleton sprites and the other types stop
    // here.
    if (sprite->m_type != SPRITE_TYPE_BITMAP) {
        OutputConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                             sprite->m_name != nullptr ? sprite->m_name : "");
        return;
    }
    CSkeletonInstance_CreateAttachmentFromSprite(skeleton, KKGetString(args, 0), sprite, frame, KKGetFloat(args, 3),
                                                 KKGetFloat(args, 4), KKGetFloat(args, 5), KKGetFloat(args, 6),
                                                 KKGetFloat(args, 7), colour, alpha);
    RValue_SetNumber(result, 1.0);
}

// The plain form: white and full alpha leave the sprite's own colours unchanged.
void AttachmentCreate(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CreateAttachment(result, self, args, 0xFFFFFF, 1.0f);
}

// Adds the colour as argument 8 and the alpha as argument 9.
void AttachmentCreateColour(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CreateAttachment(result, self, args, static_cast<uint32_t>(KKGetInt32(args, 8)), KKGetFloat(args, 9));
}

// The bone functions: 1 when the bone exists, 0 when not; a map id outside the table answers 0.
template <bool (*Operation)(CSkeletonInstance*, const char*, int32_t)>
void BoneFunction(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The -1 remains only when the instance has no skeleton, so scripts can tell that from a
    // missing bone, which answers 0.
    RValue_SetNumber(result, -1.0);
    if (CSkeletonInstance* skeleton = Skeleton(self))
        RValue_SetNumber(result, Operation(skeleton, KKGetString(args, 0), KKGetInt32(args, 1)) ? 1.0 : 0.0);
}

// Gives the read the signature BoneFunction expects of its template argument: skeleton, bone name
// and map id in, bool out.
bool GetBoneData(CSkeletonInstance* s, const char* bone, int32_t map)
{
    return CSkeletonInstance_GetBoneData(s, bone, map);
}

// The same adapter for the bone's state.
bool GetBoneState(CSkeletonInstance* s, const char* bone, int32_t map)
{
    return CSkeletonInstance_GetBoneState(s, bone, map);
}

// Answers the colour of the slot named by argument 0, or -1 without a skeleton.
void SlotColourGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (CSkeletonInstance* skeleton = Skeleton(self))
        RValue_SetNumber(result, CSkeletonInstance_GetSlotColour(skeleton, KKGetString(args, 0)));
}

// Sets colour and alpha in one call, although the skeleton takes them through two separate
// functions; both must be given the same slot name.
void SlotColourSet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    CSkeletonInstance* skeleton = Skeleton(self);
    if (skeleton == nullptr)
        return;
    const char* slot = KKGetString(args, 0);
    CSkeletonInstance_SetSlotColour(skeleton, slot, static_cast<uint32_t>(KKGetInt32(args, 1)));
    CSkeletonInstance_SetSlotAlpha(skeleton, slot, KKGetFloat(args, 2));
    RValue_SetNumber(result, 1.0);
}

void SlotAlphaGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (CSkeletonInstance* skeleton = Skeleton(self))
        RValue_SetNumber(result, CSkeletonInstance_GetSlotAlpha(skeleton, KKGetString(args, 0)));
}

// Fills a ds_list with the slot data of this instance's skeleton, whereas SlotData reads it from a
// sprite. It answers 1 only when both the skeleton and the list exist.
void SlotDataInstance(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    CSkeletonInstance* skeleton = Skeleton(self);
    if (skeleton == nullptr)
        return;
    if (CDS_List* list = DsArgument(DsListTable(), args, 0)) {
        CSkeletonInstance_ListSlotData(skeleton, list);
        RValue_SetNumber(result, 1.0);
    }
}

// Collects into the list of argument 2 the slots found at the point in arguments 0 and 1, with the
// skeleton placed as the instance currently stands. The result is never written; what was found
// goes into the list alone.
void FindSlot(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CDS_List* list = DsArgument(DsListTable(), args, 2);
    // self is tested here as well as in Skeleton, because its sprite index is read before Skeleton
    // is called.
    if (list == nullptr || self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE)
        return;
    const CSprite* sprite = Sprite_Data(self->m_spriteIndex);
    CSkeletonInstance* skeleton = Skeleton(self);
    if (sprite == nullptr || sprite->m_type != SPRITE_TYPE_SKELETON || skeleton == nullptr)
        return;
    const float frames = CSkeletonInstance_GetFrameCount(skeleton, sprite, 0);
    // Brings the image index into the range of the animation on track 0. Without frames there is
    // no range to wrap into, so the index is used as it is.
    const float frame = frames > 0 ? WrapFloat(self->GetImageIndex(), frames) : self->GetImageIndex();
    const SkeletonPlacement at{
        frame, self->m_x, self->m_y, self->m_imageXScale, self->m_imageYScale, self->m_imageAngle};
    CSkeletonSprite_FindSlotsAt(sprite->m_skeletonSprite, self, nullptr, nullptr, at, KKGetFloat(args, 0),
                                KKGetFloat(args, 1), list);
}

// Turns the drawing of collision shapes on or off for this one skeleton instance, by a flag kept
// on it.
void CollisionDrawSet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    CSkeletonInstance* skeleton = Skeleton(self);
    if (skeleton == nullptr)
        return;
    skeleton->drawCollision = KKGetBool(args, 0);
    RValue_SetNumber(result, 1.0);
}

// Answers the four numbers of the skeleton's bounding box as an array, and four zeros when there
// is no box, so scripts can index it without a check.
void MinMax(RValue* result, CInstance* self, CInstance*, int32_t, RValue*)
{
    float box[4] = {0, 0, 0, 0};
    CSkeletonInstance* skeleton = Skeleton(self);
    // Zeroed a second time so that a failed call cannot leave partly written numbers in the
    // answer.
    if (skeleton == nullptr || !CSkeletonInstance_GetMinMax(skeleton, box))
        box[0] = box[1] = box[2] = box[3] = 0;
    CreateArrayOfReals(result, 4, double(box[0]), double(box[1]), double(box[2]), double(box[3]));
}

void NumBounds(RValue* result, CInstance* self, CInstance*, int32_t, RValue*)
{
    CSkeletonInstance* skeleton = Skeleton(self);
    RValue_SetNumber(result, skeleton != nullptr ? CSkeletonInstance_GetBoundsCount(skeleton) : 0);
}

// Answers one bounding shape, chosen by the index in argument 0, as a flat array: the count, the
// name, then the point values one after another.
void Bounds(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSkeletonInstance* skeleton = Skeleton(self);
    const char* name = nullptr;
    int32_t count = 0;
    std::vector<float> points;
    if (skeleton == nullptr || !CSkeletonInstance_GetBounds(skeleton, KKGetInt32(args, 0), &name, &count, &points)) {
        // Each element is given as a number and a string, and a null string selects the number.
        // This makes [0, ""], so the first two elements exist even when the index or the skeleton
        // does not.
        CreateArrayOfRealsAndStrings(result, 2, 0.0, static_cast<const char*>(nullptr), 0.0, "");
        return;
    }
    CreateArrayOfRealsAndStrings(result, 2, double(count), static_cast<const char*>(nullptr), 0.0, name);
    // The values follow from element 2 onwards.
    for (float point : points)
        AppendNumber(result, point);
}

// The lists by sprite: a sprite that is not a skeleton raises the function's error before the list
// is looked at; the result stays -1.
CDS_List* SkeletonSpriteList(RValue* result, const RValue* args, const char* error, const CSkeletonSprite** skeleton)
{
    RValue_SetNumber(result, -1.0);
    const CSprite* sprite = Sprite_Data(KKGetInt32(args, 0));
    if (sprite == nullptr || sprite->m_type != SPRITE_TYPE_SKELETON) {
        KKError("%s", error);
        return nullptr;
    }
    *skeleton = sprite->m_skeletonSprite;
    // A valid skeleton sprite with an unknown list id gives null here without the sprite error
    // being raised, and the callers then do nothing.
    return DsArgument(DsListTable(), args, 1);
}

// One body for the four list built-ins; the function that fills the list and the error text are
// template arguments, so each instantiation has the plain handler signature Function_Add takes.
template <void (*List)(const CSkeletonSprite*, CDS_List*), const char* Error>
void ListFunction(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CSkeletonSprite* skeleton = nullptr;
    if (CDS_List* list = SkeletonSpriteList(result, args, Error, &skeleton))
        List(skeleton, list);
}

// Named arrays because C++ does not accept a string literal as a template argument, while an array
// with static storage is allowed.
constexpr char kAnimationListError[] = "skeleton_animation_list: Sprite is not a Skeleton";
constexpr char kSkinListError[] = "skeleton_skin_list: Sprite is not a Skeleton";
constexpr char kBoneListError[] = "skeleton_bone_list: Sprite is not a Skeleton";
constexpr char kSlotListError[] = "skeleton_slot_list: Sprite is not a Skeleton";

// Written out instead of using ListFunction because it answers 1 once the list is filled, where
// the others leave the -1.
void SlotData(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CSkeletonSprite* skeleton = nullptr;
    if (CDS_List* list = SkeletonSpriteList(result, args, "skeleton_slot_map: Sprite is not a Skeleton", &skeleton)) {
        CSkeletonSprite_ListSlotData(skeleton, list);
        RValue_SetNumber(result, 1.0);
    }
}

// The skeleton sprite of a drawing function's sprite argument, or null.
CSkeletonSprite* DrawnSkeleton(const RValue* args, const CSprite** sprite = nullptr)
{
    // The sprite is handed out even when it is not a skeleton, so a caller must test the returned
    // skeleton before it uses the sprite.
    CSprite* found = Sprite_Data(KKGetInt32(args, 0));
    if (sprite != nullptr)
        *sprite = found;
    return found != nullptr && found->m_type == SPRITE_TYPE_SKELETON ? found->m_skeletonSprite : nullptr;
}

// Draws a skeleton sprite in the animation, skin, frame, position, scale, rotation, colour and
// alpha of its arguments. The result is -1 whether or not anything was drawn.
void DrawSkeleton(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    CSkeletonSprite* skeleton = DrawnSkeleton(args);
    if (skeleton == nullptr)
        return;
    // The calling instance is passed along only when it shows this very sprite; for another sprite
    // its skeleton would not belong to the one drawn.
    CInstance* instance =
        self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE && self->m_spriteIndex == KKGetInt32(args, 0)
            ? self
            : nullptr;
    CSkeletonSprite_DrawAnimation(skeleton, Name(args, 1), Name(args, 2), KKGetFloat(args, 3), KKGetFloat(args, 4),
                                  KKGetFloat(args, 5), KKGetFloat(args, 6), KKGetFloat(args, 7), KKGetFloat(args, 8),
                                  static_cast<uint32_t>(KKGetInt32(args, 9)), KKGetFloat(args, 10), instance);
}

// Like DrawSkeleton with the same argument order, but argument 3 is a time instead of a frame, and
// the calling instance plays no part.
void DrawSkeletonTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (CSkeletonSprite* skeleton = DrawnSkeleton(args))
        CSkeletonSprite_DrawAtTime(skeleton, Name(args, 1), Name(args, 2), KKGetFloat(args, 3), KKGetFloat(args, 4),
                                   KKGetFloat(args, 5), KKGetFloat(args, 6), KKGetFloat(args, 7), KKGetFloat(args, 8),
                                   static_cast<uint32_t>(KKGetInt32(args, 9)), KKGetFloat(args, 10));
}

// Draws the collision shape. There is no skin argument, so the frame and all that follows sit one
// place earlier than in DrawSkeleton.
void DrawSkeletonCollision(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    const CSprite* sprite = nullptr;
    if (CSkeletonSprite* skeleton = DrawnSkeleton(args, &sprite))
        CSkeletonSprite_DrawCollision(skeleton, Name(args, 1), KKGetFloat(args, 2), KKGetFloat(args, 3),
                                      KKGetFloat(args, 4), KKGetFloat(args, 5), KKGetFloat(args, 6),
                                      KKGetFloat(args, 7), sprite);
}

// Draws the skeleton of another instance, found by the id in argument 0, so that its own skeleton
// state is used. Failures only print to the debug console and leave -1; the game goes on.
void DrawSkeletonInstance(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    const int32_t id = KKGetInt32(args, 0);
    KKObjectBase* found = Instance_FindByID(id);
    // The lookup returns the base type, so the kind has to be confirmed before the cast below.
    if (found == nullptr || found->m_objectKind != OBJECT_KIND_INSTANCE) {
        DebugConsole.Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    auto* instance = static_cast<CInstance*>(found);
    CSprite* sprite = Sprite_Data(instance->m_spriteIndex);
    CSkeletonInstance* skeleton = Skeleton(instance);
    // Both halves are needed: the sprite's shared skeleton data and the instance's own skeleton.
    if (sprite == nullptr || sprite->m_type != SPRITE_TYPE_SKELETON || skeleton == nullptr ||
        sprite->m_skeletonSprite == nullptr) {
        DebugConsole.Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    CSkeletonSprite_DrawInstance(sprite->m_skeletonSprite, skeleton, Name(args, 1), Name(args, 2), KKGetFloat(args, 3),
                                 KKGetFloat(args, 4), KKGetFloat(args, 5), KKGetFloat(args, 6), KKGetFloat(args, 7),
                                 KKGetFloat(args, 8), static_cast<uint32_t>(KKGetInt32(args, 9)), KKGetFloat(args, 10));
}
} // namespace

// Kept apart from InitSkeletonFunctions because the family's init function calls the two at
// different places in its order.
void InitSkeletonFrameFunctions()
{
    Function_Add("skeleton_animation_get_event_frames", EventFrames, 2);
    Function_Add("skeleton_animation_get_frame", GetFrame, 1);
}

// Registers the rest of the skeleton built-ins. The "colour" and "color" spellings share one
// handler, so a change to it reaches both names.
void InitSkeletonFunctions()
{
    Function_Add("skeleton_animation_set", AnimationSet, 1);
    Function_Add("skeleton_animation_set_ext", AnimationSetExt, 2);
    Function_Add("skeleton_animation_get", AnimationGet, 0);
    Function_Add("skeleton_animation_get_ext", AnimationGetExt, 1);
    Function_Add("skeleton_animation_clear", AnimationClear, 1);
    Function_Add("skeleton_animation_mix", AnimationMix, 3);
    Function_Add("skeleton_animation_set_frame", AnimationSetFrame, 2);
    Function_Add("skeleton_animation_set_position", AnimationSetPosition, 2);
    Function_Add("skeleton_animation_get_position", AnimationGetPosition, 1);
    Function_Add("skeleton_animation_is_finished", AnimationIsFinished, 1);
    Function_Add("skeleton_animation_is_looping", AnimationIsLooping, 1);
    Function_Add("skeleton_animation_get_duration", AnimationGetDuration, 1);
    Function_Add("skeleton_animation_get_frames", AnimationGetFrames, 1);
    Function_Add("skeleton_skin_get", SkinGet, 2);
    Function_Add("skeleton_skin_set", SkinSet, 2);
    Function_Add("skeleton_skin_create", SkinCreate, 2);
    Function_Add("skeleton_attachment_get", AttachmentGet, 2);
    Function_Add("skeleton_attachment_set", AttachmentSet, 2);
    Function_Add("skeleton_attachment_create", AttachmentCreate, 8);
    Function_Add("skeleton_attachment_create_colour", AttachmentCreateColour, 10);
    Function_Add("skeleton_attachment_create_color", AttachmentCreateColour, 10);
    Function_Add("skeleton_bone_data_get", BoneFunction<GetBoneData>, 2);
    Function_Add("skeleton_bone_data_set", BoneFunction<CSkeletonInstance_SetBoneData>, 2);
    Function_Add("skeleton_bone_state_get", BoneFunction<GetBoneState>, 2);
    Function_Add("skeleton_bone_state_set", BoneFunction<CSkeletonInstance_SetBoneState>, 2);
    Function_Add("skeleton_slot_colour_get", SlotColourGet, 1);
    Function_Add("skeleton_slot_color_get", SlotColourGet, 1);
    Function_Add("skeleton_slot_colour_set", SlotColourSet, 3);
    Function_Add("skeleton_slot_color_set", SlotColourSet, 3);
    Function_Add("skeleton_slot_alpha_get", SlotAlphaGet, 1);
    Function_Add("skeleton_slot_data_instance", SlotDataInstance, 1);
    Function_Add("skeleton_find_slot", FindSlot, 3);
    Function_Add("skeleton_collision_draw_set", CollisionDrawSet, 1);
    Function_Add("skeleton_get_minmax", MinMax, 0);
    Function_Add("skeleton_get_num_bounds", NumBounds, 0);
    Function_Add("skeleton_get_bounds", Bounds, 1);
    Function_Add("skeleton_animation_list", ListFunction<CSkeletonSprite_ListAnimations, kAnimationListError>, 2);
    Function_Add("skeleton_skin_list", ListFunction<CSkeletonSprite_ListSkins, kSkinListError>, 2);
    Function_Add("skeleton_bone_list", ListFunction<CSkeletonSprite_ListBones, kBoneListError>, 2);
    Function_Add("skeleton_slot_list", ListFunction<CSkeletonSprite_ListSlots, kSlotListError>, 2);
    Function_Add("skeleton_slot_data", SlotData, 2);
    Function_Add("draw_skeleton", DrawSkeleton, 11);
    Function_Add("draw_skeleton_time", DrawSkeletonTime, 11);
    Function_Add("draw_skeleton_collision", DrawSkeletonCollision, 9);
    Function_Add("draw_skeleton_instance", DrawSkeletonInstance, 11);
}
