#pragma once
// The sprite record: an animated image asset of frames of one size, with an origin, a bounding box,
// collision masks and playback settings. Sprites of the game file point into the loaded file (frame
// entries, masks, skeleton blocks), which stays in memory for the whole run.

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteReader;
class CBitmap32;
class IBitmap;
class IBitmapLoader;
class KKObjectBase;
class CNineSliceData;
class CSkeletonSprite;
class Sprite_GCProxy;
struct TexturePageEntry;
struct VectorSpriteData;

constexpr uint32_t SPRITE_TYPE_BITMAP = 0;
constexpr uint32_t SPRITE_TYPE_VECTOR = 1;
constexpr uint32_t SPRITE_TYPE_SKELETON = 2;
constexpr int32_t SPRITE_SKELETON_FRAMES = 0x7FFFFFFF;

// A frame index wrapped into 0..count-1 (count above 0): frame -1 of 4 frames is frame 3.
inline int32_t Sprite_WrapFrame(int32_t frame, int32_t count)
{
    const int32_t wrapped = frame % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}

constexpr uint32_t SPRITE_BBOX_AUTOMATIC = 0;
constexpr uint32_t SPRITE_BBOX_FULL = 1;
constexpr uint32_t SPRITE_BBOX_MANUAL = 2;

// Where a frame stands in the room: its instance's bounding box, position, scales and angle.
struct SpritePlacement {
    int32_t frame;
    float left, top, right, bottom;
    float x, y;
    float xscale, yscale;
    float angle; // degrees
};

// What drawing an instance's sprite takes of the instance: its image index (wrapped into the frames
// by the draw), position, scales, angle, blend colour and alpha.
struct SpriteInstancePose {
    float imageIndex = 0;
    float x = 0, y = 0;
    float xScale = 1, yScale = 1;
    float angle = 0; // degrees
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
};

// What a frame draws from: a texture-page entry (in the game file, or owned by the sprite), or,
// for a sprite without entries, a texture id; neither for a vector sprite or one without frames.
struct SpriteTextureRef {
    TexturePageEntry* entry = nullptr; // may be unaligned: read it with TexturePageEntry_Read
    int32_t textureId = -1;

    bool Valid() const { return entry != nullptr || textureId >= 0; }
};

// The skeletal block of a skeleton sprite as the game file holds it, kept for the skeletal kit:
// the texts stay in their stored (scrambled) form. Pages are {width, height, byte size, image}.
struct SkeletonSpriteData {
    uint32_t version = 0;
    const uint8_t* json = nullptr;
    uint32_t jsonLength = 0;
    const uint8_t* atlas = nullptr;
    uint32_t atlasLength = 0;
    struct Page {
        uint32_t width, height, size;
        const uint8_t* image;
    };
    std::vector<Page> pages;
};

// One mask built at run time: ((width + 7) >> 3) × height bytes.
struct SpriteBuiltMask {
    uint32_t size;
    std::vector<uint8_t> bits;
};

class CSprite {
public:
    CSprite() = default;
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Back to the defaults, freeing what the sprite owns. Speed, speed type, the separate-masks
    // and rotated-rectangle flags, the radius and the game-file masks stay.
    void Clear();
    // Fills the record from a sprite record of the game file (recordOffset is a file
    // offset). False, with a load error naming the sprite, when the record does not fit the file.
    bool LoadFromChunk(const ByteReader& file, uint32_t recordOffset);

    // The vector form (Sprite_Vector_Load.cpp): items, timeline, size, box and masks from vector data.
    // False, with the reason in error, when the data does not hold what its counts and indices say.
    bool LoadVectorData(const uint8_t* data, uint32_t size, int32_t xOrigin, int32_t yOrigin, const char** error);
    void FreeVectorData();
    const VectorSpriteData* Vector() const { return m_vector; }
    // Replaces the built masks with run-length mask streams (sizes in bytes) expanded over the
    // sprite's size, one per stream, when the sprite is precise; nothing without both arrays.
    void DecodeRLEMasks(const uint8_t* const* streams, const uint32_t* sizes, uint32_t count);
    // Hit tests of the vector form's fill triangles (Sprite_VectorCollision.cpp). The shape item of
    // the id placed at (x, y), scaled and turned by angle degrees, holds the point. VectorFrameHolds:
    // a shape of the frame holds the point given in frame pixels. VectorFrameMask: the frame's mask
    // of the pixels whose centres VectorFrameHolds finds inside, made on the first call for that
    // frame and kept with the vector data; null without frames or when the frames are too large to
    // keep masks for.
    bool VectorPointCollision(int32_t itemId, float x, float y, float angle, float xscale, float yscale, float px,
                              float py) const;
    bool VectorFrameHolds(int32_t frame, float px, float py) const;
    const uint8_t* VectorFrameMask(int32_t frame) const;

