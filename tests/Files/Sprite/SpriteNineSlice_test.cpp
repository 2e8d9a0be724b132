// The scaled box of sprites loaded with and without nine-slice settings: 16 x 16 frames whose box
// is (2, 2)-(13, 13) unless a case says otherwise, guides of 4 pixels on every side.
#include "Files/GameFile/GameFile_Options.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/GameFileBuilder_Sprite.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <array>

namespace {
class SpriteNineSlice : public testing::Test {
protected:
    void TearDown() override
    {
        // The version and the option are globals, so they are put back here; a later test in the
        // same process would otherwise inherit them.
        FreeTestSprites();
        g_GameMajorVersion = 0;
        g_Options.collisionCompatibility = false;
    }
};

TEST_F(SpriteNineSlice, BoxEdgesMoveThroughTheSlices)
{
    struct Case {
        const char* what;
        bool nineSlice;
        bool enabled;
        std::array<int32_t, 4> box; // left, top, right, bottom
        int32_t origin;
        float xscale, yscale;
        bool compat;
        std::array<float, 4> expected;
    };
    // A plain box scales its edges, the right one as 13 + 1: 14 * 2 = 28. With slices the 16
    // pixels become 32 and an edge 2 from the right stays there, at 30. Left edge 6 is 2 into the
    // centre, which grows from 8 to 24 pixels, so it moves to 4 + 2 * 3 = 10. Origin 8 doubles to
    // 16 and shifts 2 and 30 to -14 and 14. Whole-pixel results are one less on the right and
    // bottom, as in 16 * 3 - 1 = 47.
    const Case cases[] = {
        {"no settings: the plain scaled box", false, true, {2, 2, 13, 13}, 0, 2, 2, false, {4, 4, 28, 28}},
        {"disabled settings: the plain scaled box", true, false, {2, 2, 13, 13}, 0, 2, 2, false, {4, 4, 28, 28}},
        {"edges inside the corners keep their distance", true, true, {2, 2, 13, 13}, 0, 2, 2, false, {2, 2, 30, 30}},
        {"an edge in the centre slice stretches", true, true, {6, 2, 13, 13}, 0, 2, 1, false, {10, 2, 30, 14}},
        {"shrunk below the corners: the centre vanishes",
         true,
         true,
         {2, 2, 13, 13},
         0,
         0.25f,
         0.25f,
         false,
         {2, 2, 4, 4}},
        {"the origin scales", true, true, {2, 2, 13, 13}, 8, 2, 2, false, {-14, -14, 14, 14}},
        {"a negative x scale mirrors about the origin", true, true, {2, 2, 13, 13}, 0, -2, 2, false, {-30, 2, -2, 30}},
        {"the plain box mirrors too", false, true, {2, 2, 13, 13}, 0, -2, 2, false, {-28, 4, -4, 28}},
        {"whole-pixel geometry: right and bottom inclusive", true, true, {2, 2, 13, 13}, 0, 2, 2, true, {2, 2, 29, 29}},
        {"whole-pixel geometry, the whole frame: scaled as it is",
         true,
         true,
         {0, 0, 15, 15},
         0,
         3,
         2,
         true,
         {0, 0, 47, 31}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SpriteEntry sprite = SquareSpriteEntry("spr_panel");
        sprite.bboxLeft = k.box[0];
        sprite.bboxTop = k.box[1];
        sprite.bboxRight = k.box[2];
        sprite.bboxBottom = k.box[3];
        sprite.xOrigin = sprite.yOrigin = k.origin;
        sprite.extendedVersion = 3;
        // Absent settings and disabled ones are separate cases: the first writes no nine-slice
        // entry, the second writes one with its enabled field at 0.
        if (k.nineSlice)
            sprite.nineSlice = SpriteNineSliceEntry{4, 4, 4, 4, k.enabled ? 1u : 0u, {}};
        // Set before the file is written and loaded, and again for each case.
        g_GameMajorVersion = 2;
        GameFileBuilder b;
        WriteSprites(b, {sprite}, true);
        b.StringChunk();
        ASSERT_TRUE(LoadSpriteFile(b.Finish().bytes));
        const CSprite* loaded = Sprite_Data(0);
        EXPECT_EQ(loaded->HasOwnBounds(), k.nineSlice && k.enabled);
        // Set only after loading, so the box has to follow the option as it stands when the box is
        // computed. Assigning it in every case keeps a true from carrying over.
        g_Options.collisionCompatibility = k.compat;
        float box[4];
        loaded->ComputeScaledBBox(box, k.xscale, k.yscale);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(box[i], k.expected[i]) << i;
    }
}
} // namespace
