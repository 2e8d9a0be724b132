// sprite_get_info: one sprite as a new struct of its size, origin, flags, bounding box, frames or
// skeleton (atlas pages, animations, skins, bones and slots), nine-slice data and the frames and
// messages of its own sequence.

#include "Files/Function/Function_Graphics_Family.h"

#include "Files/Animation/Skeleton/SkeletonData.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_SpriteOwn.h"
#include "Files/TimeLine/Sequence_Track.h"

#include <utility>

namespace {
// A frame's place on its texture page; a frame drawn from a texture of its own covers it whole.
void AddFrame(RefDynamicArrayOfRValue* frames, int32_t index, const CSprite& sprite)
{
    TexturePageEntry entry{};
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    // An entry inside the range can still be null, which leads to the fallback below as well.
    const TexturePageEntry* stored = static_cast<size_t>(index) < sprite.m_frameEntries.size()
                                         ? sprite.m_frameEntries[static_cast<size_t>(index)]
                                         : nullptr;
    if (stored != nullptr) {
        entry = TexturePageEntry_Read(stored);
    } else {
        // A frame with neither an entry nor a texture id is still reported, with texture -1.
        const int32_t texture = static_cast<size_t>(index) < sprite.m_textureIds.size()
                                    ? sprite.m_textureIds[static_cast<size_t>(index)]
                                    : -1;
        // The values follow the member order of TexturePageEntry, so a reordered struct would mix
        // them up silently. For a 64 by 32 sprite the position and offsets are 0, and the size,
        // crop and original size are all 64 by 32. Inside braces a narrowing conversion does not
        // compile without its cast.
        entry = {0,
                 0,
                 static_cast<int16_t>(sprite.m_width),
                 static_cast<int16_t>(sprite.m_height),
                 0,
                 0,
                 static_cast<int16_t>(sprite.m_width),
                 static_cast<int16_t>(sprite.m_height),
                 static_cast<int16_t>(sprite.m_width),
                 static_cast<int16_t>(sprite.m_height),
                 static_cast<int16_t>(texture)};
    }
    RValue value{};
    JS_CreateObject(&value);
    KKObjectBase* frame = value.pObj;
    frame->AddInt("x", entry.x, 0);
    frame->AddInt("y", entry.y, 0);
    frame->AddInt("w", entry.width, 0);
    frame->AddInt("h", entry.height, 0);
    frame->AddInt("x_offset", entry.xOffset, 0);
    frame->AddInt("y_offset", entry.yOffset, 0);
    frame->AddInt("crop_width", entry.cropWidth, 0);
    frame->AddInt("crop_height", entry.cropHeight, 0);
    frame->AddInt("original_width", entry.fullWidth, 0);
    frame->AddInt("original_height", entry.fullHeight, 0);
    frame->AddInt("texture", entry.texture, 0);
    // The struct is complete before it is stored. The array's slot then holds it, and freeing the
    // local value gives up only this function's hold.
    RValue_Copy(frames->ItemForWrite(index), &value);
    RValue_Free(&value);
}

// A new plain struct stored at the index of the array.
KKObjectBase* StructAt(RefDynamicArrayOfRValue* array, int32_t index)
{
    // The struct is stored while still empty, and the callers fill it in through the returned
    // pointer. After the local value is freed the array keeps the struct alive, so the pointer
    // must not outlive the array.
    RValue value{};
    JS_CreateObject(&value);
    KKObjectBase* object = value.pObj;
    RValue_Copy(array->ItemForWrite(index), &value);
    RValue_Free(&value);
    return object;
}

// A new plain struct stored at the end of the array.
KKObjectBase* AppendStruct(RefDynamicArrayOfRValue* array)
{
    // The current length is the index just past the last item, so writing there makes the array
    // one longer.
    return StructAt(array, array->GetLength());
}

// The callers build their array completely and hand it over here as their last use of it. The
// local value is freed once the struct has the array, so the bare pointer should not be used
// afterwards.
void AddArray(KKObjectBase* info, const char* name, RefDynamicArrayOfRValue* array)
{
    RValue value{};
    value.pArray = array;
    value.kind = KIND_ARRAY;
    info->Add(name, &value, 0);
    RValue_Free(&value);
}

// A string item, or undefined for no text.
void SetText(RValue* item, const char* text)
{
    // Whatever the item held is released first, because the undefined branch overwrites only the
    // kind.
    RValue_Free(item);
    if (text != nullptr)
        KKSetString(item, text);
    else
        item->kind = KIND_UNDEFINED;
}

// An array of the items' names in kit order.
template <typename List> void AddNames(KKObjectBase* info, const char* key, const List& list)
{
    // Writing from the last index down sizes the array on the first write: three names go in at 2,
    // 1 and 0. The size is made signed before the subtraction, so an empty list starts at -1,
    // skips the loop and still adds an empty array.
    RefDynamicArrayOfRValue* names = CreateArray();
    for (auto i = static_cast<int32_t>(list.size()) - 1; i >= 0; --i)
        SetText(names->ItemForWrite(i), list[static_cast<size_t>(i)]->name.c_str());
    AddArray(info, key, names);
}

void AddBones(KKObjectBase* info, const skel::SkeletonData& data)
{
    RefDynamicArrayOfRValue* bones = CreateArray();
    for (auto i = static_cast<int32_t>(data.bones.size()) - 1; i >= 0; --i) {
        const skel::BoneData& bone = *data.bones[static_cast<size_t>(i)];
        // The entry goes in at the bone's own list position, so walking backwards does not reverse
        // the result.
        KKObjectBase* entry = StructAt(bones, i);
        // A bone without a parent gets the key with the value undefined, so scripts can read
        // "parent" on every bone.
        SetText(entry->GetOrAddProperty("parent"), bone.parent != nullptr ? bone.parent->name.c_str() : nullptr);
        entry->AddString("name", bone.name.c_str(), 0);
        entry->AddInt("index", bone.index, 0);
        // Pairing each key with its value lets one loop add them all as reals; a further number
        // needs only a new row.
        const std::pair<const char*, float> numbers[] = {
            {"length", bone.length},
            {"x", bone.x},
            {"y", bone.y},
            {"rotation", bone.rotation},
            {"scale_x", bone.scaleX},
            {"scale_y", bone.scaleY},
            {"shear_x", bone.shearX},
            {"shear_y", bone.shearY},
        };
        for (const auto& [key, number] : numbers)
            entry->AddReal(key, number, 0);
        entry->AddInt("transform_mode", static_cast<int32_t>(bone.transformMode), 0);
    }
    AddArray(info, "bones", bones);
}

// The parameter is a reference to an array of exactly four keys, so a list of another length does
// not compile. The keys must be in the order red, green, blue, alpha to match the channels.
void AddColour(KKObjectBase* entry, const char* const (&keys)[4], const skel::Color& colour)
{
    const float channels[4] = {colour.r, colour.g, colour.b, colour.a};
    for (int32_t c = 0; c < 4; ++c)
        entry->AddReal(keys[c], channels[c], 0);
}

void AddSlots(KKObjectBase* info, const skel::SkeletonData& data)
{
    static constexpr const char* kColour[4] = {"red", "green", "blue", "alpha"};
    static constexpr const char* kDark[4] = {"dark_red", "dark_green", "dark_blue", "dark_alpha"};
    RefDynamicArrayOfRValue* slots = CreateArray();
    for (auto i = static_cast<int32_t>(data.slots.size()) - 1; i >= 0; --i) {
        const skel::SlotData& slot = *data.slots[static_cast<size_t>(i)];
        KKObjectBase* entry = StructAt(slots, i);
        entry->AddString("name", slot.name.c_str(), 0);
        entry->AddInt("index", slot.index, 0);
        // A slot without a bone gets the text "(none)", whereas a slot without an attachment gets
        // undefined below. Scripts have to test the two differently.
        entry->AddString("bone", slot.bone != nullptr ? slot.bone->name.c_str() : "(none)", 0);
        SetText(entry->GetOrAddProperty("attachment"),
                slot.attachmentName.has_value() ? slot.attachmentName->c_str() : nullptr);
        AddColour(entry, kColour, slot.color);
        entry->AddInt("blend_mode", static_cast<int32_t>(slot.blendMode), 0);
        // The dark keys are left out altogether for a slot without a dark colour, so their
        // presence is what tells a script that there is one.
        if (slot.hasDark)
            AddColour(entry, kDark, slot.dark);
    }
    AddArray(info, "slots", slots);
}

// The atlas pages of a skeleton sprite and, once its kit data is loaded, its animations, skins,
// bones and slots.
void AddSkeleton(KKObjectBase* info, const CSkeletonSprite& skeleton)
{
    const int32_t pages = CSkeletonSprite_GetAtlasPageCount(&skeleton);
    info->AddInt("num_atlas", pages, 0);
    RefDynamicArrayOfRValue* textures = CreateArray();
    // Going backwards again sizes the array once; with no pages the array is added empty.
    for (int32_t page = pages - 1; page >= 0; --page)
        RValue_SetNumber(textures->ItemForWrite(page), CSkeletonSprite_GetAtlasPageTexture(&skeleton, page));
    AddArray(info, "atlas_textures", textures);
    info->AddBool("premultiplied", CSkeletonSprite_GetPremultipliedAlpha(&skeleton), 0);
    // Without kit data the struct keeps the page details above and simply lacks the animation,
    // skin, bone and slot keys.
    if (skeleton.data == nullptr)
        return;
    AddNames(info, "animation_names", skeleton.data->animations);
    AddNames(info, "skin_names", skeleton.data->skins);
    AddBones(info, *skeleton.data);
    AddSlots(info, *skeleton.data);
}

// One struct per message of each message keyframe, in store order.
void AddMessages(KKObjectBase* info, const CSequence& sequence)
{
    const CKeyFrameStore<CMessageEventKey*>* store = sequence.messageEventKeyframes;
    // No store means no "messages" key at all, while a store without messages gives an empty
    // array.
    if (store == nullptr)
        return;
    RefDynamicArrayOfRValue* messages = CreateArray();
    for (int32_t i = 0; i < store->count; ++i) {
        const CMessageEventKey* key = Keyframe_FirstPayload(store->keyframes[i]);
        // A keyframe with no payload is passed over by the null test in the loop condition. Two
        // keyframes with 2 and 1 messages give three structs, the first two sharing one frame.
        for (int32_t m = 0; key != nullptr && m < key->eventCount; ++m) {
            // The total number of messages is not known beforehand, so the structs are appended
            // instead of being placed from the end.
            KKObjectBase* message = AppendStruct(messages);
            message->AddReal("frame", store->keyframes[i]->frame, 0);
            message->AddString("message", key->events[m] != nullptr ? key->events[m] : "", 0);
        }
    }
    AddArray(info, "messages", messages);
}

// One struct per keyframe of the sequence's sprite-frames track (its first track).
void AddFrameInfo(KKObjectBase* info, const CSequence& sequence)
{
    // The cast gives null both for a missing track and for a track of another kind; either way
    // "frame_info" is not added.
    const auto* track = dynamic_cast<const CSequenceSpriteFramesTrack*>(sequence.lastTrack);
    if (track == nullptr)
        return;
    RefDynamicArrayOfRValue* frames = CreateArray();
    const CKeyFrameStore<CSpriteFramesTrackKey*>* store = track->Store();
    for (int32_t i = 0; store != nullptr && i < store->count; ++i) {
        const Keyframe<CSpriteFramesTrackKey*>* keyframe = store->keyframes[i];
        const CSpriteFramesTrackKey* key = Keyframe_FirstPayload(keyframe);
        KKObjectBase* frame = AppendStruct(frames);
        frame->AddReal("frame", keyframe->frame, 0);
        frame->AddReal("duration", keyframe->length, 0);
        // A keyframe without a payload still gets its struct, with image index 0, so the array
        // stays in step with the keyframes.
        frame->AddInt("image_index", key != nullptr ? key->imageIndex : 0, 0);
    }
    AddArray(info, "frame_info", frames);
}

void F_SpriteGetInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CSprite* sprite = Sprite_Data(KKGetInt32(args, 0));
    // For a sprite without a record the function leaves before touching the result, and no error
    // is raised here.
    if (sprite == nullptr)
        return;
    // The old content of the result has to be released before JS_CreateObject writes a new struct
    // over it.
    RValue_Free(result);
    JS_CreateObject(result);
    KKObjectBase* info = result->pObj;
    info->AddInt("width", sprite->m_width, 0);
    info->AddInt("height", sprite->m_height, 0);
    info->AddInt("xoffset", sprite->m_xOrigin, 0);
    info->AddInt("yoffset", sprite->m_yOrigin, 0);
    info->AddBool("transparent", sprite->m_transparent, 0);
    info->AddBool("smooth", sprite->m_smooth, 0);
    info->AddBool("preload", sprite->m_preload, 0);
    info->AddInt("type", static_cast<int32_t>(sprite->m_type), 0);
    info->AddReal("bbox_left", sprite->m_bboxLeft, 0);
    info->AddReal("bbox_top", sprite->m_bboxTop, 0);
    info->AddReal("bbox_right", sprite->m_bboxRight, 0);
    info->AddReal("bbox_bottom", sprite->m_bboxBottom, 0);
    info->AddString("name", sprite->m_name != nullptr ? sprite->m_name : "", 0);
    info->AddInt("num_subimages", sprite->m_numFrames, 0);
    const CSequence* sequence = Sprite_OwnSequence(*sprite);
    // Without a sequence, both the speed and its type are -1.
    info->AddReal("frame_speed", sequence != nullptr ? sequence->playbackSpeed : -1.0, 0);
    info->AddInt("frame_type", sequence != nullptr ? sequence->playbackSpeedType : -1, 0);
    info->AddBool("use_mask", sprite->m_precise, 0);
    // Once the masks are built their own number counts; until then the count recorded from the
    // file is reported.
    info->AddInt("num_masks",
                 sprite->m_masksBuilt ? static_cast<int32_t>(sprite->m_builtMasks.size()) : sprite->m_fileMaskCount, 0);
    // The type decides which extra keys exist: bitmap sprites get "frames", skeleton sprites with
    // loaded skeleton data get the atlas and kit keys, and the rest get neither.
    if (sprite->m_type == SPRITE_TYPE_BITMAP) {
        RValue frames{};
        frames.pArray = CreateArray();
        frames.kind = KIND_ARRAY;
        // The last frame first, so the array is sized once.
        for (int32_t i = sprite->m_numFrames - 1; i >= 0; --i)
            AddFrame(frames.pArray, i, *sprite);
        info->Add("frames", &frames, 0);
        RValue_Free(&frames);
    } else if (sprite->m_type == SPRITE_TYPE_SKELETON && sprite->m_skeletonSprite != nullptr) {
        AddSkeleton(info, *sprite->m_skeletonSprite);
    }
    if (sprite->m_nineSlice != nullptr) {
        info->AddObject("nineslice", sprite->m_nineSlice, 0);
    } else {
        // The key is added even when there is no nine-slice data, with the value undefined, so
        // scripts can read it without first testing that it exists.
        RValue none{};
        none.kind = KIND_UNDEFINED;
        info->Add("nineslice", &none, 0);
    }
    if (sequence != nullptr) {
        AddMessages(info, *sequence);
        AddFrameInfo(info, *sequence);
    }
}
} // namespace

void InitSpriteInfoFunctions()
{
    Function_Add("sprite_get_info", F_SpriteGetInfo, 1);
}
