/*
 * Loads a skeleton sprite's atlas, reader and data, from scrambled texts in memory or from an
 * atlas and JSON file pair, and answers queries on the result. Both loads free the record first,
 * then parse the atlas, whose page callback makes the textures, and then build the JSON reader on
 * that atlas to produce the data. The callback takes its input from a file-wide queue, so a load
 * has to fill or clear that queue before it parses. Queries accept a null or unloaded record and
 * give an empty answer.
 */
#include "Files/Animation/SkeletonSprite.h"

#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/SkeletonClipping.h"
#include "Files/Animation/Skeleton/SkeletonJson.h"
#include "Files/Animation/Skeleton/Timelines.h"
#include "Files/Animation/SkeletonText.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_TempValue.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Image_PNG.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <vector>

namespace {
// The page blobs of the block being loaded, taken by the page-texture callback in page order.
struct SkeletonTextureQueue {
    // Holds copies of the entries but not of the bytes they point to, which must stay valid until
    // the atlas is parsed.
    std::vector<SkeletonPageBlob> blobs;
    // Index of the blob for the next page; it stops at the last blob instead of running past the
    // end.
    size_t next = 0;
} g_SkeletonTextureQueue;

// Set only while a sprite's own atlas goes: atlases of attachments made from sprites share the
// sprites' textures and never free them.
bool g_SkeletonTextureFreeFlag = false;

using FileBlock = std::unique_ptr<char, void (*)(char*)>;

// A file of the save area, else of the bundle; null when neither has it.
FileBlock ReadAreaFile(const char* name, int32_t* size)
{
    // The deleter hands the block back to MemoryManager, where plain delete would not match its
    // allocation.
    return {LoadSave_ReadGameFile(name, size), [](char* block) { MemoryManager::Free(block); }};
}

// Chooses its source by the queue: with blobs waiting it uses those, otherwise it reads the page's
// path as a PNG.
void CreatePageTexture(skel::AtlasPage& page, const std::string& path, void*)
{
    SkeletonTextureQueue& queue = g_SkeletonTextureQueue;
    if (!queue.blobs.empty()) {
        const SkeletonPageBlob& blob = queue.blobs[queue.next];
        // The size comes from the queue entry, since the texture call below gets 0 by 0 and the
        // blob as stored.
        page.width = static_cast<int>(blob.width);
        page.height = static_cast<int>(blob.height);
        page.rendererObject = GR_Texture_CreateFromData(0, 0, blob.blob, blob.size);
        // With two blobs and three pages, the pages get blobs 0, 1 and 1.
        if (queue.next + 1 < queue.blobs.size())
            ++queue.next;
        return;
    }
    int32_t size = 0;
    const FileBlock file = ReadAreaFile(path.c_str(), &size);
    // A file that is missing, empty or not decodable leaves the page as it was; the atlas parse is
    // not told.
    if (file == nullptr || size <= 0)
        return;
    const DecodedImage image = ReadPNG(reinterpret_cast<const uint8_t*>(file.get()), static_cast<size_t>(size), false);
    if (!image)
        return;
    page.width = image.width;
    page.height = image.height;
    // Decoded pixels take four bytes each, so a 256 by 128 page passes 131072 bytes.
    page.rendererObject = GR_Texture_CreateFromData(image.width, image.height, image.pixels.get(),
                                                    static_cast<uint32_t>(image.width) * image.height * 4u);
}

void DisposePageTexture(skel::AtlasPage& page, void*)
{
    // Without the flag the texture outlives the page, and a negative handle is skipped as no
    // texture.
    if (page.rendererObject >= 0 && g_SkeletonTextureFreeFlag)
        GR_Texture_Free(page.rendererObject);
}

uint64_t NextSerial()
{
    // Counts up before returning, so the first serial is 1 and a serial field still at 0 matches
    // no record.
    static uint64_t last = 0;
    return ++last;
}

const skel::AtlasTextureCallbacks kPageTextures{CreatePageTexture, DisposePageTexture, nullptr};

// Atlas, reader and data from the two texts; the record keeps whatever was made.
bool BuildKitObjects(CSkeletonSprite* record, const char* jsonText, size_t jsonLength, const char* atlasText,
                     size_t atlasLength, const std::string& directory)
{
    // On failure the parser itself writes the reason into the record's error; for the data below
    // it is copied from the reader.
    record->atlas =
        skel::Atlas::Parse(std::string_view(atlasText, atlasLength), directory, &kPageTextures, record->error);
    if (record->atlas == nullptr)
        return false;
    // The reader keeps to this atlas by raw pointer, so the atlas has to exist first and must not
    // be replaced under it.
    record->json = std::make_unique<skel::SkeletonJson>(record->atlas.get());
    record->data = record->json->ReadSkeletonData(jsonText, jsonLength);
    if (record->data == nullptr)
        record->error = record->json->Error();
    return record->data != nullptr;
}

const skel::Animation* FindAnimation(const skel::SkeletonData* data, const char* name)
{
    // Missing data gives null silently, while a null or unknown name with data present also prints
    // a warning.
    const skel::Animation* animation = data != nullptr && name != nullptr ? data->FindAnimation(name) : nullptr;
    if (animation == nullptr && data != nullptr)
        DebugConsole.Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
    return animation;
}

const skel::SkeletonData* Data(const CSkeletonSprite* record)
{
    return record != nullptr ? record->data.get() : nullptr;
}

void AddName(CDS_List* list, const std::string& name)
{
    TempValue value;
    KKSetString(&value.v, name.c_str());
    list->Add(value.v);
}
} // namespace

