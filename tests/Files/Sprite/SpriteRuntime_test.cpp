// Sprites made at run time through their built-ins, on the recording device: image files of the
// save area and the bundle cut into frames, copies (also of a page holding its image shrunk),
// merges, sprites grabbed from surfaces, alpha taken from another sprite, saved frames and
// strips, deletion, and every refusal with its message.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/BuiltinHarness.h"
#include "support/ExpectedResult.h"
#include "support/FileAreas.h"
#include "support/GameFileBuilder_Vector.h"
#include "support/GoldenImage.h"
#include "support/ImageFixtures.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Pixels as 0xAABBGGRR words (bytes red, green, blue, alpha).
using PixelFn = std::function<uint32_t(int32_t x, int32_t y)>;

// Asks for the pixels row by row from the top and writes them as a PNG. The ASSERT at the end
// leaves this function alone, so after a failed write the calling test still runs on, with its
// failure recorded.
void WriteImage(const fs::path& path, int32_t width, int32_t height, const PixelFn& pixel)
{
    zvtest::RgbaImage image{uint32_t(width), uint32_t(height), {}};
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const uint32_t p = pixel(x, y);
            // The word is taken apart from its low byte up: 0xFF0000FF becomes the bytes 255, 0,
            // 0, 255, which is opaque red.
            image.pixels.insert(image.pixels.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)});
        }
    std::string error;
    ASSERT_TRUE(zvtest::WritePng(path.string(), image, error)) << error;
}

// Red counts the column and green the row, so every pixel tells where it came from.
uint32_t Gradient(int32_t x, int32_t y)
{
    // Unique while both coordinates stay below 256, as each has one byte: (66, 0) gives 0xFF000042
    // and (98, 19) gives 0xFF001362. A wider image would spill the column into the green byte.
    return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
}

// Reads the frame's own 32-bit pixels by row and column. The range is not checked, so tests first
// assert the number of bitmaps and then ask for points inside them.
uint32_t PixelOf(const CBitmap32* bitmap, int32_t x, int32_t y)
{
    return bitmap->GetData().second[size_t(y) * size_t(bitmap->GetWidth()) + size_t(x)];
}

// Sets up a table with one game sprite in slot 0, the built-ins for sprites and a 100 x 20
// gradient strip in the save area. Sprites made by a test therefore start at index 1, which is why
// the names and indices expected below begin there.
class SpriteRuntime : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        // A global that outlives the test, so TearDown puts it back to 0.
        g_GameMajorVersion = 2;
        // The function table is emptied before the sprite built-ins are entered, so entries from
        // an earlier test cannot mix with them.
        Function_Free();
        InitSpriteFunctions();
        SpriteEntry game = SquareSpriteEntry("spr_game");
        // One frame without a value: spr_game gets no frame bitmap to read. Tests that need it to
        // draw from a page hang entries on it themselves.
        game.frames.assign(1, std::nullopt);
        LoadTestSprites({game});
        // 100 columns divide evenly by 2 and 4 but not by 3, which leaves one column over; the
        // tests use both cases.
        WriteImage(m_areas.save / "strip.png", 100, 20, Gradient);
    }
    void TearDown() override
    {
        // Some tests hang pointers to their own local entries on sprite 0, and those locals are
        // gone by now. The list is emptied before the sprites are freed so that nothing follows
        // them. Entries the sprite owns, as after a replace, stay for the normal freeing. The null
        // check covers the test that deletes sprite 0.
        if (CSprite* game = Sprite_Data(0); game != nullptr && !game->m_ownsEntries)
            game->m_frameEntries.clear(); // borrowed by some tests
        FreeTestSprites();
        Function_Free();
        g_GameMajorVersion = 0;
        RecordingGraphics::TearDown();
    }
    // sprite_add with the rest of the arguments 0.
    int32_t Add(const char* name, int32_t frames, int32_t removeBackground = 0)
    {
        // Goes through the built-in as a game would and returns the new index, or -1 when the add
        // was refused.
        return int32_t(CallBuiltin("sprite_add", {name, frames, removeBackground, 0, 0, 0}).Number());
    }
    // A failed read is recorded but does not stop the test; callers assert the width before they
    // touch pixels.
    zvtest::RgbaImage Saved(const char* name)
    {
        zvtest::RgbaImage image;
        std::string error;
        EXPECT_TRUE(zvtest::ReadPng((m_areas.save / name).string(), image, error)) << error;
        return image;
    }

    // The save folder lies directly below root, so a name starting with "../" leads from the save
    // area into root.
    FileAreas m_areas;
};

// Unlike a frame bitmap, the image read from a PNG is a list of bytes. Copying four of them into a
// word avoids an unaligned read and, on a little-endian machine, gives the same 0xAABBGGRR order
// as Gradient.
uint32_t ImagePixel(const zvtest::RgbaImage& image, uint32_t x, uint32_t y)
{
    uint32_t pixel;
    std::memcpy(&pixel, &image.pixels[(size_t(y) * image.width + x) * 4], 4);
    return pixel;
}
} // namespace

