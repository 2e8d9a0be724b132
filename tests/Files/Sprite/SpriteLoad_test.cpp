/*
 * Builds small game files in memory, runs them through the runner's sprite loader and checks the
 * table that results, or the console message when the load must fail. A test describes sprites as
 * SpriteEntry values, takes labels for their frames from Entry, and hands both to Load, which
 * writes the file and starts a fresh builder for the next one. FrameX then tells by an entry's x
 * which frame a sprite really refers to. The game version and the sequence hooks are global state
 * that steers the loader, so TearDown puts them back.
 */
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"
#include "Files/Sprite/Sprite_SequenceHooks.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_SpriteOwn.h"
#include "support/BuiltinHarness.h"
#include "support/GameFileBuilder_Sprite.h"
#include "support/GameFileBuilder_Texture.h"
#include "support/GameFileBuilder_Vector.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// The game's major version decides which header fields a record has.
class SpriteLoad : public testing::Test {
protected:
    void TearDown() override
    {
        FreeTestSprites();
        g_GameMajorVersion = 0;
        // The own-sequence test empties the hooks; without this line, later sprites with a
        // sequence would fail to load.
        g_SpriteSequenceHooks.load = Sequence_LoadSpriteSequence;
    }

    // Writes the sprites, with texture-page entries for their frames, and loads them.
    bool Load(const std::vector<std::optional<SpriteEntry>>& sprites, bool extended,
              std::vector<std::string>* console = nullptr)
    {
        // The loader chooses the layout by this global and the writer by the flag passed below, so
        // both have to come from the same value.
        g_GameMajorVersion = extended ? 2 : 1;
        WriteSprites(builder, sprites, extended);
        WriteTexturePageEntries(builder, entries);
        builder.StringChunk();
        std::vector<uint8_t> file = builder.Finish().bytes;
        // Labels from Entry belong to the builder replaced here. A test that needs its frames in a
        // second file takes new labels first, as the own-sequence test does.
        builder = GameFileBuilder();
        entries = TexturePageEntries();
        std::vector<std::string> lines;
        // Without a list from the caller the console lines go to a local one, which keeps them out
        // of the test output.
        BuiltinCapture capture(nullptr, console != nullptr ? console : &lines);
        // The bytes are moved, not copied; this function does not use them again.
        return LoadSpriteFile(std::move(file));
    }

    // A frame entry whose x names the frame.
    GameFileBuilder::Label Entry(int16_t x)
    {
        TexturePageEntryRecord entry;
        entry.x = x;
        // All entries are 4 x 4 with offset (1, 2), which is where the expected frame rectangle 1,
        // 2, 5, 6 comes from.
        entry.width = entry.cropWidth = entry.fullWidth = 4;
        entry.height = entry.cropHeight = entry.fullHeight = 4;
        entry.offsetX = 1;
        entry.offsetY = 2;
        return entries.Add(builder, entry);
    }

    // Gives -1 for a frame without an entry, so tests must not use -1 as an entry's x.
    int16_t FrameX(const CSprite* sprite, int32_t frame)
    {
        const SpriteTextureRef texture = sprite->GetTexture(frame);
        return texture.entry != nullptr ? TexturePageEntry_Read(texture.entry).x : int16_t{-1};
    }

    // The next file: entries are added to it before its sprites are written.
    GameFileBuilder builder;
    TexturePageEntries entries;
};

