// sprite_get_info on sprites loaded the way the runner loads them: the keys of a bitmap sprite with
// its frames' texture-page places, a skeleton sprite with its pages, animations, skins, bones and slots, a
// vector sprite without frames, and a missing sprite.

#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/SkeletonData.h"
#include "Files/Animation/Skeleton/SkeletonJson.h"
#include "Files/Animation/SkeletonFixture.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Object.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"
#include "support/BuiltinHarness.h"
#include "support/ExpectedResult.h"
#include "support/GameFileBuilder_Sprite.h"
#include "support/GameFileBuilder_Texture.h"
#include "support/GameFileBuilder_Vector.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Fixture for one load per test. A test describes its sprites, adds their frame entries to the
// shared builder, calls Load, and then asks the built-in about table indices in the order given.
class SpriteInfo : public testing::Test {
protected:
    void SetUp() override
    {
        // Registers the built-ins once per process, since CallBuiltin finds them by name.
        static const bool registered = (InitGraphicFunctions(), true);
        (void)registered;
        // Matches the extended format that Load asks WriteSprites for; the loader picks the header
        // fields to read by this global.
        g_GameMajorVersion = 2;
    }
    void TearDown() override
    {
        FreeTestSprites();
        // The version is global, so it is reset for tests that set their own.
        g_GameMajorVersion = 0;
    }
    void Load(const std::vector<std::optional<SpriteEntry>>& sprites)
    {
        // The sprites are written first although they refer to the entries: they hold labels,
        // whose places in the file are settled when the builder finishes.
        WriteSprites(builder, sprites, true);
        WriteTexturePageEntries(builder, entries);
        builder.StringChunk();
        std::vector<std::string> console;
        // Has to exist before the load starts, so that console output goes into the local list.
        BuiltinCapture capture(nullptr, &console);
        // An ASSERT needs a function returning void, which is why Load gives no result.
        ASSERT_TRUE(LoadSpriteFile(builder.Finish().bytes));
    }

    GameFileBuilder builder;
    TexturePageEntries entries;
};

// The value at a path of keys and array indices ("frames.2.crop_width") as a call record, or a
// failure naming the step that is missing.
BuiltinCall Member(const RValue& root, const std::string& path)
{
    // Returned as it stands when a step is missing, so the caller gets an empty record besides the
    // failure already added.
    BuiltinCall found;
    // Points into the tree owned by root and moves down one level per step; nothing is copied on
    // the way.
    const RValue* at = &root;
    size_t start = 0;
    // With <= an empty path or a trailing dot still makes one empty step, which is looked up like
    // any other instead of being skipped.
    while (start <= path.size()) {
        const size_t dot = path.find('.', start);
        // "frames.2.crop_width" gives "frames", "2" and "crop_width" in turn; the last step has no
        // dot after it and takes the rest of the text.
        const std::string step = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const uint32_t kind = RValue_Kind(*at);
        if (kind == KIND_OBJECT) {
            // Asks for the key first, so a missing key differs from a key holding undefined. The
            // nineslice and root bone cases depend on that difference.
            if (!at->pObj->HasProperty(step.c_str())) {
                ADD_FAILURE() << "no key " << step << " in " << path;
                return found;
            }
            at = at->pObj->FindProperty(step.c_str());
        } else if (kind == KIND_ARRAY) {
            const int index = std::atoi(step.c_str());
            // Checked before GetItem, so a list that is too short becomes a failure naming the
            // step.
            if (index < 0 || index >= at->pArray->GetLength()) {
                ADD_FAILURE() << "no item " << step << " in " << path;
                return found;
            }
            at = at->pArray->GetItem(index);
        } else {
            // A number, string or undefined was reached while steps are still left.
            ADD_FAILURE() << step << " of a value that is neither struct nor array in " << path;
            return found;
        }
        // No dot followed this step, so it was the last and at stands on the wanted value.
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // The value goes into a call record so that ExpectResult and Kind() work on it as on the
    // result of a built-in.
    RValue_Copy(&found.result, at);
    return found;
}

// One expected value and the path, in Member's notation, where it should be found.
struct MemberCase {
    std::string path;
    Expected expected;
};

void ExpectMembers(const RValue& info, const std::vector<MemberCase>& cases)
{
    // Each path is walked again from the root. A missing one adds its failure and the loop goes
    // on, so one run shows all the wrong members.
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.path);
        ExpectResult(Member(info, c.path), c.expected);
    }
}

