// A sprite record of the "SPRT" chunk. Every offset counts from the start of the file; every
// count, size and offset is checked against the file before it is used, and a record that does
// not fit fails the load naming the sprite.

#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"

#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Sprite/Sprite_SequenceHooks.h"
#include "Files/Sprite/Sprite_Textures.h"

namespace {
// Found in the place of the frame count, this value announces an extended header. Read as a signed
// number it is -1, so it cannot be mistaken for a valid count.
constexpr uint32_t kExtendedHeader = 0xFFFFFFFFu;

// Carries the file reader and the name for messages through the helpers. Fail returns false, so a
// helper can report and leave in one statement.
struct Loading {
    ByteReader file;
    const char* name;

    bool Fail(const char* what)
    {
        Form_LoadError("sprite %s: %s", name, what);
        return false;
    }
};

// count u32 offsets of texture-page entries at the reader's cursor, each 0 or an entry inside the file.
bool ReadFrameEntries(Loading& l, ByteReader& r, uint32_t count, std::vector<TexturePageEntry*>& entries)
{
    // Starting with nulls lets a zero offset simply be skipped: that frame keeps its place in the
    // list with no entry.
    entries.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = r.U32();
        if (!r.Ok())
            return l.Fail("the frame entries run past the end of the file");
        if (offset == 0)
            continue;
        // The whole entry must fit, not just its first byte, before a pointer to it is made.
        if (!l.file.Fits(offset, sizeof(TexturePageEntry)))
            return l.Fail("a frame's texture-page entry does not lie in the file");
        // The pointer leads into the file's own memory and nothing is copied, so that memory must
        // outlive the sprite, and a write through the entry changes it.
        entries[i] = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(l.file.Data()) + offset);
    }
    return true;
}

// The layout depends on the version. From 4 on, only the two lengths are taken. Up to 1, a single
// page has its size, width and height ahead of the texts and its image after them. Versions 2 and
// 3 store a page count first, and each page then brings its own three words.
bool ReadSkeleton(Loading& l, ByteReader& r, SkeletonSpriteData& skeleton)
{
    skeleton.version = r.U32();
    r.U32();
    skeleton.jsonLength = r.U32();
    skeleton.atlasLength = r.U32();
    if (skeleton.version >= 4)
        return r.Ok() || l.Fail("the skeletal block runs past the end of the file");
    uint32_t pageCount = 1, singleSize = 0, singleWidth = 0, singleHeight = 0;
    if (skeleton.version <= 1) {
        singleSize = r.U32();
        singleWidth = r.U32();
        singleHeight = r.U32();
    } else {
        pageCount = r.U32();
    }
    skeleton.json = r.Bytes(skeleton.jsonLength);
    skeleton.atlas = r.Bytes(skeleton.atlasLength);
    if (!r.Ok())
        return l.Fail("the skeletal texts run past the end of the file");
    if (skeleton.version <= 1) {
        const uint8_t* image = r.Bytes(singleSize);
        skeleton.pages.push_back({singleWidth, singleHeight, singleSize, image});
    } else {
        // Each page needs at least three words, 12 bytes, so 120 bytes left allow at most 10
        // pages. Dividing avoids the overflow that pageCount * 12 could have.
        if (pageCount > r.Remaining() / 12)
            return l.Fail("the skeletal page count does not fit the file");
        // Stops at the first page that runs past the end, so a false count cannot keep adding
        // pages; the return below reports it.
        for (uint32_t i = 0; i < pageCount && r.Ok(); ++i) {
            const uint32_t width = r.U32(), height = r.U32(), size = r.U32();
            const uint8_t* image = r.Bytes(size);
            skeleton.pages.push_back({width, height, size, image});
        }
    }
    return r.Ok() || l.Fail("the skeletal pages run past the end of the file");
}