TEST_F(SpriteLoad, ClassicRecordsFillTheTableWithNamesAndEmptySlots)
{
    SpriteEntry walk = WalkSpriteEntry();
    // Kind 2 is expected to load as a rotated rectangle and not precise, and kind 1, given to
    // spr_dot, as precise.
    walk.collisionKind = 2;
    // The second frame has no entry, yet it counts as a frame and keeps its place in the order.
    walk.frames = {Entry(10), std::nullopt, Entry(30), Entry(40)};
    SpriteEntry dot = SquareSpriteEntry("spr_dot");
    dot.collisionKind = 1;
    ASSERT_TRUE(Load({walk, std::nullopt, dot}, false));

    // The number counts the empty slot in the middle; the used count leaves it out.
    EXPECT_EQ(Sprite_Number(), 3);
    EXPECT_EQ(Sprite_CountUsed(), 2);
    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->m_name, "spr_walk");
    EXPECT_EQ(s->m_index, 0);
    EXPECT_EQ(s->m_width, 32);
    EXPECT_EQ(s->m_height, 24);
    // Stored left, right, bottom, top.
    EXPECT_EQ(s->m_bboxLeft, 3.0f);
    // The four edges have different values, so two of them read in the wrong order would show.
    EXPECT_EQ(s->m_bboxTop, 4.0f);
    EXPECT_EQ(s->m_bboxRight, 28.0f);
    EXPECT_EQ(s->m_bboxBottom, 20.0f);
    EXPECT_FALSE(s->m_transparent);
    EXPECT_TRUE(s->m_smooth);
    EXPECT_FALSE(s->m_preload);
    EXPECT_EQ(s->m_bboxMode, 2u);
    EXPECT_FALSE(s->m_precise);
    EXPECT_TRUE(s->m_rotatedRect);
    EXPECT_EQ(s->m_xOrigin, 16);
    EXPECT_EQ(s->m_yOrigin, 12);
    EXPECT_EQ(s->m_numFrames, 4);
    EXPECT_EQ(s->m_type, SPRITE_TYPE_BITMAP);
    // A classic record carries no speed, so this is the default.
    EXPECT_EQ(s->m_playbackSpeed, 30.0f);
    EXPECT_EQ(s->m_boundingRadius, 20); // origin (16, 12) to a corner: exactly 20

    // Frames wrap both ways; a frame without an entry has none.
    EXPECT_EQ(FrameX(s, 0), 10);
    EXPECT_EQ(FrameX(s, 1), -1);
    // -1 wraps to the last of the four frames, index 3.
    EXPECT_EQ(FrameX(s, -1), 40);
    // 6 wraps to 2.
    EXPECT_EQ(FrameX(s, 6), 30);
    float rect[4];
    s->GetFrameRect(0, rect);
    EXPECT_EQ(rect[0], 1.0f);
    EXPECT_EQ(rect[1], 2.0f);
    // Left plus width, 1 + 4; the bottom is 2 + 4.
    EXPECT_EQ(rect[2], 5.0f);
    EXPECT_EQ(rect[3], 6.0f);
    // Unlike GetTexture, this does not wrap: frame 4 would otherwise be frame 0 again and give 5.
    // The array still holds the old 5, so the zero must have been written by the call.
    s->GetFrameRect(4, rect);
    EXPECT_EQ(rect[2], 0.0f);

    EXPECT_TRUE(Sprite_Data(2)->m_precise);
    // The empty slot keeps its index and gives null, so spr_dot stays at 2 and does not move up.
    EXPECT_EQ(Sprite_Data(1), nullptr);
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_TRUE(Sprite_Exists(2));
    // Before the table, the empty slot, and the first index past the end.
    for (int32_t missing : {-1, 1, 3})
        EXPECT_STREQ(Sprite_GetName(missing), "<undefined>") << missing;
    EXPECT_STREQ(Sprite_GetName(2), "spr_dot");
    EXPECT_EQ(Sprite_Find("spr_walk"), 0);
    EXPECT_EQ(Sprite_Find("spr_dot"), 2);
    EXPECT_EQ(Sprite_Find("spr_none"), -1);

    // A new load starts from an empty table.
    ASSERT_TRUE(Load({dot}, false));
    EXPECT_EQ(Sprite_Number(), 1);
    EXPECT_EQ(Sprite_Find("spr_walk"), -1);
    // Found at its place in the new file; in the first one it was at 2.
    EXPECT_EQ(Sprite_Find("spr_dot"), 0);
}

TEST_F(SpriteLoad, BoundingRadiusIsTheFarthestCornerRoundedUp)
{
    SpriteEntry s = SquareSpriteEntry();
    s.width = s.height = 32;
    // Half the size: all corners are equally far, the root of 16² + 16² = 512, about 22.63.
    s.xOrigin = s.yOrigin = 16;
    SpriteEntry corner = s;
    // From a corner the farthest point is the opposite one, the root of 32² + 32² = 2048, about
    // 45.25.
    corner.xOrigin = corner.yOrigin = 0;
    // Sizes and origins far apart: the radius is capped instead of overflowing.
    SpriteEntry huge = s;
    huge.width = 2000000000;
    // The right edge lies 4,000,000,000 from the origin, past the int32 limit of 2,147,483,647,
    // although width and origin each fit.
    huge.xOrigin = -2000000000;
    huge.frames.clear();
    ASSERT_TRUE(Load({s, corner, huge}, false));
    EXPECT_EQ(Sprite_Data(0)->m_boundingRadius, 23); // ceil(22.63)
    EXPECT_EQ(Sprite_Data(1)->m_boundingRadius, 46); // ceil(45.25)
    EXPECT_EQ(Sprite_Data(2)->m_boundingRadius, INT32_MAX);
}