CSkeletonSprite::CSkeletonSprite() : serial(NextSerial()) {}
CSkeletonSprite::~CSkeletonSprite()
{
    CSkeletonSprite_Free(this);
}

CSkeletonSprite* CSkeletonSprite_LoadFromChunk(CSkeletonSprite* record, const uint8_t* json, int32_t jsonLength,
                                               const uint8_t* atlas, int32_t atlasLength, const SkeletonPageBlob* pages,
                                               uint32_t pageCount)
{
    // Frees before anything is parsed, so even a load that then fails leaves the old skeleton gone
    // and the serial changed.
    CSkeletonSprite_Free(record);
    record->error.clear();
    // Null pages give an empty queue, which sends the page callback to the PNG files.
    g_SkeletonTextureQueue.blobs.assign(pages, pages + (pages != nullptr ? pageCount : 0));
    g_SkeletonTextureQueue.next = 0;
    // Copied because unscrambling works in place; a negative length counts as an empty text.
    std::vector<uint8_t> jsonText(json, json + std::max(jsonLength, 0));
    std::vector<uint8_t> atlasText(atlas, atlas + std::max(atlasLength, 0));
    SkeletonText_Unscramble(jsonText.data(), jsonText.size());
    SkeletonText_Unscramble(atlasText.data(), atlasText.size());
    BuildKitObjects(record, reinterpret_cast<const char*>(jsonText.data()), jsonText.size(),
                    reinterpret_cast<const char*>(atlasText.data()), atlasText.size(), "");
    // Drops the pointers to the caller's blobs, so that no later atlas parse picks them up.
    g_SkeletonTextureQueue.blobs.clear();
    // Returned whether or not the load worked; callers find out through CSkeletonSprite_IsLoaded
    // or the error text.
    return record;
}

CSkeletonSprite* CSkeletonSprite_LoadFromPath(CSkeletonSprite* record, const char* path)
{
    const std::string text = path != nullptr ? path : "";
    // Accepts both slash kinds. "spine/hero.v2.json" splits into directory "spine/" and name
    // "hero.v2": the separator stays with the directory and just the last extension goes.
    const size_t separator = text.find_last_of("\\/");
    // A bare name is a file of the game's own folder.
    const std::string directory = separator == std::string::npos ? "" : text.substr(0, separator + 1);
    std::string name = separator == std::string::npos ? text : text.substr(separator + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos)
        name.resize(dot);
    // A path with no name left, such as "spine/" or ".json", loads nothing and leaves the record
    // untouched.
    if (!name.empty())
        CSkeletonSprite_LoadFiles(record, name.c_str(), directory.c_str());
    return record;
}