// Stored modes are kept as they are: drawing treats unknown ones as hidden regions.
bool ReadNineSlice(Loading& l, uint32_t offset, CNineSliceData& block)
{
    // A reader of its own, so the caller's position in the record does not move.
    ByteReader r = l.file.At(offset);
    block.m_left = r.I32();
    block.m_top = r.I32();
    block.m_right = r.I32();
    block.m_bottom = r.I32();
    block.m_enabled = r.U32() != 0;
    for (int32_t& mode : block.m_tileModes)
        mode = r.I32();
    // The borders have just changed, so a layout worked out earlier no longer matches them.
    block.m_layout.stale = true;
    return r.Ok() || l.Fail("the nine-slice block does not lie in the file");
}
// The sprite's own sequence: a version word, then a sequence record, read by sequences (which
// report its faults); the sprite takes its origin.
bool ReadSequence(Loading& l, uint32_t offset, KKObjectBase*& sequence, int32_t& xOrigin, int32_t& yOrigin)
{
    // Covers the version word alone; the record itself starts 4 bytes later and is handed to the
    // hook.
    if (!l.file.Fits(offset, 4))
        return l.Fail("the sequence block does not lie in the file");
    if (g_SpriteSequenceHooks.load == nullptr)
        return l.Fail("its sequence cannot be read: sequences are not set up");
    float x = 0, y = 0;
    sequence = g_SpriteSequenceHooks.load(l.file, offset + 4, x, y);
    if (sequence == nullptr)
        return false;
    // Replaces the origin from the sprite record, dropping fractions toward zero: 15.9 becomes 15.
    xOrigin = static_cast<int32_t>(x);
    yOrigin = static_cast<int32_t>(y);
    return true;
}
} // namespace

SpriteSequenceHooks g_SpriteSequenceHooks;