    // The texture of a frame; the frame wraps into 0..count-1.
    SpriteTextureRef GetTexture(int32_t frame) const;
    // {left, top, right, bottom} of a frame's visible area; zeros for a frame outside the sprite.
    void GetFrameRect(int32_t frame, float rect[4]) const;

    // Collision masks: one bit per pixel, rows top to bottom padded to whole bytes, bit 7 leftmost.
    uint32_t MaskRowBytes() const { return (static_cast<uint32_t>(m_width) + 7u) >> 3; }
    const uint8_t* GetMask(int32_t frame) const;
    // True when the mask is null or its bit (x, y) is set; the caller keeps x, y inside the frame.
    bool MaskBitSet(int32_t x, int32_t y, const uint8_t* mask) const;
    // The largest distance from the origin to a frame corner, each rounded up.
    void ComputeBoundingRadius();

    // Bounding box by mode (Sprite_BBox.cpp). ComputeBoundingBox also refreshes the radius; a
    // manual box stays. SetBBox stores only in manual mode; SetBBoxMode takes 0..2 and recomputes
    // when the mode changes.
    void ComputeBoundingBox();
    void SetBBox(float left, float top, float right, float bottom);
    void SetBBoxMode(int32_t mode);
    // Precise masks from the frame bitmaps of a precise, transparent sprite made at run time.
    void CreateMasks();
    // Box and masks from the frame bitmaps: mode 0 automatic (alpha above the tolerance, which sits
    // in the top byte), 1 full image, 2 the given box; shape 0 precise, 1 rectangle (no masks), 2
    // ellipse, 3 diamond. Sprites drawing from game-file entries only lose their built masks.
    void CollisionMask(bool separateMasks, int32_t mode, float left, float top, float right, float bottom,
                       int32_t shape, uint32_t tolerance);
    // One mask of a shape, ORed with another when given.
    void BuildShapeMask(const SpriteBuiltMask* other, SpriteBuiltMask& mask, const CBitmap32* bitmap,
                        int32_t shape) const;

    // Attaches settings (null detaches). With the collector on the sprite's proxy keeps them alive
    // and a script may still hold detached ones; with it off the sprite owns them outright.
    void SetNineSlice(CNineSliceData* nineSlice);
    // Nine-slice settings that are enabled make the sprite compute its own scaled box.
    bool HasOwnBounds() const;
    // {left, top, right, bottom} of the box for the scales, relative to the origin; mirrored by
    // negative scales; right and bottom inclusive in the whole-pixel geometry.
    void ComputeScaledBBox(float box[4], float xscale, float yscale) const;