// Name and directory must not be null, as both go straight into strings;
// CSkeletonSprite_LoadFromPath passes empty strings instead.
bool CSkeletonSprite_LoadFiles(CSkeletonSprite* record, const char* name, const char* directory)
{
    CSkeletonSprite_Free(record);
    record->error.clear();
    // An empty queue makes the page callback read PNG files.
    g_SkeletonTextureQueue.blobs.clear();
    // Joined without adding a separator, so a directory that isn't empty must end in one.
    const std::string base = std::string(directory) + name;
    int32_t atlasSize = 0, jsonSize = 0;
    const FileBlock atlasFile = ReadAreaFile((base + ".atlas").c_str(), &atlasSize);
    const FileBlock jsonFile = ReadAreaFile((base + ".json").c_str(), &jsonSize);
    if (atlasFile == nullptr || jsonFile == nullptr) {
        record->error = "the skeleton's atlas or JSON file is missing";
        return false;
    }
    record->atlas = skel::Atlas::Parse(std::string_view(atlasFile.get(), static_cast<size_t>(atlasSize)), directory,
                                       &kPageTextures, record->error);
    if (record->atlas == nullptr) {
        DebugConsole.Output("Error: %s\n", record->error.c_str());
        return false;
    }
    // Console information only; an atlas without regions or pages still goes on to the JSON step.
    if (!record->atlas->regions.empty() && !record->atlas->pages.empty()) {
        const skel::AtlasRegion& region = record->atlas->regions.front();
        const skel::AtlasPage& page = record->atlas->pages.front();
        DebugConsole.Output("First region name: %s, x: %d, y: %d\n", region.name.c_str(), region.x, region.y);
        DebugConsole.Output("First page name: %s, size: %d, %d\n", page.name.c_str(), page.width, page.height);
    }
    record->json = std::make_unique<skel::SkeletonJson>(record->atlas.get());
    record->data = record->json->ReadSkeletonData(jsonFile.get(), static_cast<size_t>(jsonSize));
    // The atlas and reader stay in the record here, but with no data it does not count as loaded.
    if (record->data == nullptr) {
        record->error = record->json->Error();
        DebugConsole.Output("Error: %s\n", record->error.c_str());
        return false;
    }
    if (record->data->defaultSkin != nullptr)
        DebugConsole.Output("Default skin name: %s\n", record->data->defaultSkin->name.c_str());
    return true;
}

bool CSkeletonSprite_IsLoaded(const CSkeletonSprite* record)
{
    // All three parts are needed, because a failed load can leave the atlas or reader behind; the
    // clipper doesn't count.
    return record != nullptr && record->json != nullptr && record->data != nullptr && record->atlas != nullptr;
}

void CSkeletonSprite_Free(CSkeletonSprite* record)
{
    if (record == nullptr)
        return;
    // The atlas goes last because the reader was built with a pointer to it.
    record->data.reset();
    record->json.reset();
    record->clipper.reset();
    // Raised just around the atlas's end, so that its pages free their textures while other
    // atlases' pages do not.
    g_SkeletonTextureFreeFlag = true;
    record->atlas.reset();
    g_SkeletonTextureFreeFlag = false;
    // Instances that remember the old serial can now see that their skeleton is gone.
    record->serial = NextSerial();
}

double Skeleton_FramesPerSecond()
{
    if (Runner_IsNewerGame())
        return GameSpeedTimer::GetFPS();
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_speed : 30.0;
}

float CSkeletonSprite_GetAnimationDuration(const CSkeletonSprite* record, const char* animation)
{
    const skel::Animation* found = FindAnimation(Data(record), animation);
    return found != nullptr ? found->duration : 0.0f;
}

int32_t CSkeletonSprite_GetAnimationFrames(const CSkeletonSprite* record, const char* animation)
{
    const skel::Animation* found = FindAnimation(Data(record), animation);
    if (found == nullptr)
        return 0;
    // The rate is cut to a whole number first and the product is then rounded: at 30 frames per
    // second, 1.25 seconds gives 37.5 and so 38 frames.
    const auto fps = static_cast<float>(static_cast<int32_t>(Skeleton_FramesPerSecond()));
    return static_cast<int32_t>(fps * found->duration + 0.5f);
}