// Reads the fixed header, then the block of the sprite's type, then the optional sequence and
// nine-slice blocks. On failure it returns false with the fields read so far still set, so the
// sprite must not be used then; the next load begins with Clear.
bool CSprite::LoadFromChunk(const ByteReader& file, uint32_t recordOffset)
{
    Clear();
    Loading l{file, "?"};
    ByteReader r = l.file.At(recordOffset);
    const uint32_t nameOffset = r.U32();
    // The name is looked up first so that later messages can use it. If that fails, r.Ok() tells a
    // bad name offset from a record that is itself out of reach.
    if (const char* name = l.file.CStringAt(nameOffset))
        l.name = name;
    else
        return r.Ok() ? l.Fail("the name does not lie in the file") : l.Fail("the record does not lie in the file");
    const int32_t width = r.I32();
    const int32_t height = r.I32();
    // The stored order is left, right, bottom, top. Variables in one declaration are initialised
    // from left to right, so reordering them would swap the edges.
    const int32_t left = r.I32(), right = r.I32(), bottom = r.I32(), top = r.I32();
    m_transparent = r.U32() != 0;
    m_smooth = r.U32() != 0;
    m_preload = r.U32() != 0;
    m_bboxMode = r.U32();
    const uint32_t collisionKind = r.U32();
    m_xOrigin = r.I32();
    m_yOrigin = r.I32();
    const uint32_t frameWord = r.U32();
    if (!r.Ok())
        return l.Fail("the record runs past the end of the file");
    if (width < 0 || height < 0)
        return l.Fail("the frame size is negative");
    m_width = width;
    m_height = height;
    m_bboxLeft = static_cast<float>(left);
    m_bboxRight = static_cast<float>(right);
    m_bboxBottom = static_cast<float>(bottom);
    m_bboxTop = static_cast<float>(top);
    // Kinds other than 1 and 2 leave both flags false, which means a plain box.
    m_precise = collisionKind == 1;
    m_rotatedRect = collisionKind == 2;

    const bool extendedFormat = Runner_IsNewerGame();
    uint32_t version = 0, sequenceOffset = 0, nineSliceOffset = 0;
    if (frameWord == kExtendedHeader) {
        version = r.U32();
        m_type = r.U32();
        // These words exist only in the newer format; reading them for an older game would shift
        // every later field.
        if (extendedFormat) {
            m_playbackSpeed = r.F32();
            m_playbackSpeedType = r.U32();
            if (version >= 2)
                sequenceOffset = r.U32();
            if (version >= 3)
                nineSliceOffset = r.U32();
        }
        if (!r.Ok())
            return l.Fail("the extended header runs past the end of the file");
        // The real count is not known yet; zero makes the bitmap branch read it in the newer
        // format.
        m_numFrames = 0;
    } else {
        if (static_cast<int32_t>(frameWord) < 0)
            return l.Fail("the frame count is negative");
        m_numFrames = static_cast<int32_t>(frameWord);
    }

    if (m_type == SPRITE_TYPE_BITMAP) {
        if (extendedFormat && m_numFrames == 0)
            m_numFrames = static_cast<int32_t>(r.U32());
        // The sign is tested before the cast to unsigned. At 4 bytes an entry, 400 bytes left
        // allow at most 100 frames.
        if (!r.Ok() || m_numFrames < 0 || static_cast<uint32_t>(m_numFrames) > r.Remaining() / 4)
            return l.Fail("the frame count does not fit the file");
        if (!ReadFrameEntries(l, r, static_cast<uint32_t>(m_numFrames), m_frameEntries))
            return false;
        const uint32_t maskCount = r.U32();
        // Multiplied in 64 bits so that large sizes do not wrap, and tested for zero before it
        // divides. Rows of 4 bytes times 32 rows make 128, so 1000 bytes left admit 7 masks.
        const uint64_t maskBytes = uint64_t{MaskRowBytes()} * static_cast<uint64_t>(m_height);
        if (!r.Ok() || (maskBytes != 0 && maskCount > r.Remaining() / maskBytes))
            return l.Fail("the masks do not fit the file");
        m_fileMaskCount = static_cast<int32_t>(maskCount);
        m_fileMasks = nullptr;
        if (maskCount > 0) {
            // One mask per frame when the counts agree; 1 mask for 8 frames does not set the flag.
            m_separateMasks = static_cast<int32_t>(maskCount) == m_numFrames;
            // The masks stay in the file's memory and are not copied.
            m_fileMasks = r.Data() + r.Position();
        }
        ComputeBoundingRadius();
    } else if (m_type == SPRITE_TYPE_VECTOR) {
        m_vectorVersion = r.U32();
        if (m_vectorVersion >= 8) {
            const uint32_t count = r.Count(4);
            if (!r.Ok())
                return l.Fail("the vector frame entries do not fit the file");
            if (!ReadFrameEntries(l, r, count, m_frameEntries))
                return false;
        }
        if (!r.Ok())
            return l.Fail("the vector block runs past the end of the file");
        m_fromGameData = true;
        const char* error = nullptr;
        if (!LoadVectorData(r.Data() + r.Position(), static_cast<uint32_t>(r.Remaining()), m_xOrigin, m_yOrigin,
                            &error))
            return l.Fail(error);
    } else if (m_type == SPRITE_TYPE_SKELETON) {
        auto* skeleton = new SkeletonSpriteData();
        // Attached before it is filled, so the sprite still holds the block if the read fails.
        m_skeleton = skeleton;
        if (!ReadSkeleton(l, r, *skeleton))
            return false;
        m_numFrames = SPRITE_SKELETON_FRAMES;
        Sprite_CreateSkeleton(*this, l.name);
    }

    if (!extendedFormat)
        return true;
    // Done after the type's block, so vector data has already been loaded with the record's origin
    // before the sequence replaces it.
    if (sequenceOffset != 0 && !ReadSequence(l, sequenceOffset, m_sequence, m_xOrigin, m_yOrigin))
        return false;
    if (nineSliceOffset != 0) {
        auto* block = new CNineSliceData();
        // Handed to the sprite before reading, as with the skeleton, so a failed read does not
        // lose the block.
        SetNineSlice(block);
        if (!ReadNineSlice(l, nineSliceOffset, *block))
            return false;
    }
    return true;
}
