// Skins, attachments, slot colours and bone data of skeleton instances.

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSkin.h"

#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/Skeleton.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_TempValue.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Chooses what a skeleton's slots show and lets scripts read and change slots and bones.
// Attachments come from the sprite's shared data or are made from sprite frames and owned by the
// record; skins come from that data by name or are garbage-collected objects combining several of
// its skins. The skeleton holds plain pointers to both, so a skin object is counted as used while
// shown and is detached before that use ends. Setting a skin resets the slots, so attachments have
// to be set after it. Bone values travel through ds_maps, looked up and used under the ds lock.
const char* Text(const char* text)
{
    return text != nullptr ? text : "";
}

// Null for a missing record, skeleton, name or slot, so that callers need a single test.
skel::Slot* FindSlot(const CSkeletonInstance* record, const char* name)
{
    return record != nullptr && record->skeleton != nullptr && name != nullptr ? record->skeleton->FindSlot(name)
                                                                               : nullptr;
}

skel::Bone* FindBone(const CSkeletonInstance* record, const char* name)
{
    return record != nullptr && record->skeleton != nullptr && name != nullptr ? record->skeleton->FindBone(name)
                                                                               : nullptr;
}

// Takes the first match in order of creation, so a later attachment of the same name is not
// reached. The name must not be null; both callers rule that out.
skel::Attachment* CreatedAttachment(const CSkeletonInstance* record, const char* name)
{
    for (const auto& attachment : record->createdAttachments)
        if (attachment->name == name)
            return attachment.get();
    return nullptr;
}

// A number under the key of the map, if present.
bool MapNumber(CDS_Map* map, const char* key, float& out)
{
    TempValue name;
    KKSetString(&name.v, key);
    const DsMapEntry* entry = map->Find(name.v);
    // A missing key leaves out untouched, which is what lets the setters take maps holding just
    // the values to change.
    if (entry == nullptr)
        return false;
    out = static_cast<float>(KKGetReal(&entry->value, 0));
    return true;
}

void PutNumber(CDS_Map* map, const char* key, double value)
{
    map->AddStringKey(key, value, nullptr);
}
} // namespace

// Takes ownership of the skin and registers the object with the garbage collector. Objects must
// come from new, as both Free methods end in delete this.
CSkeletonSkin::CSkeletonSkin(std::unique_ptr<skel::Skin> made) : KKObjectBase(0, KIND_UNSET), skin(std::move(made))
{
    m_objectKind = OBJECT_KIND_SKELETON_SKIN;
    GC_RegisterObject(this);
}

CSkeletonSkin::~CSkeletonSkin() = default;

void CSkeletonSkin::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    // Nothing may touch the object after this line.
    delete this;
}

void CSkeletonSkin::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

// The count is the number of uses by skeleton instances. The first one adds a global reference,
// which keeps the collector from taking a skin that scripts have dropped but a skeleton still
// shows. With two instances the count goes to 2, and the reference falls away when the second one
// releases it.
void CSkeletonSkin_Use(CSkeletonSkin* skin)
{
    if (skin->useCount++ == 0)
        AddGlobalObjectReference(skin);
}

void CSkeletonSkin_Release(CSkeletonSkin* skin)
{
    // Keeps a surplus release from taking the count below zero.
    if (skin->useCount == 0)
        return;
    if (--skin->useCount == 0)
        RemoveGlobalObjectReference(skin);
}

CSkeletonSkin* CSkeletonSkin_FromValue(const RValue* value)
{
    // The value's kind is tested before pObj is read, and the object's kind before the cast, which
    // is valid for this one kind of object alone.
    if (RValue_Kind(*value) != KIND_OBJECT || value->pObj == nullptr ||
        value->pObj->m_objectKind != OBJECT_KIND_SKELETON_SKIN)
        return nullptr;
    return static_cast<CSkeletonSkin*>(value->pObj);
}

void CSkeletonInstance_ReleaseSkinObject(CSkeletonInstance* record)
{
    // With no skin object in use, a skin set by name stays on the skeleton.
    if (record->skinObject == nullptr)
        return;
    // The skeleton points into the skin object, so it must let go first: once the last use ends,
    // the collector may free the object.
    if (record->skeleton != nullptr)
        record->skeleton->SetSkin(nullptr);
    CSkeletonSkin_Release(record->skinObject);
    record->skinObject = nullptr;
}