TEST_F(SpriteRuntime, AddCutsTheImageIntoFramesDroppingTheColumnsLeftOver)
{
    // 100 / 3 is 33 in whole pixels, so three frames use columns 0 to 98 and column 99 is dropped.
    // The last two arguments come back as the origin. The name is made from the index the sprite
    // got, here 1.
    RunBuiltinCases({
        {"sprite_add", {"strip.png", 3, 0, 0, 4, 6}, Num(1)},
        {"sprite_get_name", {1}, Str("__newsprite1")},
        {"sprite_get_number", {1}, Num(3)},
        {"sprite_get_width", {1}, Num(33)},
        {"sprite_get_height", {1}, Num(20)},
        {"sprite_get_xoffset", {1}, Num(4)},
        {"sprite_get_yoffset", {1}, Num(6)},
        // kept opaque without background removal: the box is the whole frame
        {"sprite_get_bbox_right", {1}, Num(32)},
        {"sprite_get_bbox_bottom", {1}, Num(19)},
        // frame count 0 is one frame
        {"sprite_add", {"strip.png", 0, 0, 0, 0, 0}, Num(2)},
        {"sprite_get_number", {2}, Num(1)},
        {"sprite_get_width", {2}, Num(100)},
    });
    // The made-up name must also be known to the lookup by name, not just to the sprite itself.
    EXPECT_EQ(Sprite_Find("__newsprite1"), 1);
    const CSprite& sprite = *Sprite_Data(1);
    ASSERT_EQ(sprite.m_bitmaps.size(), 3u);
    EXPECT_EQ(PixelOf(sprite.m_bitmaps[0], 0, 0), Gradient(0, 0));
    // Frame 2 starts at column 2 * 33 = 66 and its last pixel, (32, 19), comes from column 98.
    EXPECT_EQ(PixelOf(sprite.m_bitmaps[2], 0, 0), Gradient(66, 0));
    EXPECT_EQ(PixelOf(sprite.m_bitmaps[2], 32, 19), Gradient(98, 19));
    // Each frame draws from an entry of its own over its own texture.
    for (int32_t frame = 0; frame < 3; frame++) {
        // The entry is read through TexturePageEntry_Read, as are the entries of other sprites in
        // these tests, and must name the texture the sprite keeps for the same frame.
        const SpriteTextureRef ref = sprite.GetTexture(frame);
        ASSERT_NE(ref.entry, nullptr);
        const TexturePageEntry e = TexturePageEntry_Read(ref.entry);
        EXPECT_EQ(e.texture, sprite.m_textureIds[size_t(frame)]);
        EXPECT_EQ(e.width, 33);
        EXPECT_EQ(e.cropWidth, 33);
        EXPECT_EQ(e.fullHeight, 20);
        EXPECT_TRUE(GR_Texture_Exists(e.texture));
    }
}