TEST_F(SpriteLoad, MaskCountsChooseSeparateSharedOrNoMasks)
{
    // 32 bytes hold 16 x 16 one-bit pixels, 2 bytes a row, so (15, 15) is the last bit.
    const std::vector<uint8_t> full(32, 0xFF), empty(32, 0);
    struct Case {
        const char* what;
        size_t masks;
        bool separate;
    };
    // No masks at all still counts as separate; only a single mask for several frames makes it
    // false.
    const Case cases[] = {{"one per frame", 3, true}, {"one for all", 1, false}, {"none", 0, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SpriteEntry s = SquareSpriteEntry();
        s.collisionKind = 1;
        s.frames = {std::nullopt, std::nullopt, std::nullopt};
        for (size_t i = 0; i < k.masks; ++i)
            s.masks.push_back(i == 1 ? empty : full);
        ASSERT_TRUE(Load({s}, false));
        const CSprite* sprite = Sprite_Data(0);
        EXPECT_EQ(sprite->m_fileMaskCount, static_cast<int32_t>(k.masks));
        EXPECT_EQ(sprite->m_separateMasks, k.separate);
        // Without masks GetMask gives null, and there are no bits to compare.
        if (k.masks == 0) {
            EXPECT_EQ(sprite->GetMask(0), nullptr);
            continue;
        }
        for (int32_t frame : {0, 1, 2, -2, 4}) {
            const uint8_t* mask = sprite->GetMask(frame);
            ASSERT_NE(mask, nullptr);
            // Among separate masks only number 1 is empty, and with three frames both -2 and 4
            // wrap to 1. With a shared mask all frames see the full one.
            const bool emptyMask = k.separate && (frame == 1 || frame == -2 || frame == 4);
            EXPECT_EQ(sprite->MaskBitSet(15, 15, mask), !emptyMask) << frame;
        }
    }
}

TEST_F(SpriteLoad, ExtendedHeadersByVersionAndFormat)
{
    struct Case {
        const char* what;
        uint32_t version;
        bool extendedFormat;
        float speed; // read only in extended-format games
        int32_t frames;
        bool nineSlice;
    };
    // In an older game the extended fields written to the file are not taken over: the speed stays
    // at 30 and the frame count at 0, although 15 and two frames are given.
    const Case cases[] = {
        {"version 0, older game: no speed, no frames", 0, false, 30.0f, 0, false},
        {"version 1, older game", 1, false, 30.0f, 0, false},
        {"version 1", 1, true, 15.0f, 2, false},
        {"version 2: sequence word", 2, true, 15.0f, 2, false},
        {"version 3: nine-slice block", 3, true, 15.0f, 2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SpriteEntry s = SquareSpriteEntry("spr_ext");
        s.extendedVersion = k.version;
        s.playbackSpeed = 15.0f;
        s.playbackSpeedType = 1;
        s.frames = {Entry(1), Entry(2)};
        s.masks = {std::vector<uint8_t>(32, 0xFF)};
        if (k.version >= 3)
            s.nineSlice = SpriteNineSliceEntry{2, 3, 4, 5, 1, {0, 1, 2, 3, 4}};
        ASSERT_TRUE(Load({s}, k.extendedFormat));
        const CSprite* sprite = Sprite_Data(0);
        EXPECT_EQ(sprite->m_playbackSpeed, k.speed);
        EXPECT_EQ(sprite->m_playbackSpeedType, k.extendedFormat ? 1u : 0u);
        EXPECT_EQ(sprite->m_numFrames, k.frames);
        if (k.frames > 0) {
            EXPECT_EQ(FrameX(sprite, 1), 2);
        }
        // The mask is found in all rows, also where the frames are left out, so the reader still
        // reaches the masks at the right place.
        EXPECT_EQ(sprite->m_fileMaskCount, 1);
        // An assertion, because the checks below go through the pointer.
        ASSERT_EQ(sprite->m_nineSlice != nullptr, k.nineSlice);
        if (k.nineSlice) {
            EXPECT_EQ(sprite->m_nineSlice->m_left, 2);
            EXPECT_EQ(sprite->m_nineSlice->m_top, 3);
            EXPECT_EQ(sprite->m_nineSlice->m_right, 4);
            EXPECT_EQ(sprite->m_nineSlice->m_bottom, 5);
            EXPECT_TRUE(sprite->m_nineSlice->m_enabled);
            EXPECT_EQ(sprite->m_nineSlice->m_tileModes[1], 1);
            EXPECT_EQ(sprite->m_nineSlice->m_tileModes[4], 4);
            // Loading leaves the layout marked as not yet worked out.
            EXPECT_TRUE(sprite->m_nineSlice->m_layout.stale);
            EXPECT_EQ(sprite->m_nineSlice->m_objectKind, 20);
        }
    }
}

TEST_F(SpriteLoad, ClassicCountInTheBodyOnlyInExtendedGames)
{
    SpriteEntry s = SquareSpriteEntry();
    // Puts the frame count in the body of the record, a form that only extended games read.
    s.countInBody = true;
    s.frames = {Entry(7), Entry(8), Entry(9)};
    ASSERT_TRUE(Load({s}, true));
    EXPECT_EQ(Sprite_Data(0)->m_numFrames, 3);
    EXPECT_EQ(FrameX(Sprite_Data(0), 2), 9);
    // The same record again for an older game, which must end up with no frames instead of
    // misreading the body.
    ASSERT_TRUE(Load({s}, false));
    EXPECT_EQ(Sprite_Data(0)->m_numFrames, 0);
    // With zero frames there is nothing to wrap the index by, and the reference must simply be
    // invalid.
    EXPECT_FALSE(Sprite_Data(0)->GetTexture(0).Valid());
}

// A skeletal block: version, a word not read, the text lengths, then the page layout of the version.
std::vector<uint8_t> SkeletonBlock(uint32_t version, const std::string& json, const std::string& atlas)
{
    std::vector<uint8_t> bytes;
    // Appends a 32-bit value with the lowest byte first, as the file stores it.
    const auto word = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    };
    word(version);
    word(0);
    word(static_cast<uint32_t>(json.size()));
    word(static_cast<uint32_t>(atlas.size()));
    // Up to version 1 there is a single page, whose byte count and size stand before the texts
    // while its bytes follow them.
    if (version <= 1) {
        word(3); // page bytes
        word(2);
        word(1);
    } else {
        // Later versions give a page count here; each page's size and byte count stand directly
        // before its bytes, after the texts.
        word(2); // pages
    }
    bytes.insert(bytes.end(), json.begin(), json.end());
    bytes.insert(bytes.end(), atlas.begin(), atlas.end());
    if (version <= 1) {
        bytes.insert(bytes.end(), {1, 2, 3});
    } else {
        for (uint32_t page = 0; page < 2; ++page) {
            // Widths 4 and 5, so the width of the last page shows that the reader stepped over the
            // first one correctly.
            word(4 + page);
            word(8);
            word(2);
            bytes.insert(bytes.end(), {static_cast<uint8_t>(page), 9});
        }
    }
    return bytes;
}

TEST_F(SpriteLoad, SkeletalAndVectorSpritesKeepTheirData)
{
    // One version for each of the two page layouts.
    for (uint32_t version : {0u, 2u}) {
        SCOPED_TRACE(version);
        SpriteEntry skeleton = SquareSpriteEntry("spr_bones");
        skeleton.extendedVersion = 1;
        skeleton.type = SPRITE_TYPE_SKELETON;
        // The loader keeps both texts without parsing them, so they need not be valid; each is 6
        // bytes long.
        skeleton.body = SkeletonBlock(version, "{json}", "atlas!");
        SpriteEntry vector = SquareSpriteEntry("spr_shape");
        vector.extendedVersion = 1;
        vector.type = SPRITE_TYPE_VECTOR;
        vector.vectorBlockVersion = 8;
        VectorDataDesc data;
        data.items.push_back({});
        data.frames.resize(3);
        data.bounds = {0, 200, 0, 100};
        vector.body = VectorDataBytes(data);
        ASSERT_TRUE(Load({skeleton, vector}, true));
        const CSprite* bones = Sprite_Data(0);
        EXPECT_EQ(bones->m_type, SPRITE_TYPE_SKELETON);
        // A fixed number, because a skeletal block carries no frame count.
        EXPECT_EQ(bones->m_numFrames, SPRITE_SKELETON_FRAMES);
        ASSERT_NE(bones->m_skeleton, nullptr);
        EXPECT_EQ(bones->m_skeleton->version, version);
        // Built with an explicit length, so the check does not rely on a terminator after the
        // text.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bones->m_skeleton->json), 6), "{json}");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bones->m_skeleton->atlas), 6), "atlas!");
        ASSERT_EQ(bones->m_skeleton->pages.size(), version <= 1 ? 1u : 2u);
        EXPECT_EQ(bones->m_skeleton->pages.back().width, version <= 1 ? 2u : 5u);
        const CSprite* shape = Sprite_Data(1);
        EXPECT_EQ(shape->m_type, SPRITE_TYPE_VECTOR);
        EXPECT_TRUE(shape->m_fromGameData);
        EXPECT_EQ(shape->m_vectorVersion, 8u);
        ASSERT_NE(shape->Vector(), nullptr);
        EXPECT_EQ(shape->Vector()->items.size(), 1u);
        // Counted from the vector data's frames.
        EXPECT_EQ(shape->m_numFrames, 3);
        // The bounds run from 0 to 200 and come out as 10, so 20 units make one pixel.
        EXPECT_EQ(shape->m_width, 10);
        EXPECT_FALSE(shape->GetTexture(0).Valid());
    }
}

TEST_F(SpriteLoad, BrokenRecordsFailTheLoadNamingTheSprite)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*breakIt)(SpriteEntry&);
    };
    const Case cases[] = {
        {"a frame count past the file", [](SpriteEntry& s) { s.declaredFrameCount = 0x7FFFFFF0u; }},
        {"a negative frame count", [](SpriteEntry& s) { s.declaredFrameCount = 0x80000000u; }},
        {"a mask count past the file", [](SpriteEntry& s) { s.declaredMaskCount = 0x10000000u; }},
        {"a negative width", [](SpriteEntry& s) { s.width = -5; }},
        {"skeletal texts past the file",
         [](SpriteEntry& s) {
             s.extendedVersion = 1;
             s.type = SPRITE_TYPE_SKELETON;
             s.body = SkeletonBlock(2, "{}", "a");
             // Bytes 8 to 11 are the third word, lowest byte first. Setting its first and last
             // byte turns the length 2 into 0x7F0000FF.
             s.body[8] = 0xFF; // json length
             s.body[11] = 0x7F;
         }},
        {"skeletal pages past the file",
         [](SpriteEntry& s) {
             s.extendedVersion = 1;
             s.type = SPRITE_TYPE_SKELETON;
             s.body = SkeletonBlock(3, "{}", "a");
             // After the two lengths, bytes 16 to 19 are the page count, which becomes 0x7F0000FF.
             // Version 3 has this word because it is above 1.
             s.body[16] = 0xFF; // page count
             s.body[19] = 0x7F;
         }},
        {"vector entries past the file",
         [](SpriteEntry& s) {
             s.extendedVersion = 1;
             s.type = SPRITE_TYPE_VECTOR;
             // Version 9 followed by a count of 65535 with nothing behind it.
             s.body = {9, 0, 0, 0, 0xFF, 0xFF, 0, 0};
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SpriteEntry s = SquareSpriteEntry("spr_broken");
        s.frames = {std::nullopt, std::nullopt};
        s.masks = {std::vector<uint8_t>(32, 0xFF), std::vector<uint8_t>(32, 0xFF)};
        // Applied last, to a record that is otherwise complete with two frames and two masks, so
        // the one change is what makes the load fail.
        k.breakIt(s);
        std::vector<std::string> console;
        // A sound sprite comes first, so the message has to name the right one of the two.
        EXPECT_FALSE(Load({SquareSpriteEntry(), s}, true, &console));
        EXPECT_TRUE(Mentions(console, "sprite spr_broken: ")) << (console.empty() ? "" : console.back());
    }
}

// A sprite's own sequence is read by sequences, and the sprite takes its origin; with nothing to
// read it, the sprite fails to load instead of losing its sequence.
TEST_F(SpriteLoad, TheOwnSequenceIsReadBySequencesAndGivesTheOrigin)
{
    SpriteEntry s = SquareSpriteEntry("spr_seq");
    s.extendedVersion = 2;
    s.frames = {Entry(1)};
    // Differs from the sequence's 7, so the check below proves that the sequence's origin replaces
    // the record's own.
    s.xOrigin = 1;
    s.sequence = SequenceEntry{};
    s.sequence->length = 12.0f;
    s.sequence->xorigin = 7;
    s.sequence->yorigin = 9;
    ASSERT_TRUE(Load({s}, true));
    const CSprite* sprite = Sprite_Data(0);
    const CSequence* sequence = Sprite_OwnSequence(*sprite);
    // The checks that follow read through the pointer.
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->length, 12.0f);
    EXPECT_EQ(sequence->index, -1) << "outside the sequence table";
    EXPECT_EQ(sprite->m_xOrigin, 7);
    EXPECT_EQ(sprite->m_yOrigin, 9);
    FreeTestSprites();

    // Empties all hooks, so nothing is left to read the sequence.
    g_SpriteSequenceHooks = SpriteSequenceHooks{};
    // The first Load replaced the builder, so the frame needs a label from the new one.
    s.frames = {Entry(1)};
    std::vector<std::string> console;
    EXPECT_FALSE(Load({s}, true, &console));
    EXPECT_TRUE(Mentions(console, "sprite spr_seq: its sequence cannot be read"))
        << (console.empty() ? "" : console.back());
}