// Merges the named skins into a new one. Names that are not found are reported and skipped, so the
// result can be an empty skin. No use is counted yet; that happens when SetSkinObject puts it on a
// skeleton.
CSkeletonSkin* CSkeletonSkin_Create(CSkeletonInstance* record, const char* name, const char* const* skins,
                                    int32_t count)
{
    auto* made = new CSkeletonSkin(std::make_unique<skel::Skin>(Text(name)));
    // Marks which sprite data the copied attachments belong to, for the check in SetSkinObject.
    made->spriteSerial = record->spriteSerial;
    for (int32_t i = 0; i < count && record->skeletonData != nullptr; ++i) {
        const skel::Skin* skin = record->skeletonData->FindSkin(Text(skins[i]));
        if (skin == nullptr)
            DebugConsole.Output("Skin %s not found in skeleton\n", Text(skins[i]));
        else
            made->skin->CopySkin(*skin);
    }
    return made;
}

void CSkeletonInstance_SetSkinObject(CSkeletonInstance* record, CSkeletonSkin* skin)
{
    // A skin of another skeleton names other slots and shows attachments of another atlas, which may
    // be gone.
    if (record->skeleton == nullptr || skin == nullptr || skin->spriteSerial != record->spriteSerial ||
        record->skeleton->skin == skin->skin.get())
        return;
    // Must run before skinObject is overwritten, or the old skin's use would never be given up.
    CSkeletonInstance_ReleaseSkinObject(record);
    record->skinObject = skin;
    CSkeletonSkin_Use(skin);
    record->skeleton->SetSkin(skin->skin.get());
    // The slots may still show attachments of the previous skin; the setup pose picks them anew
    // from this one.
    record->skeleton->SetSlotsToSetupPose();
}

void CSkeletonInstance_SetSkinByName(CSkeletonInstance* record, const char* name)
{
    if (record->skeleton == nullptr)
        return;
    // Done before the names are compared: if a skin object happens to have the wanted name, it is
    // gone by then, and the skin from the data is really set.
    CSkeletonInstance_ReleaseSkinObject(record);
    if (name == nullptr) {
        const skel::Skin* fallback = record->skeletonData->defaultSkin;
        // With no named default skin the skeleton is left as it now is, which means without skin
        // if a skin object was just dropped.
        if (fallback == nullptr || fallback->name.empty())
            return;
        name = fallback->name.c_str();
    }
    // Setting the same skin again would throw away the attachments chosen since, because the slots
    // are reset below.
    if (record->skeleton->skin != nullptr && record->skeleton->skin->name == name)
        return;
    record->skeleton->SetSkinByName(name);
    record->skeleton->SetSlotsToSetupPose();
}

const char* CSkeletonInstance_GetSkinName(const CSkeletonInstance* record)
{
    return record != nullptr && record->skeleton != nullptr && record->skeleton->skin != nullptr
               ? record->skeleton->skin->name.c_str()
               : "";
}

bool CSkeletonInstance_CanSetAttachment(const CSkeletonInstance* record, const char* slotName, const char* name)
{
    if (record->skeleton == nullptr) {
        DebugConsole.Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                            Text(name), Text(slotName));
        return false;
    }
    // SetAttachment searches the current skin first and reads it through this pointer, so a
    // skeleton without skin is refused.
    if (record->skeleton->skin == nullptr) {
        DebugConsole.Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                            Text(name), Text(slotName));
        return false;
    }
    return true;
}

void CSkeletonInstance_SetAttachment(CSkeletonInstance* record, const char* slotName, const char* name)
{
    if (!CSkeletonInstance_CanSetAttachment(record, slotName, name))
        return;
    skel::Slot* slot = FindSlot(record, slotName);
    if (slot == nullptr)
        return;
    // A null name empties the slot, whereas an unknown name further down leaves it as it was.
    if (name == nullptr) {
        slot->attachment = nullptr;
        return;
    }
    // The current skin comes first, then the skins of the data in order, then the attachments made
    // from sprites. A sprite-made attachment is therefore not found if a skin has one of the same
    // name for this slot.
    skel::Attachment* found = record->skeleton->skin->GetAttachment(slot->data.index, name);
    for (size_t i = 0; found == nullptr && i < record->skeletonData->skins.size(); ++i)
        found = record->skeletonData->skins[i]->GetAttachment(slot->data.index, name);
    if (found == nullptr)
        found = CreatedAttachment(record, name);
    if (found != nullptr)
        slot->attachment = found;
}

