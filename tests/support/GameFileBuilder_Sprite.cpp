/*
 * Computes a sprite's box, masks and texture page from its frames' pixels, and writes sprite
 * records. SpriteSheet::Fill drives the computing functions and stores their results in a
 * SpriteEntry, which WriteSprites later turns into bytes. The two halves meet only in that entry,
 * so it can also be filled by hand. Its frame labels belong to texture-page entries, which have to
 * be written with the same builder for the offsets to resolve.
 */
#include "support/GameFileBuilder_Sprite.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// The header kind, the type and extendedFormat together choose the layout of each record. Bitmaps
// end in frame offsets and masks, other types in a ready-made body, and the optional sequence and
// nine-slice blocks come last.
void WriteSprites(GameFileBuilder& b, const std::vector<std::optional<SpriteEntry>>& sprites, bool extendedFormat)
{
    b.BeginChunk("SPRT");
    std::vector<GameFileBuilder::Label> records;
    // Keeps records in step with sprites: an empty sprite gets a default label that is never used.
    for (const std::optional<SpriteEntry>& sprite : sprites)
        records.push_back(sprite ? b.NewLabel() : GameFileBuilder::Label{});
    b.U32(static_cast<uint32_t>(sprites.size()));
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (sprites[i])
            b.Offset(records[i]);
        else
            b.U32(0);
    }
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i])
            continue;
        const SpriteEntry& s = *sprites[i];
        const auto frameCount = static_cast<uint32_t>(s.frames.size());
        b.Align(4);
        b.Place(records[i]);
        b.StringOffset(s.name);
        // The box is stored as left, right, bottom, top, not in the left, top, right, bottom order
        // of SpriteBoundingBox.
        for (int32_t value : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop})
            b.I32(value);
        b.U32(s.transparent ? 1 : 0);
        b.U32(s.smooth ? 1 : 0);
        b.U32(s.preload ? 1 : 0);
        b.U32(s.bboxMode);
        b.U32(s.collisionKind);
        b.I32(s.xOrigin);
        b.I32(s.yOrigin);
        // The nine-slice block follows the body.
        const GameFileBuilder::Label nineSlice = b.NewLabel();
        // Becomes true only when the offset word for the block is written. A nine-slice given to a
        // version 2 sprite is therefore left out, not written with nothing pointing to it. The
        // sequence flag works the same way.
        bool nineSliceWritten = false;
        // So does the sequence block: a version word, then the sequence record.
        const GameFileBuilder::Label sequence = b.NewLabel();
        bool sequenceWritten = false;
        uint32_t recordCount = 0;
        if (s.extendedVersion) {
            b.U32(0xFFFFFFFFu);
            b.U32(*s.extendedVersion);
            b.U32(s.type);
            if (extendedFormat) {
                b.F32(s.playbackSpeed);
                b.U32(s.playbackSpeedType);
                // The versions add up: version 3 has the sequence word and then the nine-slice
                // word. A block that isn't there still takes its word as 0, so the fields after it
                // don't move.
                if (*s.extendedVersion >= 2) {
                    if (s.sequence) {
                        b.Offset(sequence);
                        sequenceWritten = true;
                    } else
                        b.U32(0);
                }
                if (*s.extendedVersion >= 3) {
                    if (s.nineSlice) {
                        b.Offset(nineSlice);
                        nineSliceWritten = true;
                    } else
                        b.U32(0);
                }
            }
        } else {
            // Keeps the real count even when declaredFrameCount replaces the written word. With
            // two frames and a declared count of 5, the record says 5 and two offsets follow.
            recordCount = s.countInBody ? 0 : frameCount;
            b.U32(s.countInBody ? 0 : s.declaredFrameCount.value_or(frameCount));
        }
        // The type counts only with an extended header; a classic sprite is always written as a
        // bitmap.
        if (s.type == 0 || !s.extendedVersion) {
            // Outside extended-format games an extended header leaves the sprite without frames.
            const bool countWord = extendedFormat && recordCount == 0;
            // In an extended-format game a record count of 0 puts the count into the body, with
            // the offsets behind it. This covers extended headers, countInBody and classic sprites
            // without frames. A classic sprite with three frames has its count in the record, so
            // only the offsets follow. Outside that format, countInBody leaves out the frames as
            // an extended header does.
            const bool framesWritten = countWord || (!s.extendedVersion && !s.countInBody);
            if (countWord)
                b.U32(s.declaredFrameCount.value_or(frameCount));
            for (const std::optional<GameFileBuilder::Label>& frame :
                 framesWritten ? s.frames : std::vector<std::optional<GameFileBuilder::Label>>()) {
                if (frame)
                    b.Offset(*frame);
                else
                    b.U32(0);
            }
            // declaredMaskCount changes this word only; the masks given are all written, one after
            // another without length words.
            b.U32(s.declaredMaskCount.value_or(static_cast<uint32_t>(s.masks.size())));
            for (const std::vector<uint8_t>& mask : s.masks)
                b.Bytes(mask);
        } else {
            // Version 7 puts just its version word before the body, while version 8 adds the frame
            // count and offsets. Without a block version the body stands alone.
            if (s.vectorBlockVersion) {
                b.U32(*s.vectorBlockVersion);
                if (*s.vectorBlockVersion >= 8) {
                    b.U32(frameCount);
                    for (const std::optional<GameFileBuilder::Label>& frame : s.frames) {
                        if (frame)
                            b.Offset(*frame);
                        else
                            b.U32(0);
                    }
                }
            }
            b.Bytes(s.body);
        }
        if (sequenceWritten) {
            // Masks and bodies may end at any byte, so the block is aligned before its label is
            // placed.
            b.Align(4);
            b.Place(sequence);
            b.U32(1);
            WriteSequenceRecord(b, *s.sequence);
        }
        if (nineSliceWritten) {
            b.Align(4);
            b.Place(nineSlice);
            const SpriteNineSliceEntry& n = *s.nineSlice;
            for (int32_t value : {n.left, n.top, n.right, n.bottom})
                b.I32(value);
            b.U32(n.enabled);
            for (int32_t mode : n.tileModes)
                b.I32(mode);
        }
    }
    b.Align(4);
    b.EndChunk();
}