TEST_F(SpriteInfo, ABitmapSpriteGivesItsRecordAndItsFramesInOrder)
{
    SpriteEntry walk = WalkSpriteEntry();
    walk.collisionKind = 1;
    // Version 1 comes before the sequence word of version 2, so this sprite cannot have a
    // sequence; the absent keys at the end rely on that.
    walk.extendedVersion = 1;
    // The numbers differ by frame and by field: frame 2 has x 80, y 7, width 28 and crop width 29.
    // Swapped frames or mixed-up fields cannot pass.
    for (int16_t i = 0; i < 3; ++i) {
        TexturePageEntryRecord entry;
        entry.x = static_cast<int16_t>(40 * i);
        entry.y = static_cast<int16_t>(5 + i);
        entry.width = static_cast<int16_t>(30 - i);
        entry.height = 22;
        entry.offsetX = i;
        entry.offsetY = 1;
        entry.cropWidth = static_cast<int16_t>(31 - i);
        entry.cropHeight = 23;
        entry.fullWidth = 32;
        entry.fullHeight = 24;
        entry.page = i;
        walk.frames.emplace_back(entries.Add(builder, entry));
        // One bit per pixel: 32 pixels take 4 bytes a row, times 24 rows. There is one mask per
        // frame, hence num_masks 3.
        walk.masks.emplace_back(size_t{4 * 24}, uint8_t{0xFF});
    }
    Load({walk});

    BuiltinCall call = CallBuiltin("sprite_get_info", {0});
    // The members are reached through pObj, which means something only for a struct, so the test
    // stops here otherwise.
    ASSERT_EQ(call.Kind(), uint32_t(KIND_OBJECT));
    EXPECT_TRUE(call.errors.empty());
    // Undef for nineslice demands that the key exists and holds undefined; Member would fail on an
    // absent key.
    ExpectMembers(call.result, {{"width", Num(32)},
                                {"height", Num(24)},
                                {"xoffset", Num(16)},
                                {"yoffset", Num(12)},
                                {"transparent", Bool(false)},
                                {"smooth", Bool(true)},
                                {"preload", Bool(false)},
                                {"type", Num(0)},
                                {"bbox_left", Num(3)},
                                {"bbox_top", Num(4)},
                                {"bbox_right", Num(28)},
                                {"bbox_bottom", Num(20)},
                                {"name", Str("spr_walk")},
                                {"num_subimages", Num(3)},
                                {"frame_speed", Num(-1)},
                                {"frame_type", Num(-1)},
                                {"use_mask", Bool(true)},
                                {"num_masks", Num(3)},
                                {"nineslice", Undef()}});
    const BuiltinCall frames = Member(call.result, "frames");
    // Checked before pArray is read on the next line.
    ASSERT_EQ(frames.Kind(), uint32_t(KIND_ARRAY));
    EXPECT_EQ(frames.result.pArray->GetLength(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Prefix of the paths below, for example "frames.2." followed by "crop_width".
        const std::string frame = "frames." + std::to_string(i) + ".";
        // The key texture is expected to hold the page number from the entry, and the original
        // size is the full 32 x 24, not the cropped one.
        ExpectMembers(call.result, {{frame + "x", Num(40 * i)},
                                    {frame + "y", Num(5 + i)},
                                    {frame + "w", Num(30 - i)},
                                    {frame + "h", Num(22)},
                                    {frame + "x_offset", Num(i)},
                                    {frame + "y_offset", Num(1)},
                                    {frame + "crop_width", Num(31 - i)},
                                    {frame + "crop_height", Num(23)},
                                    {frame + "original_width", Num(32)},
                                    {frame + "original_height", Num(24)},
                                    {frame + "texture", Num(i)}});
    }
    // A sprite without a sequence has neither its messages nor its frame keys.
    for (const char* absent : {"messages", "frame_info", "num_atlas", "bones"})
        EXPECT_FALSE(call.result.pObj->HasProperty(absent)) << absent;
}

TEST_F(SpriteInfo, ASpriteWithNineSliceSettingsGivesThemAsItsNineSliceObject)
{
    SpriteEntry panel = SquareSpriteEntry("spr_panel");
    // Version 3 is the first header with a nine-slice block.
    panel.extendedVersion = 3;
    panel.nineSlice = SpriteNineSliceEntry{2, 3, 4, 5, 1, {0, 1, 2, 3, 4}};
    Load({panel});

    BuiltinCall call = CallBuiltin("sprite_get_info", {0});
    ASSERT_EQ(call.Kind(), uint32_t(KIND_OBJECT));
    const BuiltinCall nineSlice = Member(call.result, "nineslice");
    ASSERT_EQ(nineSlice.Kind(), uint32_t(KIND_OBJECT));
    // Compares addresses: the key hands out the sprite's own object, not a second one with equal
    // fields.
    EXPECT_EQ(nineSlice.result.pObj, Sprite_Data(0)->m_nineSlice);
}

TEST_F(SpriteInfo, ASkeletonSpriteGivesItsPagesAnimationsSkinsBonesAndSlots)
{
    Load({SquareSpriteEntry("spr_arm")});
    CSprite& sprite = *Sprite_Data(0);
    // The sprite was loaded as a plain bitmap and is turned into a skeleton sprite by hand, which
    // spares the test a skeletal block in the file.
    sprite.m_type = SPRITE_TYPE_SKELETON;
    auto skeleton = std::make_unique<CSkeletonSprite>();
    std::string error;
    skeleton->atlas = skel::Atlas::Parse(skeleton_fixture::kAtlas, "", nullptr, error);
    ASSERT_NE(skeleton->atlas, nullptr) << error;
    // A recognisable number standing in for a texture; it must come back as atlas_textures.0.
    skeleton->atlas->pages[0].rendererObject = 42;
    skeleton->premultiplied = true;

    // Before the kit's data is read: the pages only.
    sprite.m_skeletonSprite = skeleton.get();
    BuiltinCall pagesOnly = CallBuiltin("sprite_get_info", {0});
    ASSERT_EQ(pagesOnly.Kind(), uint32_t(KIND_OBJECT));
    ExpectMembers(
        pagesOnly.result,
        {{"type", Num(2)}, {"num_atlas", Num(1)}, {"atlas_textures.0", Num(42)}, {"premultiplied", Bool(true)}});
    // These keys must be missing altogether, not present and undefined.
    for (const char* absent : {"frames", "animation_names", "skin_names", "bones", "slots"})
        EXPECT_FALSE(pagesOnly.result.pObj->HasProperty(absent)) << absent;

    // The reader gets the atlas, so the atlas has to be parsed before it.
    skel::SkeletonJson json(skeleton->atlas.get());
    skeleton->data = json.ReadSkeletonData(skeleton_fixture::kJson, std::strlen(skeleton_fixture::kJson));
    ASSERT_NE(skeleton->data, nullptr) << json.Error();
    BuiltinCall call = CallBuiltin("sprite_get_info", {0});
    // The sprite merely borrows the skeleton, which the unique_ptr destroys at the end of the
    // test. The pointer is taken back here, before TearDown frees the sprite.
    sprite.m_skeletonSprite = nullptr;
    ASSERT_EQ(call.Kind(), uint32_t(KIND_OBJECT));
    EXPECT_TRUE(call.errors.empty());
    // Parents and slot bones are given by name, not by index. The root bone keeps the key parent
    // with undefined in it.
    ExpectMembers(call.result, {{"animation_names.0", Str("wave")},
                                {"animation_names.1", Str("reach")},
                                {"skin_names.0", Str("default")},
                                {"skin_names.1", Str("red")},
                                {"bones.0.parent", Undef()},
                                {"bones.0.name", Str("root")},
                                {"bones.0.index", Num(0)},
                                {"bones.1.parent", Str("root")},
                                {"bones.1.rotation", Num(90)},
                                {"bones.1.length", Num(32)},
                                {"bones.2.parent", Str("upper")},
                                {"bones.2.name", Str("fore")},
                                {"bones.2.x", Num(32)},
                                {"bones.2.scale_x", Num(1)},
                                {"bones.2.shear_y", Num(0)},
                                {"bones.2.transform_mode", Num(0)},
                                {"slots.0.name", Str("upper")},
                                {"slots.0.bone", Str("upper")},
                                {"slots.0.attachment", Str("upper")},
                                {"slots.0.alpha", Num(1)},
                                {"slots.0.blend_mode", Num(0)},
                                {"slots.1.index", Num(1)},
                                {"slots.1.red", Num(1)},
                                {"slots.1.blue", Num(0)},
                                {"slots.1.blend_mode", Num(1)},
                                {"slots.2.name", Str("hitbox")}});
    // The cases above would not notice surplus items; the lengths do.
    EXPECT_EQ(Member(call.result, "bones").result.pArray->GetLength(), 3);
    EXPECT_EQ(Member(call.result, "slots").result.pArray->GetLength(), 3);
    EXPECT_FALSE(Member(call.result, "slots.1").result.pObj->HasProperty("dark_red"));
}

TEST_F(SpriteInfo, AVectorSpriteHasNoFramesAndAMissingOneIsUndefined)
{
    SpriteEntry shape = SquareSpriteEntry("spr_shape");
    shape.extendedVersion = 1;
    shape.type = SPRITE_TYPE_VECTOR;
    shape.vectorBlockVersion = 8;
    VectorDataDesc data;
    // One default item and one frame are enough for a block the loader accepts.
    data.items.push_back({});
    data.frames.resize(1);
    shape.body = VectorDataBytes(data);
    // The empty first slot puts the shape at index 1 and leaves index 0 as a missing sprite inside
    // the table.
    Load({std::nullopt, shape});

    BuiltinCall vector = CallBuiltin("sprite_get_info", {1});
    ASSERT_EQ(vector.Kind(), uint32_t(KIND_OBJECT));
    ExpectMembers(vector.result, {{"type", Num(1)}, {"name", Str("spr_shape")}, {"nineslice", Undef()}});
    // The vector data does have a frame, yet the key frames is left out, since there are no
    // texture-page places to list.
    EXPECT_FALSE(vector.result.pObj->HasProperty("frames"));

    // The empty slot, the first index past the two slots, and a negative index are all answered
    // alike.
    RunBuiltinCases(
        {{"sprite_get_info", {0}, Undef()}, {"sprite_get_info", {2}, Undef()}, {"sprite_get_info", {-1}, Undef()}});
}

} // namespace