// Tells whether SetAttachment could find the name, without needing a current skin. It hands back
// the caller's own pointer, so the result lasts as long as the string passed in. Sprite-made
// attachments belong to no slot and are found even if the slot is unknown.
const char* CSkeletonInstance_FindAttachment(const CSkeletonInstance* record, const char* slotName, const char* name)
{
    if (name == nullptr || record->skeletonData == nullptr)
        return nullptr;
    if (const skel::SlotData* slot = record->skeletonData->FindSlot(Text(slotName)))
        for (const auto& skin : record->skeletonData->skins)
            if (skin->GetAttachment(slot->index, name) != nullptr)
                return name;
    return CreatedAttachment(record, name) != nullptr ? name : nullptr;
}

const char* CSkeletonInstance_GetAttachmentName(const CSkeletonInstance* record, const char* slotName)
{
    const skel::Slot* slot = FindSlot(record, slotName);
    return slot != nullptr && slot->attachment != nullptr ? slot->attachment->name.c_str() : "";
}

// Makes an atlas with one page and one region for each attachment. left, top, right and bottom are
// texture coordinates, while width and height are the size in pixels.
void CSkeletonInstance_AddRegionAttachment(CSkeletonInstance* record, const char* name, const char* page,
                                           int32_t texture, int32_t width, int32_t height, float left, float top,
                                           float right, float bottom, float x, float y, float xscale, float yscale,
                                           float rotation, const skel::Color& colour)
{
    auto atlas = std::make_unique<skel::Atlas>();
    skel::AtlasPage& atlasPage = atlas->AddPage(Text(page));
    atlasPage.rendererObject = texture;
    // Without a texture entry the page keeps the size it was created with.
    if (const TextureEntry* entry = GR_Texture_Get(texture)) {
        atlasPage.width = entry->width;
        atlasPage.height = entry->height;
    }
    skel::AtlasRegion& region = atlas->AddRegion(Text(name), atlasPage);
    region.width = region.originalWidth = width;
    region.height = region.originalHeight = height;
    region.u = left;
    region.v = top;
    region.u2 = right;
    region.v2 = bottom;
    auto attachment = std::make_shared<skel::RegionAttachment>(Text(name));
    attachment->path = Text(name);
    // The attachment refers to the region inside the atlas, which is why the record has to keep
    // the atlas as long as the attachment. Moving the pointer into the list does not move the
    // atlas itself.
    attachment->SetRegion(&region);
    attachment->x = x;
    attachment->y = y;
    attachment->scaleX = xscale;
    attachment->scaleY = yscale;
    attachment->rotation = rotation;
    attachment->width = static_cast<float>(width);
    attachment->height = static_cast<float>(height);
    attachment->color = colour;
    // Must follow the fields above, since the corner offsets are worked out from position, scale,
    // rotation and size.
    attachment->UpdateOffset();
    // Both lists grow together, because CopyFrom pairs them by index.
    record->createdAttachments.push_back(std::move(attachment));
    record->createdAtlases.push_back(std::move(atlas));
}

void CSkeletonInstance_CreateAttachmentFromSprite(CSkeletonInstance* record, const char* name, const CSprite* sprite,
                                                  int32_t frame, float xOrigin, float yOrigin, float xscale,
                                                  float yscale, float rotation, uint32_t colour, float alpha)
{
    if (sprite->m_frameEntries.empty() || sprite->m_numFrames <= 0) {
        OutputConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", Text(sprite->m_name));
        return;
    }
    // Frames past the end wrap: frame 7 of 3 is frame 1. A negative remainder such as -1 turns
    // into a huge index, fails the size test below and ends in the error message.
    const auto index = static_cast<size_t>(frame % sprite->m_numFrames);
    const TexturePageEntry* stored = index < sprite->m_frameEntries.size() ? sprite->m_frameEntries[index] : nullptr;
    if (stored == nullptr) {
        OutputConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", Text(sprite->m_name));
        return;
    }
    const TexturePageEntry entry = TexturePageEntry_Read(stored);
    // Just a warning: a cropped sprite is still attached, at its cropped size.
    if (entry.width != entry.fullWidth || entry.height != entry.fullHeight)
        DebugConsole.Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                            Text(sprite->m_name));
    const TextureEntry* texture = GR_Texture_Get(entry.texture);
    // Texel sizes turn pixels into texture coordinates: at 1/256 per pixel, x 64 and width 32 give
    // 0.25 to 0.375. Without a texture the coordinates all come out as 0.
    const float tw = texture != nullptr ? texture->texelWidth : 0.0f;
    const float th = texture != nullptr ? texture->texelHeight : 0.0f;
    skel::Color tint;
    // The colour holds red in its low byte, then green, then blue, so 0x0000FF is pure red. The
    // top byte is ignored, as alpha is passed separately.
    tint.SetClamped(static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                    static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha);
    // The origin is reduced by the offset of the stored picture within the full sprite, so 16 with
    // an offset of 4 is placed at 12.
    CSkeletonInstance_AddRegionAttachment(record, name, Text(sprite->m_name), entry.texture, entry.width, entry.height,
                                          entry.x * tw, entry.y * th, (entry.x + entry.width) * tw,
                                          (entry.y + entry.height) * th, xOrigin - entry.xOffset,
                                          yOrigin - entry.yOffset, xscale, yscale, rotation, tint);
}