// An add that fails must return -1 without a script error, and neither the table nor the name
// lookup may show a trace of it.
TEST_F(SpriteRuntime, AFailedAddLeavesNoSlotBehind)
{
    std::ofstream(m_areas.save / "note.txt") << "not an image";
    std::ifstream whole(m_areas.save / "strip.png", std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::vector<char> bytes((std::istreambuf_iterator<char>(whole)), {});
    // The PNG signature and header chunk take 33 bytes, so a file of 40 still looks like a PNG
    // from its start but breaks off before any pixel data. That gets it past the format check and
    // into the reader, whose message is expected below.
    std::ofstream(m_areas.save / "cut.png", std::ios::binary).write(bytes.data(), 40);
    WriteImage(m_areas.root / "outside.png", 4, 4, Gradient);
    struct Case {
        const char* name;
        int32_t frames;
        const char* console;
    };
    // A null console text means the output is not looked at. The last case asks for 101 frames
    // from 100 columns, which would make each frame 0 pixels wide.
    const Case cases[] = {
        {"missing.png", 1, nullptr},
        {"note.txt", 1, nullptr},
        {"cut.png", 1, "ReadPNG"},
        {"../outside.png", 1, nullptr},
        {"strip.png", 101, "CSprite::LoadStrip :: 101 frames do not fit an image 100 pixels wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinCall call = CallBuiltin("sprite_add", {c.name, c.frames, 0, 0, 0, 0});
        EXPECT_EQ(call.Number(), -1);
        EXPECT_TRUE(call.errors.empty());
        if (c.console != nullptr) {
            EXPECT_TRUE(Mentions(call.console, c.console));
        }
        // Checked after each case, so a slot left by one failure cannot hide behind the next.
        EXPECT_EQ(Sprite_Number(), 1);
        EXPECT_EQ(Sprite_Find("__newsprite1"), -1);
    }
}

TEST_F(SpriteRuntime, TheFormatIsToldByTheFirstBytesNotTheName)
{
    zvtest::GifRecipe gif;
    gif.width = 4;
    gif.height = 2;
    // Two rows of four, 0 1 1 0 and 1 0 0 1, where 0 is red and 1 is the transparent colour. Cut
    // in two, frame 0 starts with red then clear, and frame 1 with clear then red.
    gif.indices = {0, 1, 1, 0, 1, 0, 0, 1};
    gif.palette = {255, 0, 0, 0, 0, 255};
    gif.transparentIndex = 1;
    const std::vector<uint8_t> gifBytes = zvtest::MakeGif(gif);
    // One grey value for the whole 6 x 2 image leaves no edges for the lossy compression to blur,
    // so a pixel can be compared exactly.
    const std::vector<uint8_t> jpegBytes = zvtest::MakeJpeg(6, 2, 1, std::vector<uint8_t>(12, 200));
    // The GIF gets the name of a PNG, and the JPEG below a name that tells nothing, so a choice
    // made by extension would fail both.
    std::ofstream(m_areas.save / "gif.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(gifBytes.data()), std::streamsize(gifBytes.size()));
    std::ofstream(m_areas.save / "photo.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpegBytes.data()), std::streamsize(jpegBytes.size()));
    RunBuiltinCases({
        {"sprite_add", {"gif.png", 2, 0, 0, 0, 0}, Num(1)},
        {"sprite_get_number", {1}, Num(2)},
        {"sprite_get_width", {1}, Num(2)},
        {"sprite_add", {"photo.dat", 3, 0, 0, 0, 0}, Num(2)},
        {"sprite_get_width", {2}, Num(2)},
        {"sprite_get_height", {2}, Num(2)},
    });
    // The transparent index stays clear in a plain copy.
    const CSprite& fromGif = *Sprite_Data(1);
    // The colour of index 0 comes through unchanged and opaque, while for index 1 it is enough
    // that alpha is 0.
    EXPECT_EQ(PixelOf(fromGif.m_bitmaps[0], 0, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelOf(fromGif.m_bitmaps[0], 1, 0) >> 24, 0u);
    EXPECT_EQ(PixelOf(fromGif.m_bitmaps[1], 1, 0) >> 24, 0xFFu);
    EXPECT_EQ(PixelOf(Sprite_Data(2)->m_bitmaps[2], 1, 1) & 0xFFu, 200u);
}

TEST_F(SpriteRuntime, AKksFileIsAddedAsAVectorSprite)
{
    VectorDataDesc data;
    data.items.push_back({});
    // The file itself says two frames. The call below asks for one, and the count read back is
    // still 2.
    data.frames.resize(2);
    // The bounds are twenty times the pixel size: 400 / 20 = 20 wide and 200 / 20 = 10 high.
    data.bounds = {0, 400, 0, 200};
    const std::vector<uint8_t> vector = VectorDataBytes(data);
    std::ofstream(m_areas.save / "shape.kks", std::ios::binary)
        .write(reinterpret_cast<const char*>(vector.data()), std::streamsize(vector.size()));
    std::ofstream(m_areas.save / "broken.kks", std::ios::binary).write("nope", 4);
    // The broken file comes first, so the good one getting index 1 also shows that the refusal
    // gave its slot back.
    RunBuiltinCases({
        {"sprite_add", {"broken.kks", 1, 0, 0, 0, 0}, Num(-1)},
        {"sprite_add", {"shape.kks", 1, 0, 0, 3, 4}, Num(1)},
        {"sprite_get_number", {1}, Num(2)},
        {"sprite_get_width", {1}, Num(20)},
        {"sprite_get_height", {1}, Num(10)},
        {"sprite_get_xoffset", {1}, Num(3)},
        {"sprite_get_yoffset", {1}, Num(4)},
    });
    EXPECT_EQ(Sprite_Data(1)->m_type, SPRITE_TYPE_VECTOR);
}

TEST_F(SpriteRuntime, TheSaveAreaComesBeforeTheBundle)
{
    // The same name stands in both areas at different sizes, so the width tells which file was
    // read: 4 from the save area, 8 from the bundle. The second name exists in the bundle alone
    // and must still be found.
    WriteImage(m_areas.save / "both.png", 4, 4, Gradient);
    WriteImage(m_areas.game / "both.png", 8, 8, Gradient);
    WriteImage(m_areas.game / "bundled.png", 6, 2, Gradient);
    RunBuiltinCases({
        {"sprite_add", {"both.png", 1, 0, 0, 0, 0}, Num(1)},
        {"sprite_get_width", {1}, Num(4)},
        {"sprite_add", {"bundled.png", 2, 0, 0, 0, 0}, Num(2)},
        {"sprite_get_width", {2}, Num(3)},
    });
}

TEST_F(SpriteRuntime, RemovingTheBackgroundCutsTheBottomLeftColourAndShapesTheBox)
{
    // blue, with a red 2 x 2 square at (2, 1)
    WriteImage(m_areas.save / "square.png", 6, 4,
               [](int32_t x, int32_t y) { return x >= 2 && x <= 3 && y >= 1 && y <= 2 ? 0xFF0000FFu : 0xFFFF0000u; });
    // The bottom-left pixel, (0, 3), is blue, so blue turns clear and the box shrinks to the red
    // square: 2 to 3 across and 1 to 2 down, both ends included. The same file added without
    // removal keeps the box 0 to 5.
    RunBuiltinCases({
        {"sprite_add", {"square.png", 1, 1, 0, 0, 0}, Num(1)},
        {"sprite_get_bbox_mode", {1}, Num(0)},
        {"sprite_get_bbox_left", {1}, Num(2)},
        {"sprite_get_bbox_top", {1}, Num(1)},
        {"sprite_get_bbox_right", {1}, Num(3)},
        {"sprite_get_bbox_bottom", {1}, Num(2)},
        {"sprite_add", {"square.png", 1, 0, 0, 0, 0}, Num(2)},
        {"sprite_get_bbox_left", {2}, Num(0)},
        {"sprite_get_bbox_right", {2}, Num(5)},
    });
    const CSprite& cut = *Sprite_Data(1);
    EXPECT_EQ(PixelOf(cut.m_bitmaps[0], 0, 0) >> 24, 0u);
    EXPECT_EQ(PixelOf(cut.m_bitmaps[0], 2, 1), 0xFF0000FFu);
    // sprite_add makes no precise masks
    EXPECT_EQ(cut.GetMask(0), nullptr);
}

TEST_F(SpriteRuntime, ReplaceLoadsIntoTheSameIndex)
{
    ASSERT_EQ(Add("strip.png", 2), 1);
    // The results differ by what went wrong: 1 for a load, 0 for a file that cannot be loaded, -1
    // for an index without a sprite. After the missing file the sprite still has its 4 frames of
    // 100 / 4 = 25 pixels, so a failed load must not cost the old picture.
    RunBuiltinCases({
        {"sprite_replace", {1, "strip.png", 4, 0, 0, 1, 1}, Num(1)},
        {"sprite_get_number", {1}, Num(4)},
        {"sprite_get_width", {1}, Num(25)},
        {"sprite_get_xoffset", {1}, Num(1)},
        {"sprite_get_name", {1}, Str("__newsprite1")},
        {"sprite_replace", {1, "missing.png", 1, 0, 0, 0, 0}, Num(0)},
        {"sprite_get_number", {1}, Num(4)},
        {"sprite_replace", {7, "strip.png", 1, 0, 0, 0, 0}, Num(-1)},
    });
    // A game sprite replaced keeps its name and drops the game file's masks with its frames.
    Sprite_Data(0)->m_fileMasks = reinterpret_cast<const uint8_t*>("stale");
    RunBuiltinCases({{"sprite_replace", {0, "strip.png", 1, 0, 0, 0, 0}, Num(1)},
                     {"sprite_get_name", {0}, Str("spr_game")},
                     {"sprite_get_width", {0}, Num(100)}});
    // The pointer set above leads to a string literal, so the replace has to let go of it and must
    // not free it.
    EXPECT_EQ(Sprite_Data(0)->m_fileMasks, nullptr);
    // The lookup by name must still lead to the same index, as game code refers to the sprite by
    // either.
    EXPECT_EQ(Sprite_Find("spr_game"), 0);
}

TEST_F(SpriteRuntime, TheFileAndPixelFormsLoadPlainCopiesIntoTheirSlots)
{
    // blue, with a red 2 x 2 square at (2, 1)
    const auto square = [](int32_t x, int32_t y) {
        return x >= 2 && x <= 3 && y >= 1 && y <= 2 ? 0xFF0000FFu : 0xFFFF0000u;
    };
    WriteImage(m_areas.save / "square.png", 6, 4, square);
    // The engine's own entry points are called here instead of the built-ins. The two flags are
    // off, and the last two numbers are the origin.
    const int32_t added = Sprite_AddFromFile("square.png", 1, false, false, 3, 2);
    ASSERT_EQ(added, 1);
    EXPECT_EQ(Sprite_Find("__newsprite1"), 1);
    const CSprite& loaded = *Sprite_Data(added);
    // The sprite also records its own index, which must agree with the slot it stands in.
    EXPECT_EQ(loaded.m_index, 1);
    EXPECT_EQ(loaded.m_xOrigin, 3);
    EXPECT_EQ(loaded.m_yOrigin, 2);
    // the plain copy keeps the bottom-left colour and so the whole frame in the box
    EXPECT_EQ(PixelOf(loaded.m_bitmaps[0], 0, 3), 0xFFFF0000u);
    EXPECT_EQ(PixelOf(loaded.m_bitmaps[0], 2, 1), 0xFF0000FFu);
    EXPECT_EQ(loaded.m_bboxLeft, 0);
    EXPECT_EQ(loaded.m_bboxRight, 5);

    // This form answers true or false, not the 1, 0 and -1 of the built-in. The name survives the
    // new frames.
    EXPECT_TRUE(Sprite_ReplaceFromFile(added, "strip.png", 4, false, false, 0, 0));
    EXPECT_EQ(Sprite_Data(added)->m_numFrames, 4);
    EXPECT_EQ(Sprite_Data(added)->m_width, 25);
    EXPECT_STREQ(Sprite_Data(added)->m_name, "__newsprite1");

    std::vector<uint32_t> pixels(8 * 2);
    // Pixel i of the 8 wide image lies at column i % 8 and row i / 8, so i = 15 is (7, 1).
    for (int32_t i = 0; i < 16; i++)
        pixels[size_t(i)] = Gradient(i % 8, i / 8);
    // Arguments are the pixels, width, height and frame count: 8 columns in 2 frames give 4 each.
    const int32_t fromPixels =
        Sprite_AddFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 8, 2, 2, false, false, 0, 0);
    ASSERT_EQ(fromPixels, 2);
    EXPECT_EQ(Sprite_Find("__newsprite2"), 2);
    const CSprite& strip = *Sprite_Data(fromPixels);
    ASSERT_EQ(strip.m_bitmaps.size(), 2u);
    EXPECT_EQ(strip.m_width, 4);
    // a plain copy keeps the bottom-left colour opaque
    EXPECT_EQ(PixelOf(strip.m_bitmaps[0], 0, 1), Gradient(0, 1));
    // Column 3 of frame 1 is column 4 + 3 = 7 of the image.
    EXPECT_EQ(PixelOf(strip.m_bitmaps[1], 3, 1), Gradient(7, 1));
}

// Missing files, files that are no image, null names, null pixels and too many frames are refused
// with -1, and the table stays at its one sprite.
TEST_F(SpriteRuntime, TheFileAndPixelFormsRefuseWithoutLeavingASlot)
{
    std::ofstream(m_areas.save / "note.txt") << "not an image";
    const uint32_t pixels[4] = {};
    EXPECT_EQ(Sprite_AddFromFile("missing.png", 1, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_AddFromFile("note.txt", 1, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_AddFromFile(nullptr, 1, false, false, 0, 0), -1);
    // Three frames do not fit into 2 columns, the same rule that refuses 101 frames of the 100
    // wide strip.
    EXPECT_EQ(Sprite_AddFromPixels(reinterpret_cast<const uint8_t*>(pixels), 2, 2, 3, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_AddFromPixels(nullptr, 2, 2, 1, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Number(), 1);
    EXPECT_EQ(Sprite_Find("__newsprite1"), -1);

    // A refused replace is tried with a bad file and with an index on either side of the table.
    // Sprite 0 must keep its name and its width of 16.
    EXPECT_FALSE(Sprite_ReplaceFromFile(0, "missing.png", 1, false, false, 0, 0));
    EXPECT_FALSE(Sprite_ReplaceFromFile(5, "strip.png", 1, false, false, 0, 0));
    EXPECT_FALSE(Sprite_ReplaceFromFile(-1, "strip.png", 1, false, false, 0, 0));
    EXPECT_STREQ(Sprite_Data(0)->m_name, "spr_game");
    EXPECT_EQ(Sprite_Data(0)->m_width, 16);
}

TEST_F(SpriteRuntime, DuplicatesMergesAndAssignmentsCopyTheFrames)
{
    ASSERT_EQ(Add("strip.png", 2), 1);
    // The counts follow from each other: the duplicate has 2 frames, the merge makes 2 + 2 = 4,
    // and the merge with itself 4 + 4 = 8. In that last case source and destination are one list,
    // so reading its length again while adding would never end. Assigning copies frames but not
    // the name, and assigning a sprite to itself must not empty it first.
    RunBuiltinCases({
        {"sprite_duplicate", {1}, Num(2)},
        {"sprite_get_name", {2}, Str("__newsprite2")},
        {"sprite_get_number", {2}, Num(2)},
        {"sprite_merge", {2, 1}, Undef()},
        {"sprite_get_number", {2}, Num(4)},
        // merged into itself: each frame once more
        {"sprite_merge", {2, 2}, Undef()},
        {"sprite_get_number", {2}, Num(8)},
        {"sprite_assign", {1, 2}, Undef()},
        {"sprite_get_number", {1}, Num(8)},
        {"sprite_get_name", {1}, Str("__newsprite1")},
        {"sprite_assign", {1, 1}, Undef()},
        {"sprite_get_number", {1}, Num(8)},
    });
    EXPECT_EQ(Sprite_Find("__newsprite2"), 2);
    // This reference is used again after another sprite has been added and merged, so the sprite
    // must stay at the same address while the table grows.
    const CSprite& copy = *Sprite_Data(2);
    ASSERT_EQ(copy.m_bitmaps.size(), 8u);
    // Different bitmap objects, so freeing or changing one sprite's frames leaves the other's
    // alone.
    EXPECT_NE(copy.m_bitmaps[0], Sprite_Data(1)->m_bitmaps[0]);
    // The frames alternate between the two halves of the strip, so frame 3, like any odd one,
    // starts at column 50.
    EXPECT_EQ(PixelOf(copy.m_bitmaps[3], 0, 0), Gradient(50, 0));
    EXPECT_EQ(PixelOf(Sprite_Data(1)->m_bitmaps[7], 49, 19), Gradient(99, 19));
    // A made sprite owns its entries, one per frame; the merges must have kept that list in step
    // with the bitmaps.
    EXPECT_TRUE(copy.m_ownsEntries);
    EXPECT_EQ(copy.m_frameEntries.size(), 8u);

    // A smaller source is stretched to the destination's size.
    WriteImage(m_areas.save / "small.png", 5, 2, Gradient);
    ASSERT_EQ(Add("small.png", 1), 3);
    CallBuiltin("sprite_merge", {2, 3});
    ASSERT_EQ(copy.m_bitmaps.size(), 9u);
    EXPECT_EQ(copy.m_bitmaps[8]->GetWidth(), 50);
    EXPECT_EQ(copy.m_bitmaps[8]->GetHeight(), 20);
    // From 5 x 2 to 50 x 20 is a factor of 10, so (49, 19) comes from (49 / 10, 19 / 10) = (4, 1).
    // The exact colour also shows that the stretch picks the nearest pixel and does not blend.
    EXPECT_EQ(PixelOf(copy.m_bitmaps[8], 49, 19), Gradient(4, 1));
}

TEST_F(SpriteRuntime, AGameSpriteDuplicatedFromAShrunkPageDrawsAtItsFullSize)
{
    // The page holds frame 0 at half size (4 x 4 of an 8 x 8 image) at (4, 0), and frame 1 as a
    // trimmed 2 x 2 part (a 4 x 4 part at (2, 4) of the full image) at (0, 0).
    std::vector<uint32_t> texels(8 * 4);
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 8; x++)
            texels[size_t(y * 8 + x)] = Gradient(x, y);
    const int32_t texture =
        GR_Texture_CreateFromData(8, 4, reinterpret_cast<const uint8_t*>(texels.data()), uint32_t(texels.size() * 4));
    // The entry below is filled from a braced list, which refuses narrowing, so the index is cut
    // to 16 bits here.
    const auto t = int16_t(texture);
    // Each entry gives the place and stored size on the page, then the offset, size and full size
    // in the unshrunk image. Frame 0 stores 4 pixels for 8 and frame 1 stores 2 for 4, so both are
    // at half size.
    std::array<TexturePageEntry, 2> entries = {{{4, 0, 4, 4, 0, 0, 8, 8, 8, 8, t}, {0, 0, 2, 2, 2, 4, 4, 4, 8, 8, t}}};
    CSprite& game = *Sprite_Data(0);
    game.m_width = game.m_height = 8;
    game.m_numFrames = 2;
    // The pointers lead to the local array above and the sprite does not own them; TearDown drops
    // them before freeing.
    game.m_frameEntries = {&entries[0], &entries[1]};

    ASSERT_EQ(CallBuiltin("sprite_duplicate", {0}).Number(), 1);
    const CSprite& copy = *Sprite_Data(1);
    ASSERT_EQ(copy.m_bitmaps.size(), 2u);
    EXPECT_EQ(copy.m_bitmaps[0]->GetWidth(), 4);
    EXPECT_EQ(PixelOf(copy.m_bitmaps[0], 0, 0), Gradient(4, 0));
    // The stored part begins at (4, 0) on the page, so (3, 3) in the copy is page pixel (7, 3).
    EXPECT_EQ(PixelOf(copy.m_bitmaps[0], 3, 3), Gradient(7, 3));
    // the trimmed part lands at its offset halved; the rest is clear
    EXPECT_EQ(PixelOf(copy.m_bitmaps[1], 1, 2), Gradient(0, 0));
    EXPECT_EQ(PixelOf(copy.m_bitmaps[1], 2, 3), Gradient(1, 1));
    EXPECT_EQ(PixelOf(copy.m_bitmaps[1], 0, 0), 0u);
    ASSERT_TRUE(copy.m_ownsEntries);
    const TexturePageEntry e = TexturePageEntry_Read(copy.m_frameEntries[0]);
    // The copy keeps the 4 stored pixels but still covers 8 x 8 when drawn, so duplicating neither
    // enlarges the bitmap nor shrinks the sprite on screen.
    EXPECT_EQ(e.width, 4);
    EXPECT_EQ(e.cropWidth, 8);
    EXPECT_EQ(e.cropHeight, 8);
    EXPECT_EQ(e.fullWidth, 8);
    EXPECT_EQ(e.texture, copy.m_textureIds[0]);
    // The game sprite keeps its own entries.
    EXPECT_EQ(game.m_frameEntries[0], &entries[0]);
    GR_Texture_Free(texture);
}

TEST_F(SpriteRuntime, ACropNarrowerThanTheStoredImageCountsAsUnshrunk)
{
    std::vector<uint32_t> texels(4 * 4, 0xFF00FF00u);
    const int32_t texture =
        GR_Texture_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(texels.data()), uint32_t(texels.size() * 4));
    // Four stored pixels stand for a crop of 2, which would be a ratio of 2. A ratio above 1 is
    // taken as 1, so the copy is 4 wide with a crop of 4.
    TexturePageEntry entry{0, 0, 4, 4, 0, 0, 2, 2, 4, 4, int16_t(texture)};
    CSprite& game = *Sprite_Data(0);
    game.m_width = game.m_height = 4;
    game.m_frameEntries = {&entry};
    ASSERT_EQ(CallBuiltin("sprite_duplicate", {0}).Number(), 1);
    ASSERT_EQ(Sprite_Data(1)->m_bitmaps.size(), 1u);
    EXPECT_EQ(Sprite_Data(1)->m_bitmaps[0]->GetWidth(), 4);
    EXPECT_EQ(TexturePageEntry_Read(Sprite_Data(1)->m_frameEntries[0]).cropWidth, 4);
    GR_Texture_Free(texture);
}

TEST_F(SpriteRuntime, SurfacesGiveNewSpritesAndNewFrames)
{
    const int32_t surface = GR_Surface_Create(4, 4, -1);
    ASSERT_GE(surface, 0);
    std::vector<uint32_t> texels(16);
    for (int32_t i = 0; i < 16; i++)
        texels[size_t(i)] = Gradient(i % 4, i / 4);
    // The pixels are written straight into the surface's texture, so the test knows its content
    // without drawing.
    GR_D3D_WriteTexturePixels(reinterpret_cast<const uint8_t*>(texels.data()),
                              GR_Texture_GetTexture(GR_Surface_GetTexture(surface)), 0, 0, 4, 4);
    // The first call takes 3 x 2 pixels from (1, 1) on, that is columns 1 to 3 and rows 1 to 2.
    // Its last two arguments are the origin, and the box ends at 3 - 1 = 2. Sprites 2 and 3 exist
    // without a frame, so a returned index alone does not mean there is something to draw.
    RunBuiltinCases({
        {"sprite_create_from_surface", {surface, 1, 1, 3, 2, 0, 0, 1, 2}, Num(1)},
        {"sprite_get_number", {1}, Num(1)},
        {"sprite_get_width", {1}, Num(3)},
        {"sprite_get_height", {1}, Num(2)},
        {"sprite_get_xoffset", {1}, Num(1)},
        {"sprite_get_yoffset", {1}, Num(2)},
        {"sprite_get_bbox_right", {1}, Num(2)},
        // an empty rectangle or a missing surface still answers a new, empty sprite
        {"sprite_create_from_surface", {surface, 0, 0, 0, 4, 0, 0, 0, 0}, Num(2)},
        {"sprite_get_number", {2}, Num(0)},
        {"sprite_create_from_surface", {99, 0, 0, 4, 4, 0, 0, 0, 0}, Num(3)},
        {"sprite_exists", {3}, Num(1)},
        // a new frame is stretched to the sprite's size
        {"sprite_add_from_surface", {1, surface, 0, 0, 4, 4, 0, 0}, Undef()},
        {"sprite_get_number", {1}, Num(2)},
        {"sprite_get_width", {1}, Num(3)},
    });
    const CSprite& sprite = *Sprite_Data(1);
    EXPECT_EQ(PixelOf(sprite.m_bitmaps[0], 0, 0), Gradient(1, 1));
    // Pixel (2, 1) of the frame is (1 + 2, 1 + 1) = (3, 2) on the surface.
    EXPECT_EQ(PixelOf(sprite.m_bitmaps[0], 2, 1), Gradient(3, 2));
    // The whole 4 x 4 surface was squeezed to the sprite's 3 x 2, since the frames of a sprite
    // share one size.
    EXPECT_EQ(sprite.m_bitmaps[1]->GetWidth(), 3);
    EXPECT_EQ(PixelOf(sprite.m_bitmaps[1], 0, 0), Gradient(0, 0));
    GR_Surface_Free(surface, true);
}

TEST_F(SpriteRuntime, AlphaComesFromTheMeanColourOfTheOtherSprite)
{
    // Cut in two, this gives one dark grey frame and one white frame of 2 x 2, the size of the
    // mask.
    WriteImage(m_areas.save / "grey.png", 4, 2, [](int32_t x, int32_t) { return x < 2 ? 0xFF303030u : 0xFFFFFFFFu; });
    // The top row is opaque, but its colour is dark red, so a result of 0xFF there would mean that
    // the mask's alpha was copied instead of its colour being averaged.
    WriteImage(m_areas.save / "mask.png", 2, 2, [](int32_t, int32_t y) { return y == 0 ? 0xFF000060u : 0xFFFFFFFFu; });
    ASSERT_EQ(Add("grey.png", 2), 1);
    ASSERT_EQ(Add("mask.png", 1), 2);
    CallBuiltin("sprite_set_alpha_from_sprite", {1, 2});
    // both frames take the one mask frame: the mean of 0x60, 0 and 0 is 0x20
    const std::vector<CBitmap32*>& frames = Sprite_Data(1)->m_bitmaps;
    ASSERT_EQ(frames.size(), 2u);
    // Just the alpha byte changes and the grey stays. In the bottom row the mask is white, whose
    // mean is 255, so those pixels remain opaque.
    EXPECT_EQ(PixelOf(frames[0], 0, 0), 0x20303030u);
    EXPECT_EQ(PixelOf(frames[0], 1, 1), 0xFF303030u);
    EXPECT_EQ(PixelOf(frames[1], 0, 0), 0x20FFFFFFu);
    EXPECT_EQ(PixelOf(frames[1], 1, 1), 0xFFFFFFFFu);
}

TEST_F(SpriteRuntime, FramesAndStripsAreSavedAsPngFiles)
{
    ASSERT_EQ(Add("strip.png", 3), 1);
    // The arguments are sprite, frame and file name. Frame 2 holds columns 66 to 98 of the strip,
    // so the file must begin and end with those.
    CallBuiltin("sprite_save", {1, 2, "frame2.png"});
    const zvtest::RgbaImage frame = Saved("frame2.png");
    ASSERT_EQ(frame.width, 33u);
    ASSERT_EQ(frame.height, 20u);
    EXPECT_EQ(ImagePixel(frame, 0, 0), Gradient(66, 0));
    EXPECT_EQ(ImagePixel(frame, 32, 19), Gradient(98, 19));

    // The three frames are set side by side again, 3 * 33 = 99 wide, because the column dropped on
    // loading is gone for good. The name also has a folder that the test itself does not make.
    CallBuiltin("sprite_save_strip", {1, "sub/strip_copy.png"});
    const zvtest::RgbaImage strip = Saved("sub/strip_copy.png");
    ASSERT_EQ(strip.width, 99u);
    // Both ends and both sides of the first seam, so a frame shifted by one column would be
    // noticed.
    for (uint32_t x : {0u, 32u, 33u, 98u})
        EXPECT_EQ(ImagePixel(strip, x, 7), Gradient(int32_t(x), 7));

    // Nothing is written outside the save area.
    CallBuiltin("sprite_save", {1, 0, "../escaped.png"});
    CallBuiltin("sprite_save_strip", {1, "../escaped_strip.png"});
    // Looked for in root, where "../" leads from the save folder.
    EXPECT_FALSE(fs::exists(m_areas.root / "escaped.png"));
    EXPECT_FALSE(fs::exists(m_areas.root / "escaped_strip.png"));
}

TEST_F(SpriteRuntime, SavingWithoutFrameBitmapsSaysSo)
{
    ASSERT_EQ(Add("strip.png", 3), 1);
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        std::vector<std::string> console;
    };
    // Sprite 0 has no bitmaps of its own, 3 is one past the last frame of sprite 1, and -1 lies
    // before the first. These are answered with a console line, while sprite 9, which does not
    // exist, is passed over in silence.
    const Case cases[] = {
        {"sprite_save", {0, 0, "game.png"}, {"sprite_save() failed - no bitmap data available"}},
        {"sprite_save", {1, 3, "past.png"}, {"sprite_save() failed - no bitmap data available"}},
        {"sprite_save", {1, -1, "before.png"}, {"sprite_save() failed - no bitmap data available"}},
        {"sprite_save", {9, 0, "missing.png"}, {}},
        {"sprite_save_strip", {0, "game_strip.png"}, {"sprite_save_strip() failed - Missing bitmap data"}},
        {"sprite_save_strip", {9, "missing_strip.png"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinCall call = CallBuiltin(c.name, c.args);
        // The whole console output is compared, so an extra line fails the case as much as an
        // absent one.
        EXPECT_EQ(call.console, c.console);
        EXPECT_TRUE(call.errors.empty());
    }
    for (const char* name : {"game.png", "past.png", "before.png", "game_strip.png"})
        EXPECT_FALSE(fs::exists(m_areas.save / name)) << name;
}

TEST_F(SpriteRuntime, DeletedSpritesAreGoneButTheirIndexIsNotReused)
{
    ASSERT_EQ(Add("strip.png", 1), 1);
    // The first delete answers 1 and the second -1, and from then on the index acts as if it had
    // never held a sprite. The next add gets 2, not the free 1, so an old index kept by a game
    // cannot come to mean another sprite.
    RunBuiltinCases({
        {"sprite_delete", {1}, Num(1)},
        {"sprite_exists", {1}, Num(0)},
        {"sprite_get_name", {1}, Str("<undefined>")},
        {"sprite_get_width", {1}, Num(-1)},
        {"sprite_delete", {1}, Num(-1)},
        {"sprite_duplicate", {1}, Num(-1)},
        {"sprite_replace", {1, "strip.png", 1, 0, 0, 0, 0}, Num(-1)},
        {"sprite_add", {"strip.png", 1, 0, 0, 0, 0}, Num(2)},
        {"sprite_delete", {0}, Num(1)},
    });
    EXPECT_EQ(Sprite_Find("__newsprite1"), -1);
    EXPECT_EQ(Sprite_Find("spr_game"), -1);
    // The table counts its slots, not the living sprites: two of the three are deleted here.
    EXPECT_EQ(Sprite_Number(), 3);
}

TEST_F(SpriteRuntime, RefusalsRaiseTheirErrors)
{
    ASSERT_EQ(Add("strip.png", 1), 1);
    const int32_t surface = GR_Surface_Create(4, 4, -1);
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* error;
    };
    // Sprite 9 does not exist, sprite 0 belongs to the game file and sprite 1 was made at run
    // time. Swapping 0 and 1 in the arguments decides whether the message speaks of the
    // destination or the source.
    const Case missing[] = {
        {"sprite_assign", {9, 1}, "Cannot assign to or from non-existing sprite"},
        {"sprite_assign", {1, 9}, "Cannot assign to or from non-existing sprite"},
        {"sprite_merge", {9, 1}, "Cannot merge to or from non-existing sprite"},
        {"sprite_merge", {0, 1}, "sprite_merge() requires the destination sprite to have been duplicated"},
        {"sprite_merge", {1, 0}, "sprite_merge() requires the source sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite",
         {0, 1},
         "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"},
        {"sprite_add_from_surface",
         {0, surface, 0, 0, 4, 4, 0, 0},
         "sprite_add_from_surface() requires the destination sprite to have been duplicated"},
    };
    // The game sprite draws from entries of the game file.
    TexturePageEntry entry{};
    // The entry is borrowed, not owned, which marks the sprite as not duplicated. It is a local,
    // so TearDown has to take it off the list again.
    Sprite_Data(0)->m_frameEntries = {&entry};
    for (const Case& c : missing) {
        SCOPED_TRACE(c.error);
        // Compared as a whole list: exactly one error, with this text, may be raised.
        EXPECT_EQ(CallBuiltin(c.name, c.args).errors, std::vector<std::string>{c.error});
    }
    EXPECT_EQ(CallBuiltin("sprite_set_alpha_from_sprite", {1, 0}).errors,
              std::vector<std::string>{"sprite_set_alpha_from_sprite() requires the source sprite to have been "
                                       "duplicated"});

    const Case vector[] = {
        {"sprite_duplicate", {0}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_assign",
         {0, 1},
         "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", {1, 0}, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_merge",
         {0, 1},
         "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge", {1, 0}, "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_add_from_surface",
         {0, surface, 0, 0, 4, 4, 0, 0},
         "sprite_add_from_surface: not supported with vector sprites"},
        {"sprite_set_alpha_from_sprite",
         {0, 1},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite",
         {1, 0},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
         "vector sprite"},
        {"sprite_save", {0, 0, "v.png"}, "sprite_save: not supported for vector sprites"},
        {"sprite_save_strip", {0, "v.png"}, "sprite_save_strip: not supported for vector sprites"},
    };
    // Changing the type is enough to set off these refusals. The same merge of 0 and 1 complained
    // about duplication before, so the type has to be checked ahead of the ownership.
    Sprite_Data(0)->m_type = SPRITE_TYPE_VECTOR;
    for (const Case& c : vector) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(CallBuiltin(c.name, c.args).errors, std::vector<std::string>{c.error});
    }
    const Case skeleton[] = {
        {"sprite_duplicate", {0}, "sprite_duplicate: not supported for skeleton based sprites"},
        {"sprite_assign",
         {0, 1},
         "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_assign",
         {1, 0},
         "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge",
         {0, 1},
         "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_merge",
         {1, 0},
         "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    // The borrowed entry is still in place, so here too the message about the type must win over
    // the one about duplication.
    Sprite_Data(0)->m_type = SPRITE_TYPE_SKELETON;
    for (const Case& c : skeleton) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(CallBuiltin(c.name, c.args).errors, std::vector<std::string>{c.error});
    }
    // Put back to the type it had before the cases, so that tear-down frees the sprite as the
    // plain bitmap sprite it is.
    Sprite_Data(0)->m_type = SPRITE_TYPE_BITMAP;
    // Still two sprites: the refused duplicates have not taken a slot.
    EXPECT_EQ(Sprite_Number(), 2);
    GR_Surface_Free(surface, true);
}