// Offsets inside a record that point outside the file, patched into the written bytes.
TEST_F(SpriteLoad, OffsetsOutsideTheFileAreLoadErrors)
{
    // Set by hand, because this test writes the file itself: it must change the bytes between
    // writing and loading, which Load does not allow.
    g_GameMajorVersion = 2;
    struct Case {
        const char* what;
        size_t word; // which u32 of the record is replaced
        const char* message;
    };
    // Words 14..20 of a version 3 record: -1, version, type, speed, speed type, sequence offset,
    // nine-slice offset; then the frame count and the first entry.
    const Case cases[] = {
        {"name", 0, "the name does not lie in the file"},
        {"frame entry", 22, "a frame's texture-page entry does not lie in the file"},
        {"sequence block", 19, "the sequence block does not lie in the file"},
        {"nine-slice block", 20, "the nine-slice block does not lie in the file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SpriteEntry s = SquareSpriteEntry("spr_far");
        // Version 3 is the header that has both the sequence and the nine-slice offset to replace.
        s.extendedVersion = 3;
        s.nineSlice = SpriteNineSliceEntry{};
        s.frames = {Entry(1)};
        GameFileBuilder& b = builder;
        WriteSprites(b, {s}, true);
        WriteTexturePageEntries(b, entries);
        b.StringChunk();
        BuiltGameFile file = b.Finish();
        builder = GameFileBuilder();
        entries = TexturePageEntries();
        const ChunkLayout* chunk = file.Find("SPRT");
        uint32_t record;
        // The word 12 bytes into the chunk is the file position of the first sprite record.
        std::memcpy(&record, file.bytes.data() + chunk->offset + 12, 4);
        // 100 bytes past the end, so the offset is outside the file whatever its size.
        const uint32_t far = static_cast<uint32_t>(file.bytes.size()) + 100;
        // Words are 4 bytes, so word 22, the first frame entry, is at byte 88 of the record.
        std::memcpy(file.bytes.data() + record + k.word * 4, &far, 4);
        std::vector<std::string> console;
        {
            // Lives in its own block, so capturing has ended before the console lines are
            // searched.
            BuiltinCapture capture(nullptr, &console);
            EXPECT_FALSE(LoadSpriteFile(file.bytes));
        }
        EXPECT_TRUE(Mentions(console, k.message)) << (console.empty() ? "" : console.back());
    }
}
} // namespace