std::vector<float> CSkeletonSprite_GetEventFrames(const CSkeletonSprite* record, const char* animation,
                                                  const char* event)
{
    return Skeleton_EventFrames(Data(record), animation, event);
}

std::vector<float> Skeleton_EventFrames(const skel::SkeletonData* data, const char* animation, const char* event)
{
    std::vector<float> frames;
    const skel::Animation* found = FindAnimation(data, animation);
    if (found == nullptr)
        return frames;
    // An animation that keys nothing at all has no timeline list.
    if (found->timelines.empty()) {
        DebugConsole.Output("WARNING: Animation \"%s\" has no timelines\n", animation);
        return frames;
    }
    const skel::EventTimeline* events = found->Events();
    if (events == nullptr) {
        DebugConsole.Output("WARNING: Could not find any events in animation \"%s\"\n", animation);
        return frames;
    }
    // Unlike the animation's frame count, the rate keeps its fraction and results aren't rounded:
    // a key at 0.25 seconds at rate 30 gives 7.5.
    const auto fps = static_cast<float>(Skeleton_FramesPerSecond());
    for (const skel::Event& key : events->keys)
        if (event != nullptr && key.data->name == event)
            frames.push_back(fps * key.time);
    // A null event name matches no key and ends here too, with an empty name in the warning.
    if (frames.empty())
        DebugConsole.Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n",
                            event != nullptr ? event : "", animation);
    return frames;
}

void CSkeletonSprite_ListAnimations(const CSkeletonSprite* record, CDS_List* list)
{
    if (list != nullptr && record != nullptr && record->data != nullptr)
        for (const auto& animation : record->data->animations)
            AddName(list, animation->name);
}

void CSkeletonSprite_ListBones(const CSkeletonSprite* record, CDS_List* list)
{
    if (list != nullptr && record != nullptr && record->data != nullptr)
        for (const auto& bone : record->data->bones)
            AddName(list, bone->name);
}

void CSkeletonSprite_ListSkins(const CSkeletonSprite* record, CDS_List* list)
{
    if (list != nullptr && record != nullptr && record->data != nullptr)
        for (const auto& skin : record->data->skins)
            AddName(list, skin->name);
}

void CSkeletonSprite_ListSlots(const CSkeletonSprite* record, CDS_List* list)
{
    if (list != nullptr && record != nullptr && record->data != nullptr)
        for (const auto& slot : record->data->slots)
            AddName(list, slot->name);
}

void CSkeletonSprite_ListSlotData(const CSkeletonSprite* record, CDS_List* list)
{
    if (list == nullptr || record == nullptr || record->data == nullptr)
        return;
    for (const auto& slot : record->data->slots) {
        const char* attachment = slot->attachmentName ? slot->attachmentName->c_str() : "(none)";
        // The arguments after the count run in threes: key, number, text. The map outlives this
        // call, and the list receives just its id as a number.
        const int32_t map = CreateDsMap(3, "name", 0.0, slot->name.c_str(), "bone", 0.0, slot->bone->name.c_str(),
                                        "attachment", 0.0, attachment);
        RValue index{};
        RValue_SetNumber(&index, map);
        list->Add(index);
    }
}

int32_t CSkeletonSprite_GetAtlasPageCount(const CSkeletonSprite* record)
{
    return record != nullptr && record->atlas != nullptr ? static_cast<int32_t>(record->atlas->pages.size()) : 0;
}

int32_t CSkeletonSprite_GetAtlasPageTexture(const CSkeletonSprite* record, int32_t page)
{
    if (record == nullptr || record->atlas == nullptr || record->atlas->pages.empty())
        return -1;
    const auto& pages = record->atlas->pages;
    // An index out of range falls back to the first page: with two pages, both -1 and 5 give page
    // 0's texture. The -1 result above is kept for having no pages at all.
    if (page < 0 || static_cast<size_t>(page) >= pages.size())
        page = 0;
    return pages[static_cast<size_t>(page)].rendererObject;
}

bool CSkeletonSprite_GetPremultipliedAlpha(const CSkeletonSprite* record)
{
    // Neither the loads nor CSkeletonSprite_Free touch this flag, so it survives a reload.
    return record != nullptr && record->premultiplied;
}