float CSkeletonInstance_GetSlotAlpha(const CSkeletonInstance* record, const char* slotName)
{
    const skel::Slot* slot = FindSlot(record, slotName);
    // A missing slot counts as opaque.
    return slot != nullptr ? slot->color.a : 1.0f;
}

uint32_t CSkeletonInstance_GetSlotColour(const CSkeletonInstance* record, const char* slotName)
{
    const skel::Slot* slot = FindSlot(record, slotName);
    if (slot == nullptr)
        return 0xFFFFFFFFu;
    // Clamping comes first so that a channel above 1 can't carry into the next byte. Fractions are
    // cut off: 0.5 becomes 127.
    auto byte = [](float channel) { return static_cast<uint32_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f); };
    // The top byte is fixed at 255 and does not show the slot's alpha. Red 1, green 0.5 and blue 0
    // give 0xFF007FFF. A missing slot gives white.
    return 0xFF000000u + byte(slot->color.b) * 65536u + byte(slot->color.g) * 256u + byte(slot->color.r);
}

void CSkeletonInstance_SetSlotAlpha(CSkeletonInstance* record, const char* slotName, float alpha)
{
    if (skel::Slot* slot = FindSlot(record, slotName))
        slot->color.SetClamped(slot->color.r, slot->color.g, slot->color.b, alpha);
}

void CSkeletonInstance_SetSlotColour(CSkeletonInstance* record, const char* slotName, uint32_t colour)
{
    if (skel::Slot* slot = FindSlot(record, slotName))
        slot->color.Set(static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                        static_cast<float>((colour >> 16) & 0xFF) / 255.0f, slot->color.a);
}

// Appends one new map id for each slot to the list, without clearing it first. The maps are not
// destroyed here and remain after the call.
void CSkeletonInstance_ListSlotData(const CSkeletonInstance* record, CDS_List* list)
{
    if (list == nullptr || record == nullptr || record->skeleton == nullptr)
        return;
    for (const auto& slot : record->skeleton->slots) {
        // An empty slot reads "(none)" here, while GetAttachmentName returns an empty string for
        // it.
        const char* attachment = slot->attachment != nullptr ? slot->attachment->name.c_str() : "(none)";
        const int32_t map = CreateDsMap(3, "name", 0.0, slot->data.name.c_str(), "bone", 0.0,
                                        slot->bone.data.name.c_str(), "attachment", 0.0, attachment);
        RValue index{};
        RValue_SetNumber(&index, map);
        list->Add(index);
    }
}

// Reports the setup values from the shared data, not the current pose, which GetBoneState gives.
bool CSkeletonInstance_GetBoneData(const CSkeletonInstance* record, const char* boneName, int32_t id)
{
    const skel::Bone* bone = FindBone(record, boneName);
    // Held to the end of the function, so that the map can't be destroyed between the lookup and
    // the last write.
    DsMutexLock lock;
    CDS_Map* map = GetDsMap(id);
    if (bone == nullptr || map == nullptr)
        return false;
    const skel::BoneData& data = bone->data;
    // Cleared only after bone and map are both found, so a failed call leaves the map's contents
    // alone.
    map->Clear();
    PutNumber(map, "length", data.length);
    PutNumber(map, "x", data.x);
    PutNumber(map, "y", data.y);
    PutNumber(map, "angle", data.rotation);
    PutNumber(map, "xscale", data.scaleX);
    PutNumber(map, "yscale", data.scaleY);
    // The root bone gets an empty parent name here; GetBoneState leaves the key out for it.
    map->AddStringKey("parent", 0.0, data.parent != nullptr ? data.parent->name.c_str() : "");
    return true;
}

