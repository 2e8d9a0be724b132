#pragma once
// Chunk writer for sprites: "SPRT", and what a sprite tool computes from the frames' pixels: the
// bounding box of each mode, the collision masks of each shape, and a texture page that holds the
// frames with their texture-page entries.

#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Sequence.h"
#include "support/GameFileBuilder_Texture.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A frame's pixels, row after row, as 0xAABBGGRR.
struct SpriteFrameImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

struct SpriteNineSliceEntry {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t enabled = 1;
    std::array<int32_t, 5> tileModes{}; // left, top, right, bottom, centre
};

struct SpriteEntry {
    std::string name;
    int32_t width = 16, height = 16;
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 15, bboxBottom = 15;
    bool transparent = true, smooth = false, preload = true;
    uint32_t bboxMode = 0;      // 0 automatic, 1 full image, 2 manual
    uint32_t collisionKind = 0; // 0 rectangle, 1 precise, 2 rotated rectangle
    int32_t xOrigin = 0, yOrigin = 0;
    // One texture-page entry per frame (nullopt: offset 0); the frame count is their number.
    std::vector<std::optional<GameFileBuilder::Label>> frames;
    std::vector<std::vector<uint8_t>> masks; // each ((width + 7) >> 3) x height bytes

    // Set: the frame-count word is -1 and an extended header of this version follows.
    std::optional<uint32_t> extendedVersion;
    uint32_t type = 0; // 0 bitmap, 1 vector, 2 skeletal (extended header only)
    float playbackSpeed = 30.0f;
    uint32_t playbackSpeedType = 0;
    std::optional<SequenceEntry> sequence;         // the sprite's own sequence (version 2 and more)
    std::optional<SpriteNineSliceEntry> nineSlice; // version 3 and more
    // Classic header: write a frame count of 0 in the record and the real one in the body (read so
    // only in extended-format games).
    bool countInBody = false;
    // The body of a vector or skeletal sprite, as it follows the header.
    std::vector<uint8_t> body;
    // Set for a vector sprite: the block version written before the body, and from version 8 the
    // frames' entries (the pieces of page its gradients and bitmaps use) with their count.
    std::optional<uint32_t> vectorBlockVersion;

    // For broken files: words written in place of the real frame count or mask count.
    std::optional<uint32_t> declaredFrameCount;
    std::optional<uint32_t> declaredMaskCount;
};

// u32 count, one record offset per entry (0 for an empty optional). extendedFormat must be the
// game's (major version 2 or more): it decides which header fields and body words are written.
void WriteSprites(GameFileBuilder& builder, const std::vector<std::optional<SpriteEntry>>& sprites,
                  bool extendedFormat = false);

// What a sprite tool computes.
enum class SpriteMaskShape { Rectangle, Precise, Ellipse, Diamond, RotatedRectangle };

// The box {left, top, right, bottom} of a mode: automatic = the pixels with alpha above the
// tolerance in any frame ((0, 0, 0, 0) when none), full = the whole frame, manual = the given box
// clamped to the frame.
std::array<int32_t, 4> SpriteBoundingBox(const std::vector<SpriteFrameImage>& frames, uint32_t mode,
                                         std::array<int32_t, 4> manual = {}, uint8_t tolerance = 0);
// One mask per frame (separate), or one mask for all frames (their union). Precise: the pixels
// with alpha above 0; ellipse and diamond: the shape inscribed in the box; rectangle and rotated
// rectangle: no masks.
std::vector<std::vector<uint8_t>> SpriteMasks(const std::vector<SpriteFrameImage>& frames, SpriteMaskShape shape,
                                              std::array<int32_t, 4> box, bool separate = true);
// The collision kind word of a shape.
uint32_t SpriteCollisionKind(SpriteMaskShape shape);

// Fills a sprite entry from its frames: size, box of the mode, collision kind and masks, and
// the frames placed side by side on a new RAW page with one texture-page entry each.
struct SpriteSheet {
    std::vector<TexturePageRecord>& pages;
    TexturePageEntries& entries;
    GameFileBuilder& builder;

    void Fill(SpriteEntry& sprite, const std::vector<SpriteFrameImage>& frames, SpriteMaskShape shape,
              bool separateMasks = true, std::array<int32_t, 4> manualBox = {});
};