namespace {
uint8_t Alpha(uint32_t pixel)
{
    return static_cast<uint8_t>(pixel >> 24);
}

void SetBit(std::vector<uint8_t>& mask, int32_t rowBytes, int32_t x, int32_t y)
{
    // Rows start on a fresh byte and the leftmost pixel is the highest bit. For x = 10 this is
    // byte 1 of the row, bit 0x80 >> 2 = 0x20.
    mask[static_cast<size_t>(y * rowBytes + (x >> 3))] |= static_cast<uint8_t>(0x80u >> (x & 7));
}

// An empty list passes, so callers deal with that case themselves. After this check they can index
// every frame with the first frame's width and height.
void CheckFrames(const std::vector<SpriteFrameImage>& frames)
{
    for (const SpriteFrameImage& frame : frames)
        if (frame.width != frames[0].width || frame.height != frames[0].height ||
            frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height))
            throw std::invalid_argument("sprite frames must all have the same size and their pixels");
}
} // namespace

std::array<int32_t, 4> SpriteBoundingBox(const std::vector<SpriteFrameImage>& frames, uint32_t mode,
                                         std::array<int32_t, 4> manual, uint8_t tolerance)
{
    CheckFrames(frames);
    // Without frames a 1x1 size stands in, so the clamp ranges below are 0 to 0 and not upside
    // down.
    const int32_t width = frames.empty() ? 1 : frames[0].width;
    const int32_t height = frames.empty() ? 1 : frames[0].height;
    if (mode == 1)
        return {0, 0, width - 1, height - 1};
    if (mode == 2)
        return {std::clamp(manual[0], 0, width - 1), std::clamp(manual[1], 0, height - 1),
                std::clamp(manual[2], 0, width - 1), std::clamp(manual[3], 0, height - 1)};
    // Starts inside out, so the first pixel found sets all four sides. In a 16x16 frame {16, 16,
    // -1, -1} becomes {5, 3, 5, 3} after pixel (5, 3). A right side still at -1 afterwards means
    // that no pixel passed the tolerance.
    std::array<int32_t, 4> box{width, height, -1, -1};
    for (const SpriteFrameImage& frame : frames)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (Alpha(frame.pixels[static_cast<size_t>(y * width + x)]) > tolerance) {
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
                }
    if (box[2] < 0)
        return {0, 0, 0, 0};
    return box;
}