    // Mask tests of a placed frame against a point, a rectangle, a line, an ellipse (its bounding
    // corners) or another placed frame; SpriteCompat samples whole pixels with inclusive boxes.
    bool CollisionPoint(const SpritePlacement& at, int32_t px, int32_t py) const;
    bool CollisionRectangle(const SpritePlacement& at, float x1, float y1, float x2, float y2) const;
    bool CollisionEllipse(const SpritePlacement& at, float x1, float y1, float x2, float y2) const;
    bool CollisionLine(const SpritePlacement& at, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollisionSprite(const SpritePlacement& at, const CSprite* other, const SpritePlacement& otherAt) const;
    bool CollisionSpriteCompat(const SpritePlacement& at, const CSprite* other, const SpritePlacement& otherAt) const;

    // Sprites made at run time (Sprite_Class_Runtime.cpp): frame bitmaps with textures and entries of
    // their own. plainCopy keeps a source's pixels as they are; otherwise they turn opaque and, with
    // removeBackground, lose the colour of the bottom-left pixel.
    // A PNG, JPEG or GIF file of the save area (else the bundle) cut into frames side by side.
    // A vector sprite file (save area first, then bundle): its vector data with the origin; the
    // sprite becomes a vector sprite. False when the file is missing or its data is refused.
    bool LoadVectorFile(const char* name, int32_t xOrigin, int32_t yOrigin);
    // A name ending in ".json" whose skeleton (with its atlas beside it) loads makes the sprite
    // skeletal; false, changing nothing, otherwise.
    bool LoadSkeletonFile(const char* name);
    bool LoadFromFile(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                      int32_t xOrigin, int32_t yOrigin, bool plainCopy);
    // JPEG, GIF or PNG bytes (within the run-time image limits) cut into frames; false, the sprite
    // unchanged, for anything else.
    bool LoadFromData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool removeBackground,
                      bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin, bool plainCopy);
    // RGBA pixels cut into frames; false when the frames do not fit the image.
    bool LoadFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                        bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin, bool plainCopy);
    // One frame from the bitmap, the name and index kept; AddFromBitmap appends one stretched to the size.
    void CreateFromBitmap(IBitmap* bitmap, bool precise, bool removeBackground, bool smooth, bool preload,
                          int32_t xOrigin, int32_t yOrigin, bool plainCopy);
    void AddFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool plainCopy);
    // Appends copies of the source's frames stretched to this size; both need frame bitmaps (else a
    // run-time error).
    void Merge(const CSprite& source);
    // A copy of a bitmap sprite; a source drawing from the game file's entries is shared, not copied.
    void Assign(const CSprite& source);
    // Frame bitmaps read back from the texture pages of the game file's entries.
    bool ReadBackFrames();
    void SetAlphaFromSprite(const CSprite& source);
    // One owned entry per frame bitmap over its whole texture; nothing for game-file entries.
    void InitTexturePageEntries();
    // The frame's bitmap, or null (frame outside the sprite, no bitmaps, not a bitmap sprite).
    const CBitmap32* GetFrameBitmap(int32_t frame) const;
    // True when the frames draw from the game file's own page entries (shared, never owned).
    bool UsesGameDataEntries() const { return !m_frameEntries.empty() && !m_ownsEntries; }

    std::vector<SpriteBuiltMask> m_builtMasks;     // owned while m_masksBuilt
    std::vector<CBitmap32*> m_bitmaps;             // frame pixels of sprites made at run time; owned
    std::vector<int32_t> m_textureIds;             // one per frame bitmap; -1 once freed
    std::vector<TexturePageEntry*> m_frameEntries; // one per frame, null for none
    SkeletonSpriteData* m_skeleton = nullptr;      // skeletal kind only; owned
    CSkeletonSprite* m_skeletonSprite = nullptr;   // the skeleton made from it or from files; owned
    const uint8_t* m_fileMasks = nullptr;          // the first mask in the game file, or null
    char* m_name = nullptr;                        // the table's name entry
    VectorSpriteData* m_vector = nullptr;          // vector kind only; owned
    uint32_t m_vectorVersion = 0;                  // of the vector block of the game file
    KKObjectBase* m_sequence = nullptr;            // its own sequence (a collector root; Sprite_OwnSequence), or null
    CNineSliceData* m_nineSlice = nullptr;         // see SetNineSlice; or null
    Sprite_GCProxy* m_gcProxy = nullptr;           // while the collector is on and settings are attached
    uint32_t m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    float m_bboxLeft = 0.0f; // inclusive, in frame pixels
    float m_bboxTop = 0.0f;
    float m_bboxRight = 0.0f;
    float m_bboxBottom = 0.0f;
    int32_t m_numFrames = 0;
    int32_t m_width = 1;
    int32_t m_height = 1;
    int32_t m_xOrigin = 0;
    int32_t m_yOrigin = 0;
    int32_t m_boundingRadius = 0;
    int32_t m_ownedEntryCount = 0;
    int32_t m_index = 0;
    int32_t m_fileMaskCount = 0;
    float m_playbackSpeed = 30.0f;
    uint32_t m_playbackSpeedType = 0;
    uint32_t m_type = SPRITE_TYPE_BITMAP;
    bool m_fromGameData = false;
    bool m_precise = true;
    bool m_rotatedRect = false;
    bool m_masksBuilt = false;
    bool m_transparent = true;
    bool m_smooth = false;
    bool m_preload = true;
    bool m_separateMasks = true;
    bool m_ownsEntries = false;

private:
    bool LoadStrip(IBitmapLoader& loader, bool removeBackground, bool smooth, int32_t frames, bool plainCopy);
    void FinishBitmapFrames();
    // Clear, keeping the name and index; the game file's masks go too.
    void ClearKeepingIdentity();
    void FreeBuiltMasks();
    SpriteBuiltMask NewMask() const;
    void SetBoxEdges(float left, float top, float right, float bottom);
    void CropEntriesToAlpha();
    void DropGCProxy();
};