bool CSkeletonInstance_SetBoneData(CSkeletonInstance* record, const char* boneName, int32_t id)
{
    skel::Bone* bone = FindBone(record, boneName);
    DsMutexLock lock;
    CDS_Map* map = GetDsMap(id);
    if (bone == nullptr || map == nullptr)
        return false;
    // Setup values belong to the data that every instance of the sprite shares.
    auto& data = const_cast<skel::BoneData&>(bone->data);
    // Keys that are absent keep their present values. A "parent" key is not read, so bones can't
    // be given another parent this way.
    MapNumber(map, "length", data.length);
    MapNumber(map, "x", data.x);
    MapNumber(map, "y", data.y);
    MapNumber(map, "angle", data.rotation);
    MapNumber(map, "xscale", data.scaleX);
    MapNumber(map, "yscale", data.scaleY);
    return true;
}

bool CSkeletonInstance_GetBoneState(const CSkeletonInstance* record, const char* boneName, int32_t id)
{
    const skel::Bone* bone = FindBone(record, boneName);
    DsMutexLock lock;
    CDS_Map* map = GetDsMap(id);
    if (bone == nullptr || map == nullptr)
        return false;
    map->Clear();
    PutNumber(map, "x", bone->x);
    PutNumber(map, "y", bone->y);
    PutNumber(map, "angle", bone->rotation);
    PutNumber(map, "xscale", bone->scaleX);
    PutNumber(map, "yscale", bone->scaleY);
    // World values date from the last UpdateWorldTransform, which Pose runs at its end. During the
    // Animation Update event they are thus still those from before the current pose.
    PutNumber(map, "worldX", bone->worldX);
    PutNumber(map, "worldY", bone->worldY);
    PutNumber(map, "worldAngleX", bone->WorldRotationX());
    PutNumber(map, "worldAngleY", bone->WorldRotationY());
    PutNumber(map, "worldScaleX", bone->WorldScaleX());
    PutNumber(map, "worldScaleY", bone->WorldScaleY());
    PutNumber(map, "appliedAngle", bone->appliedRotation);
    if (bone->parent != nullptr)
        map->AddStringKey("parent", 0.0, bone->parent->data.name.c_str());
    return true;
}

// Changes the current pose of this skeleton alone. From the Animation Update event the change is
// seen at once, because Pose computes the world transforms after it. The map's other world values,
// its applied angle and its parent are not read.
bool CSkeletonInstance_SetBoneState(CSkeletonInstance* record, const char* boneName, int32_t id)
{
    skel::Bone* bone = FindBone(record, boneName);
    DsMutexLock lock;
    CDS_Map* map = GetDsMap(id);
    if (bone == nullptr || map == nullptr)
        return false;
    MapNumber(map, "angle", bone->rotation);
    MapNumber(map, "xscale", bone->scaleX);
    MapNumber(map, "yscale", bone->scaleY);
    // Starts from the bone's own world position, so a map without these keys counts as no move.
    float worldX = bone->worldX, worldY = bone->worldY;
    MapNumber(map, "worldX", worldX);
    MapNumber(map, "worldY", worldY);
    // Decides which position in the map counts. If the world position is within 0.01 of the
    // bone's, x and y are used; this lets a script read the state, change x and write the map
    // back. If either axis differs by more, the world position wins and x and y are ignored: with
    // the bone at 100, a worldX of 100.005 is no move, but 101 is.
    if (std::fabs(worldX - bone->worldX) < 0.01f && std::fabs(worldY - bone->worldY) < 0.01f) {
        MapNumber(map, "x", bone->x);
        MapNumber(map, "y", bone->y);
    } else {
        const skel::Bone& frame = bone->parent != nullptr ? *bone->parent : *bone;
        // x and y are relative to the parent, so the wanted world point is converted into the
        // parent's space. worldX and worldY of the bone itself change with the next
        // UpdateWorldTransform.
        frame.WorldToLocal(worldX, worldY, bone->x, bone->y);
    }
    return true;
}