// Draws one bit mask per frame, then keeps it or merges it into the first. Ellipse and diamond
// depend on the box alone and not on the pixels, so their masks are the same for every frame.
std::vector<std::vector<uint8_t>> SpriteMasks(const std::vector<SpriteFrameImage>& frames, SpriteMaskShape shape,
                                              std::array<int32_t, 4> box, bool separate)
{
    CheckFrames(frames);
    if (frames.empty() || shape == SpriteMaskShape::Rectangle || shape == SpriteMaskShape::RotatedRectangle)
        return {};
    const int32_t width = frames[0].width, height = frames[0].height;
    // Rounds up to whole bytes: a width of 10 takes 17 >> 3 = 2 bytes a row.
    const int32_t rowBytes = (width + 7) >> 3;
    const auto maskBytes = static_cast<size_t>(rowBytes * height);
    std::vector<std::vector<uint8_t>> masks;
    for (const SpriteFrameImage& frame : frames) {
        std::vector<uint8_t> mask(maskBytes, 0);
        if (shape == SpriteMaskShape::Precise) {
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (Alpha(frame.pixels[static_cast<size_t>(y * width + x)]) != 0)
                        SetBit(mask, rowBytes, x, y);
        } else {
            // The box sides are inclusive pixel positions, so half a pixel is added to reach the
            // outer edges. A box from 0 to 15 has centre 7.5 and radius 8. A box one pixel wide
            // gets radius 0.5, which keeps the division below from dividing by zero.
            const double cx = (box[0] + box[2]) / 2.0, cy = (box[1] + box[3]) / 2.0;
            const double rx = cx - box[0] + 0.5, ry = cy - box[1] + 0.5;
            // The loops stay inside the frame because SetBit doesn't check its position, while the
            // centre and radii still come from the whole box.
            for (int32_t y = std::max(box[1], 0); y <= std::min(box[3], height - 1); ++y)
                for (int32_t x = std::max(box[0], 0); x <= std::min(box[2], width - 1); ++x) {
                    const double ex = (x - cx) / rx, ey = (y - cy) / ry;
                    // The border itself is outside. In a box from 0 to 15 both ways, pixel (0, 7)
                    // gives ex = -0.9375 and ey = -0.0625. The ellipse sum is about 0.88, so the
                    // pixel is in; the diamond sum is exactly 1, so it is out.
                    const bool inside = shape == SpriteMaskShape::Ellipse ? ex * ex + ey * ey < 1.0
                                                                          : std::fabs(ex) + std::fabs(ey) < 1.0;
                    if (inside)
                        SetBit(mask, rowBytes, x, y);
                }
        }
        // For a shared mask the first frame's mask is stored below and each later one is ORed into
        // it, so one mask comes back.
        if (!separate && !masks.empty()) {
            for (size_t i = 0; i < maskBytes; ++i)
                masks[0][i] |= mask[i];
            continue;
        }
        masks.push_back(std::move(mask));
    }
    return masks;
}

uint32_t SpriteCollisionKind(SpriteMaskShape shape)
{
    switch (shape) {
    case SpriteMaskShape::Rectangle:
        return 0;
    case SpriteMaskShape::RotatedRectangle:
        return 2;
    // Ellipse and diamond count as precise, since they too are stored as bit masks.
    default:
        return 1;
    }
}

// Overwrites the size, box, collision kind, masks and frames, and leaves the other fields as the
// caller set them.
void SpriteSheet::Fill(SpriteEntry& sprite, const std::vector<SpriteFrameImage>& frames, SpriteMaskShape shape,
                       bool separateMasks, std::array<int32_t, 4> manualBox)
{
    CheckFrames(frames);
    if (frames.empty())
        throw std::invalid_argument("a sprite sheet needs at least one frame");
    const int32_t width = frames[0].width, height = frames[0].height;
    sprite.width = width;
    sprite.height = height;
    // Reads bboxMode from the sprite, so the caller has to set it before Fill; manualBox matters
    // only in mode 2.
    const std::array<int32_t, 4> box = SpriteBoundingBox(frames, sprite.bboxMode, manualBox);
    sprite.bboxLeft = box[0];
    sprite.bboxTop = box[1];
    sprite.bboxRight = box[2];
    sprite.bboxBottom = box[3];
    sprite.collisionKind = SpriteCollisionKind(shape);
    sprite.masks = SpriteMasks(frames, shape, box, separateMasks);

    // The frames form one strip: three 16x16 frames make a 48x16 page, and frame 2 starts at x =
    // 32.
    const int32_t pageWidth = width * static_cast<int32_t>(frames.size());
    std::vector<uint32_t> texels(static_cast<size_t>(pageWidth * height), 0);
    sprite.frames.clear();
    // Taken before the new page is appended, so it is the index that page will get. The pages must
    // be written in this same order.
    const auto page = static_cast<int16_t>(pages.size());
    for (size_t f = 0; f < frames.size(); ++f) {
        const int32_t left = width * static_cast<int32_t>(f);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                texels[static_cast<size_t>(y * pageWidth + left + x)] =
                    frames[f].pixels[static_cast<size_t>(y * width + x)];
        TexturePageEntryRecord entry;
        entry.x = static_cast<int16_t>(left);
        // Crop and full size equal the stored size and the offsets stay 0, because frames are
        // copied whole without trimming transparent borders.
        entry.width = entry.cropWidth = entry.fullWidth = static_cast<int16_t>(width);
        entry.height = entry.cropHeight = entry.fullHeight = static_cast<int16_t>(height);
        entry.page = page;
        sprite.frames.push_back(entries.Add(builder, entry));
    }
    TexturePageRecord record;
    record.blob = RawPageBlob(static_cast<uint32_t>(pageWidth), static_cast<uint32_t>(height), texels);
    pages.push_back(std::move(record));
}
