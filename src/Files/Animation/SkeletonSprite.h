#pragma once
// A skeleton sprite: the skeleton data, atlas and JSON reader made from a sprite's skeletal block (or
// from an atlas and JSON file pair), shared by every instance of the sprite, and the queries that
// need only that data.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDS_List;

namespace skel {
class Atlas;
class SkeletonClipping;
class SkeletonData;
class SkeletonJson;
} // namespace skel

class CSkeletonSprite {
public:
    CSkeletonSprite();
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    std::unique_ptr<skel::SkeletonJson> json;
    std::unique_ptr<skel::SkeletonData> data;
    std::unique_ptr<skel::Atlas> atlas;
    std::unique_ptr<skel::SkeletonClipping> clipper;
    bool premultiplied = false;
    std::string error; // why the last load failed
    // Tells one set of skeleton data from every other the run has had: new with each record and
    // each free, so that instances can tell when the skeleton they were built from is gone.
    uint64_t serial;
    // Poses and draws under way on this sprite's data (SkeletonInUse), which an event of theirs may
    // delete (Skeleton_DeleteWhenUnused): bookkeeping, not the sprite's content.
    mutable int32_t uses = 0;
    mutable bool deleteWhenUnused = false;
};

// One texture blob of a skeletal block's page.
struct SkeletonPageBlob {
    const uint8_t* blob;
    uint32_t size, width, height;
};

// From a skeletal block: the stored texts (copied and restored here; the game file stays as it is)
// and the page blobs, used in page order (pages beyond the blobs reuse the last). Null blobs: the
// pages are read as PNG files named by the atlas.
CSkeletonSprite* CSkeletonSprite_LoadFromChunk(CSkeletonSprite* record, const uint8_t* json, int32_t jsonLength,
                                               const uint8_t* atlas, int32_t atlasLength, const SkeletonPageBlob* pages,
                                               uint32_t pageCount);
// From "<dir><name>.atlas" and "<dir><name>.json" beside the path (save area first, then bundle).
CSkeletonSprite* CSkeletonSprite_LoadFromPath(CSkeletonSprite* record, const char* path);
bool CSkeletonSprite_LoadFiles(CSkeletonSprite* record, const char* name, const char* directory);
bool CSkeletonSprite_IsLoaded(const CSkeletonSprite* record);
// Frees data, reader, clipper and atlas, and the atlas's page textures.
void CSkeletonSprite_Free(CSkeletonSprite* record);

float CSkeletonSprite_GetAnimationDuration(const CSkeletonSprite* record, const char* animation);
int32_t CSkeletonSprite_GetAnimationFrames(const CSkeletonSprite* record, const char* animation);
// Frames of every key of the event in the animation, in key order; empty with a warning when none.
std::vector<float> CSkeletonSprite_GetEventFrames(const CSkeletonSprite* record, const char* animation,
                                                  const char* event);
// The same on skeleton data (null: nothing).
std::vector<float> Skeleton_EventFrames(const skel::SkeletonData* data, const char* animation, const char* event);
// Each appends to the list (nothing without one).
void CSkeletonSprite_ListAnimations(const CSkeletonSprite* record, CDS_List* list);
void CSkeletonSprite_ListBones(const CSkeletonSprite* record, CDS_List* list);
void CSkeletonSprite_ListSkins(const CSkeletonSprite* record, CDS_List* list);
void CSkeletonSprite_ListSlots(const CSkeletonSprite* record, CDS_List* list);
// One new ds_map per slot ("name", "bone", setup "attachment" or "(none)"), its id appended.
void CSkeletonSprite_ListSlotData(const CSkeletonSprite* record, CDS_List* list);
int32_t CSkeletonSprite_GetAtlasPageCount(const CSkeletonSprite* record);
int32_t CSkeletonSprite_GetAtlasPageTexture(const CSkeletonSprite* record, int32_t page);
bool CSkeletonSprite_GetPremultipliedAlpha(const CSkeletonSprite* record);

// Frames per second of the skeleton frame queries: the game-speed timer's rate in games that use it,
// else the current room's speed, else 30.
double Skeleton_FramesPerSecond();
