// Backgrounds given pixels while the game runs, on the recording device: image files and bytes of
// each format, the save area before the game folder, the flags, files that do not load, replacing,
// the placeholder of an image too large for a texture, assigning and duplicating (also from a page
// that holds its image shrunk or trimmed), stretched drawing, and addresses downloaded into their slots.

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Create.h"
#include "Files/Background/Background_Draw.h"
#include "Files/Background/Background_Main.h"
#include "Files/Function/Function_Resource_Background_Http.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/IO/IO_Http.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinHarness.h"
#include "support/FileAreas.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Red counts the column and green the row, so every pixel tells where it came from.
uint32_t Gradient(int32_t x, int32_t y)
{
    // In 0xAABBGGRR order x lands in the lowest byte and y in the next one, so Gradient(7, 3) is
    // 0xFF000307. Both must stay below 256: a column of 256 would spill into green and the pixel
    // would no longer tell its place.
    return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
}

// Pixels as 0xAABBGGRR words (bytes red, green, blue, alpha), as an RGBA PNG.
std::vector<uint8_t> GradientPng(int32_t width, int32_t height)
{
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const uint32_t p = Gradient(x, y);
            // Shifting the word writes the bytes as red, green, blue, alpha whatever the byte
            // order of the machine, which is the order the PNG maker is given.
            rgba.insert(rgba.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)});
        }
    return zvtest::MakeRgbaPng(uint32_t(width), uint32_t(height), rgba);
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a test loads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The value under the key of the ds_map; undefined when the map or the key is missing.
RValue MapValue(int32_t map, const char* key)
{
    RValue found{};
    const CDS_Map* entries = GetDsMap(map);
    RValue name{};
    KKSetString(&name, key);
    if (const DsMapEntry* entry = entries != nullptr ? entries->Find(name) : nullptr)
        found = entry->value;
    // The key is a temporary string made for the lookup, so it is freed here whether or not an
    // entry was found.
    RValue_Free(&name);
    return found;
}

uint32_t PixelOf(const CBackground& background, int32_t x, int32_t y)
{
    const CBitmap32& bitmap = *background.m_pBitmap;
    // Rows are stored top to bottom without padding, so (6, 1) of a bitmap 7 wide is element 13.
    // The width is the bitmap's and not the record's, as the two can differ: a duplicate of a
    // shrunk image holds 4 columns and is drawn 8 wide. Nothing is checked here; the bitmap must
    // exist and the point must lie inside it.
    return bitmap.GetData().second[size_t(y) * size_t(bitmap.GetWidth()) + size_t(x)];
}

// The table starts with a game-file background drawing from a shared entry of a page (slot 0) and
// an empty slot (1).
class BackgroundCreate : public RecordingGraphics {
protected:
    void SetUp() override
    {
        // The base class goes first, since the page texture below is created on the device it sets
        // up. TearDown runs in the opposite order.
        RecordingGraphics::SetUp();
        std::vector<uint32_t> texels(8 * 4);
        for (int32_t y = 0; y < 4; y++)
            for (int32_t x = 0; x < 8; x++)
                texels[size_t(y * 8 + x)] = Gradient(x, y);
        m_page = GR_Texture_CreateFromData(8, 4, reinterpret_cast<const uint8_t*>(texels.data()),
                                           uint32_t(texels.size() * 4));
        // The values are the place and size on the page, the offset and size of the part drawn,
        // the full image size and the texture. Here the image fills the whole 8 x 4 page at its
        // own size, with nothing trimmed.
        m_entry = {0, 0, 8, 4, 0, 0, 8, 4, 8, 4, int16_t(m_page)};
        ASSERT_EQ(Background_AddEmpty(), 0);
        CBackground& game = *Background_Data(0);
        // The record points at the fixture's entry without owning it. A test that writes to
        // m_entry therefore changes what slot 0 draws, which the duplicating tests use.
        game.m_pTPE = &m_entry;
        game.m_width = 8;
        game.m_height = 4;
        game.m_transparent = true;
        ASSERT_EQ(Background_AddEmpty(), 1);
        // Deleting empties the slot but leaves it in the table, so the first background a test
        // adds gets index 2 and not 1.
        ASSERT_TRUE(Background_Delete(1));
    }
    void TearDown() override
    {
        // The records go first, while the textures they use and m_entry still exist. This also
        // empties the table, so the next SetUp can count on getting index 0 again.
        Background_DeleteAll();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }
    FileAreas m_areas;
    int32_t m_page = -1;
    TexturePageEntry m_entry{};
};

TEST_F(BackgroundCreate, EachFormatIsReadByItsOwnLoaderAndByItsFirstBytes)
{
    const std::vector<uint8_t> png = GradientPng(3, 2);
    zvtest::GifRecipe gifRecipe;
    gifRecipe.width = 2;
    gifRecipe.height = 2;
    // The indices form a checkerboard of the two palette colours, red and blue. The top left pixel
    // is index 0, so it must come out as opaque red, 0xFF0000FF.
    gifRecipe.indices = {0, 1, 1, 0};
    gifRecipe.palette = {0xFF, 0, 0, 0, 0, 0xFF};
    const std::vector<uint8_t> gif = zvtest::MakeGif(gifRecipe);
    // One grey channel of 200 in every pixel: 200 is 0xC8, which the loader has to spread over
    // red, green and blue to give 0xFFC8C8C8. A flat picture is used because JPEG is lossy and
    // would shift the values of a gradient.
    const std::vector<uint8_t> jpeg = zvtest::MakeJpeg(8, 4, 1, std::vector<uint8_t>(8 * 4, 200));
    using Loader = bool (*)(CBackground&, const uint8_t*, size_t, bool, bool, bool, bool);
    // The other loaders are shifted by one format, so across the three cases each format's loader
    // is also the one that must refuse foreign bytes.
    struct Case {
        const char* what;
        const std::vector<uint8_t>& bytes;
        Loader own;
        Loader other;
        int32_t width, height;
        uint32_t topLeft;
    } cases[] = {
        {"png", png, Background_LoadPNG, Background_LoadGIF, 3, 2, Gradient(0, 0)},
        {"gif", gif, Background_LoadGIF, Background_LoadJPEG, 2, 2, 0xFF0000FFu},
        {"jpeg", jpeg, Background_LoadJPEG, Background_LoadPNG, 8, 4, 0xFFC8C8C8u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same checks run for the format's own loader and for the one that picks the format
        // from the first bytes. Each gets a fresh record, so a result cannot be left over from the
        // loader before.
        for (const Loader load : {c.own, static_cast<Loader>(Background_LoadFromData)}) {
            CBackground record;
            ASSERT_TRUE(load(record, c.bytes.data(), c.bytes.size(), false, false, false, true));
            EXPECT_EQ(record.GetWidth(), c.width);
            EXPECT_EQ(record.GetHeight(), c.height);
            ASSERT_NE(record.m_pBitmap, nullptr);
            EXPECT_EQ(PixelOf(record, 0, 0), c.topLeft);
            // The record draws from a texture and an entry of its own over the whole image.
            ASSERT_GE(record.m_textureId, 0);
            ASSERT_NE(record.m_pTPE, nullptr);
            EXPECT_TRUE(record.m_ownsEntry);
            const TexturePageEntry own = TexturePageEntry_Read(record.m_pTPE);
            EXPECT_EQ(own.fullWidth, c.width);
            EXPECT_EQ(own.cropHeight, c.height);
            EXPECT_EQ(own.texture, record.m_textureId);
        }
        // Another format's loader refuses the bytes and leaves the record as it was.
        CBackground record;
        // The record first holds the 3 x 2 PNG, so a refusal that cleared it or half filled it
        // would show in the width or the texture. In the jpeg case, for example, the width must
        // stay 3 and not become 8.
        ASSERT_TRUE(Background_LoadFromData(record, png.data(), png.size(), false, false, false, true));
        ConsoleOf([&] { EXPECT_FALSE(c.other(record, c.bytes.data(), c.bytes.size(), false, false, false, true)); });
        EXPECT_EQ(record.GetWidth(), 3);
        EXPECT_GE(record.m_textureId, 0);
    }
}

TEST_F(BackgroundCreate, BytesThatAreNoImageOrEndEarlyLoadNothing)
{
    const std::vector<uint8_t> png = GradientPng(16, 16);
    // Half of the file still starts with the PNG signature, so the format is recognised and the
    // failure has to come from decoding. The noise fails earlier, as no format matches it.
    const std::vector<uint8_t> half(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2));
    const std::vector<uint8_t> noise = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // These are the first four of the eight bytes of a PNG signature, so the format check must
    // cope with data shorter than what it looks for.
    const std::vector<uint8_t> signatureOnly = {0x89, 'P', 'N', 'G'};
    for (const std::vector<uint8_t>* bytes : {&half, &noise, &signatureOnly}) {
        CBackground record;
        ConsoleOf([&] {
            EXPECT_FALSE(Background_LoadFromData(record, bytes->data(), bytes->size(), true, false, false, true));
        });
        EXPECT_EQ(record.GetWidth(), 0);
        EXPECT_EQ(record.m_pBitmap, nullptr);
        // A texture id of -1 means the record has no texture, so a failed load must not leave one
        // behind.
        EXPECT_EQ(record.m_textureId, -1);
    }
    CBackground record;
    EXPECT_FALSE(Background_LoadFromData(record, nullptr, 0, false, false, false, true));
    // Pixels can also be refused without any decoding: here the pointer is null and the width is
    // negative, and the record stays without a bitmap.
    EXPECT_FALSE(Background_CreateFromPixels(record, nullptr, -1, 4, false, false, false, true));
    EXPECT_EQ(record.m_pBitmap, nullptr);
}

TEST_F(BackgroundCreate, FilesAreAddedFromTheSaveAreaBeforeTheGameFolder)
{
    WriteBytes(m_areas.save / "both.png", GradientPng(5, 3));
    // The two files of the same name differ in size, so the size of the record tells which one was
    // read: 5 x 3 from the save area, 9 x 9 from the game folder.
    WriteBytes(m_areas.game / "both.png", GradientPng(9, 9));
    WriteBytes(m_areas.game / "shipped.png", GradientPng(7, 2));

    const int32_t saved = Background_AddFromFile("both.png", true);
    ASSERT_EQ(saved, 2);
    EXPECT_STREQ(Background_GetName(saved), "__newbackground2");
    const CBackground& record = *Background_Data(saved);
    EXPECT_EQ(record.GetWidth(), 5);
    EXPECT_EQ(record.GetHeight(), 3);
    // The flag passed above is not the transparent one. A file added this way comes out
    // transparent here with true, and has its key colour cut with false in the test of the keyed
    // image.
    EXPECT_TRUE(record.GetTransparent());
    EXPECT_FALSE(record.GetSmooth());
    EXPECT_TRUE(record.GetPreload());
    EXPECT_EQ(TexturePageEntry_Read(record.m_pTPE).fullWidth, 5);

    // The save area has no such file, so the search goes on to the game folder. The flags are
    // transparent, smooth and preload in that order.
    const int32_t shipped = Background_Add("shipped.png", false, true, false);
    ASSERT_EQ(shipped, 3);
    EXPECT_EQ(Background_Data(shipped)->GetWidth(), 7);
    EXPECT_TRUE(Background_Data(shipped)->GetSmooth());
    EXPECT_FALSE(Background_Data(shipped)->GetTransparent());
    // The count is of slots and not of records: the game background, the empty slot 1 and the two
    // files added.
    EXPECT_EQ(Background_Count(), 4);
}

TEST_F(BackgroundCreate, TransparentCutsTheBottomLeftColourAndAFileCopyKeepsAlpha)
{
    // Top row: half-transparent red, blue; bottom row: green (the key), green.
    const std::vector<uint8_t> rgba = {0xFF, 0, 0, 0x80, 0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};
    WriteBytes(m_areas.game / "keyed.png", zvtest::MakeRgbaPng(2, 2, rgba));
    // The files are loaded while this array is filled, so all three backgrounds exist before the
    // first check. The alpha of the red pixel shows whether the file's own alpha survived:
    // Background_Add with transparent set turns 0x80 into 0xFF, while Background_AddFromFile keeps
    // 0x80 and still cuts the key.
    struct Case {
        const char* what;
        int32_t index;
        uint32_t red, greenAlpha;
    } cases[] = {
        {"plain copy", Background_Add("keyed.png", false, false, false), 0x800000FFu, 0xFF},
        {"opaque, key cut", Background_Add("keyed.png", true, false, false), 0xFF0000FFu, 0},
        {"copy, key cut", Background_AddFromFile("keyed.png", false), 0x800000FFu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.index, 0);
        const CBackground& record = *Background_Data(c.index);
        EXPECT_EQ(PixelOf(record, 0, 0), c.red);
        // Pixel (0, 1) is the bottom left corner, which supplies the key colour. Its alpha is the
        // top byte of the word, so the shift leaves 0 for a pixel that was cut and 0xFF for one
        // that was kept.
        EXPECT_EQ(PixelOf(record, 0, 1) >> 24, c.greenAlpha);
        EXPECT_EQ(PixelOf(record, 1, 0), 0xFFFF0000u) << "blue is no key";
    }
}

TEST_F(BackgroundCreate, AFileThatDoesNotLoadAddsNoSlotAndSaysWhy)
{
    std::ofstream(m_areas.game / "noise.png") << "not an image";
    // Opening the stream is enough to create the file, which stays 0 bytes long. It counts as
    // found but not decodable, so unlike a missing file it is reported.
    std::ofstream(m_areas.game / "empty.png");
    const std::vector<uint8_t> png = GradientPng(16, 16);
    // The signature and header chunk of a PNG take 33 bytes, so 40 bytes hold a valid size and
    // then break off in the next chunk, before any pixel data.
    WriteBytes(m_areas.save / "cut.png", std::vector<uint8_t>(png.begin(), png.begin() + 40));

    for (const char* name : {"noise.png", "empty.png", "cut.png"}) {
        SCOPED_TRACE(name);
        // It starts as 0, the index of a real slot, so the -1 checked below must have come from
        // the call.
        int32_t index = 0;
        const std::vector<std::string> console = ConsoleOf([&] { index = Background_Add(name, true, false, false); });
        EXPECT_EQ(index, -1);
        EXPECT_TRUE(Mentions(console, std::string("Failed to decode background data in ") + name));
        EXPECT_FALSE(ConsoleOf([&] { index = Background_AddFromFile(name, false); }).empty());
        EXPECT_EQ(index, -1);
    }
    const std::vector<std::string> quiet = ConsoleOf([] {
        EXPECT_EQ(Background_Add("missing.png", true, false, false), -1);
        EXPECT_EQ(Background_AddFromFile("missing.png", false), -1);
        EXPECT_EQ(Background_Add(nullptr, true, false, false), -1);
        EXPECT_EQ(Background_AddFromFile(nullptr, false), -1);
        // Without a download service an address adds nothing.
        EXPECT_EQ(Background_Add("https://example.invalid/a.png", true, false, false), -1);
    });
    EXPECT_TRUE(quiet.empty()) << "nothing was there to decode";
    // Still the two slots of SetUp: a slot made for a load that fails must be gone again, and so
    // must its generated name.
    EXPECT_EQ(Background_Count(), 2);
    EXPECT_EQ(Background_Find("__newbackground2"), -1);
    // The next slot added takes the next index.
    EXPECT_EQ(Background_AddEmpty(), 2);
}

TEST_F(BackgroundCreate, ReplacingLoadsIntoTheSlotAndKeepsTheRecordWhenTheFileDoesNotLoad)
{
    WriteBytes(m_areas.game / "shipped.png", GradientPng(7, 2));
    std::ofstream(m_areas.game / "noise.png") << "not an image";

    // Slots 9 and -1 lie outside the table. Replacing does not grow the table, so a valid file
    // makes no difference.
    EXPECT_FALSE(Background_Replace(9, "shipped.png", true, false, false));
    EXPECT_FALSE(Background_Replace(-1, "shipped.png", true, false, false));
    EXPECT_FALSE(Background_ReplaceFromFile(0, nullptr, false));
    EXPECT_FALSE(Background_ReplaceFromFile(0, "missing.png", false));
    EXPECT_FALSE(Background_Replace(0, "http://example.invalid/a.png", true, false, false));
    std::vector<std::string> console = ConsoleOf([] { EXPECT_FALSE(Background_Replace(0, "noise.png", true, false, false)); });
    EXPECT_TRUE(Mentions(console, "Failed to decode background data in noise.png"));
    // The game background still draws from its page.
    EXPECT_EQ(Background_Data(0)->m_pTPE, &m_entry);
    EXPECT_EQ(Background_Data(0)->GetWidth(), 8);

    // The same slot now takes an image of another size, with smooth set and transparent not set.
    // The record must get an entry of its own, because writing the new size into the shared one
    // would alter the page's entry for whatever else draws from it.
    EXPECT_TRUE(Background_Replace(0, "shipped.png", false, true, true));
    const CBackground& replaced = *Background_Data(0);
    EXPECT_EQ(replaced.GetWidth(), 7);
    EXPECT_TRUE(replaced.GetSmooth());
    EXPECT_TRUE(replaced.m_ownsEntry);
    EXPECT_EQ(m_entry.width, 8) << "the page's entry is left alone";

    // An empty slot gets a record first.
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_TRUE(Background_ReplaceFromFile(1, "shipped.png", false));
    ASSERT_TRUE(Background_Exists(1));
    EXPECT_EQ(Background_Data(1)->GetHeight(), 2);
    // Transparent although the flag passed was false: as with Background_AddFromFile, that flag
    // does not control transparency.
    EXPECT_TRUE(Background_Data(1)->GetTransparent());
    EXPECT_EQ(Background_Count(), 2);
}

TEST_F(BackgroundCreate, AnImageTooLargeForATextureBecomesAPlaceholderOfTheLargestSize)
{
    const int32_t largest = GR_D3D_GetMaxTextureSize();
    // A single row one pixel wider than the limit is the smallest image that is too large, and it
    // keeps the buffer small.
    const std::vector<uint32_t> pixels(size_t(largest) + 1, 0xFF00FF00u);
    CBackground record;
    const std::vector<std::string> console = ConsoleOf([&] {
        // The call succeeds although the pixels cannot be used, so the caller gets a record that
        // can be drawn. The console message is what tells of the problem.
        EXPECT_TRUE(Background_CreateFromPixels(record, reinterpret_cast<const uint8_t*>(pixels.data()), largest + 1,
                                                1, false, false, false, true));
    });
    EXPECT_TRUE(Mentions(console, "Error creating background: image width or height exceeds maximum texture size of " +
                                      std::to_string(largest)));
    EXPECT_EQ(record.GetWidth(), largest);
    // The sides are limited one by one: the width is cut to the largest size, while the height of
    // 1 was within the limit and stays.
    EXPECT_EQ(record.GetHeight(), 1);
    ASSERT_NE(record.m_pBitmap, nullptr);
    EXPECT_EQ(record.m_pBitmap->GetWidth(), largest);
    // The source was green, so opaque red at both ends shows that the placeholder was filled anew
    // and not copied from the image.
    EXPECT_EQ(PixelOf(record, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelOf(record, largest - 1, 0), 0xFF0000FFu);
}

TEST_F(BackgroundCreate, AssigningSharesAPageEntryAndCopiesABitmap)
{
    // The first argument is the slot written to and the second the slot read. The target must lie
    // inside the table, but it may be empty, as slot 1 is in the first assign that succeeds.
    EXPECT_FALSE(Background_Assign(7, 0));
    EXPECT_FALSE(Background_Assign(-1, 0));
    EXPECT_FALSE(Background_Assign(0, 1)); // the source slot is empty
    EXPECT_FALSE(Background_Assign(0, 5));

    ASSERT_TRUE(Background_Assign(1, 0));
    // This reference is read again after slot 1 is assigned a second time, so the test relies on
    // Assign filling the record already in the slot and not putting a new one there.
    const CBackground& copy = *Background_Data(1);
    EXPECT_EQ(copy.GetWidth(), 8);
    EXPECT_TRUE(copy.GetTransparent());
    EXPECT_EQ(copy.m_pTPE, &m_entry);
    EXPECT_FALSE(copy.m_ownsEntry);
    EXPECT_EQ(copy.m_pBitmap, nullptr);

    // A record assigned to itself stays as it is.
    ASSERT_TRUE(Background_Assign(0, 0));
    EXPECT_EQ(Background_Data(0)->m_pTPE, &m_entry);
    EXPECT_EQ(Background_Data(0)->GetWidth(), 8);

    WriteBytes(m_areas.game / "shipped.png", GradientPng(7, 2));
    const int32_t made = Background_AddFromFile("shipped.png", false);
    // Slot 1 goes from a shared entry to pixels of its own. Bitmap, entry and texture must all
    // differ from the source's, or deleting one record would take them from the other.
    ASSERT_TRUE(Background_Assign(1, made));
    const CBackground& source = *Background_Data(made);
    ASSERT_NE(copy.m_pBitmap, nullptr);
    EXPECT_NE(copy.m_pBitmap, source.m_pBitmap);
    EXPECT_EQ(PixelOf(copy, 6, 1), Gradient(6, 1));
    EXPECT_TRUE(copy.m_ownsEntry);
    EXPECT_NE(copy.m_pTPE, source.m_pTPE);
    EXPECT_GE(copy.m_textureId, 0);
    EXPECT_NE(copy.m_textureId, source.m_textureId);
    EXPECT_EQ(TexturePageEntry_Read(copy.m_pTPE).texture, copy.m_textureId);
    // The copy lives on when the source goes.
    ASSERT_TRUE(Background_Delete(made));
    EXPECT_EQ(PixelOf(copy, 0, 0), Gradient(0, 0));
}

TEST_F(BackgroundCreate, DuplicatingAGameBackgroundReadsItsPixelsBackAtTheStoredSize)
{
    // The bitmap has the resolution stored on the page, while the drawn size is the full image.
    // For the trimmed case the scale is 2 / 4, so the 8 x 8 image gives a 4 x 4 bitmap and the
    // offset (2, 4) becomes (1, 2). Page pixel (0, 0) lands there, (1, 1) lands at (2, 3), and the
    // border that was trimmed away reads as 0.
    struct Case {
        const char* what;
        TexturePageEntry entry;
        int32_t width, height; // of the bitmap read back
        std::vector<std::array<uint32_t, 3>> pixels; // x, y, pixel
        int16_t drawnWidth, drawnHeight;
    } cases[] = {
        {"whole", {0, 0, 8, 4, 0, 0, 8, 4, 8, 4, 0}, 8, 4, {{0, 0, Gradient(0, 0)}, {7, 3, Gradient(7, 3)}}, 8, 4},
        // the right half of the page holds an 8 x 8 image at half size
        {"shrunk", {4, 0, 4, 4, 0, 0, 8, 8, 8, 8, 0}, 4, 4, {{0, 0, Gradient(4, 0)}, {3, 3, Gradient(7, 3)}}, 8, 8},
        // a trimmed 2 x 2 part stands for a 4 x 4 part at (2, 4) of an 8 x 8 image at half size
        {"trimmed",
         {0, 0, 2, 2, 2, 4, 4, 4, 8, 8, 0},
         4,
         4,
         {{1, 2, Gradient(0, 0)}, {2, 3, Gradient(1, 1)}, {0, 0, 0}, {3, 3, 0}},
         8,
         8},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.entry.texture = int16_t(m_page);
        // Slot 0 points at m_entry, so this assignment changes the source of the duplicate. The
        // texture is set just before, because the page's id is not known when the table of cases
        // is written.
        m_entry = c.entry;
        const int32_t index = Background_Duplicate(0);
        ASSERT_GE(index, 2);
        const CBackground& copy = *Background_Data(index);
        ASSERT_NE(copy.m_pBitmap, nullptr);
        EXPECT_EQ(copy.m_pBitmap->GetWidth(), c.width);
        EXPECT_EQ(copy.m_pBitmap->GetHeight(), c.height);
        for (const auto& [x, y, pixel] : c.pixels)
            EXPECT_EQ(PixelOf(copy, int32_t(x), int32_t(y)), pixel) << x << "," << y;
        ASSERT_TRUE(copy.m_ownsEntry);
        ASSERT_NE(copy.m_pTPE, &m_entry);
        const TexturePageEntry own = TexturePageEntry_Read(copy.m_pTPE);
        EXPECT_EQ(own.width, c.width);
        // The entry of the copy keeps the two sizes apart: it takes 4 texels across for the shrunk
        // image but draws them 8 wide, so the duplicate looks as large as the original.
        EXPECT_EQ(own.cropWidth, c.drawnWidth);
        EXPECT_EQ(own.cropHeight, c.drawnHeight);
        EXPECT_EQ(own.fullWidth, c.drawnWidth);
        EXPECT_EQ(own.fullHeight, c.drawnHeight);
        EXPECT_EQ(own.texture, copy.m_textureId);
        EXPECT_NE(copy.m_textureId, m_page);
        EXPECT_TRUE(copy.GetTransparent());
        // The game background keeps drawing from its page.
        EXPECT_EQ(Background_Data(0)->m_pTPE, &m_entry);
        EXPECT_EQ(Background_Data(0)->m_pBitmap, nullptr);
    }
}

TEST_F(BackgroundCreate, DuplicatingCopiesABitmapAndRefusesAMissingSource)
{
    WriteBytes(m_areas.game / "shipped.png", GradientPng(7, 2));
    const int32_t made = Background_AddFromFile("shipped.png", false);
    const int32_t copy = Background_Duplicate(made);
    ASSERT_EQ(copy, made + 1);
    EXPECT_EQ(PixelOf(*Background_Data(copy), 6, 1), Gradient(6, 1));
    EXPECT_EQ(TexturePageEntry_Read(Background_Data(copy)->m_pTPE).fullWidth, 7);

    // Taken after the first duplicate, it serves both as the index just past the last slot and as
    // the count that the refused calls must not change.
    const int32_t count = Background_Count();
    EXPECT_EQ(Background_Duplicate(1), -1); // empty slot
    EXPECT_EQ(Background_Duplicate(-1), -1);
    EXPECT_EQ(Background_Duplicate(count), -1);
    EXPECT_EQ(Background_Count(), count);

    // A page entry that stores nothing leaves the copy drawing from the shared entry.
    m_entry = {0, 0, 0, 0, 0, 0, 0, 0, 8, 4, int16_t(m_page)};
    const int32_t shared = Background_Duplicate(0);
    ASSERT_GE(shared, 0);
    EXPECT_EQ(Background_Data(shared)->m_pTPE, &m_entry);
    EXPECT_EQ(Background_Data(shared)->m_pBitmap, nullptr);
}

// The drawn rectangle of the quads since the last call: left, top, right, bottom.
std::array<float, 4> Bounds(const std::vector<Vertex24>& vertices)
{
    // The box starts inside out, so the first vertex replaces all four sides. With no vertices it
    // would stay that way, which is why the caller checks the number of vertices first.
    std::array<float, 4> box = {1e9f, 1e9f, -1e9f, -1e9f};
    for (const Vertex24& v : vertices) {
        box[0] = std::min(box[0], v.x);
        box[1] = std::min(box[1], v.y);
        box[2] = std::max(box[2], v.x);
        box[3] = std::max(box[3], v.y);
    }
    return box;
}

TEST_F(BackgroundCreate, StretchedDrawingCoversTheBoxFromItsTopLeftCorner)
{
    GR_SetDepth(0);
    WriteBytes(m_areas.game / "shipped.png", GradientPng(10, 20));
    CBackground& made = *Background_Data(Background_AddFromFile("shipped.png", false));
    // A record with neither entry nor bitmap, just a size and the texture of the other one, so it
    // has to be drawn by its texture id.
    CBackground byId;
    byId.m_width = 10;
    byId.m_height = 20;
    byId.m_textureId = made.m_textureId;
    // The three records draw from an entry of their own, from a bare texture id and from the
    // shared page entry. Their sizes are 10 x 20 and 8 x 4, yet all must fill the same box: 5 + 30
    // = 35 on the right and 6 + 40 = 46 at the bottom.
    for (const CBackground* background : {&made, &byId, Background_Data(0)}) {
        Background_DrawStretched(*background, 5, 6, 30, 40, 0xFFFFFF, 1);
        const std::vector<Vertex24> drawn = Drawn();
        // Two triangles of three vertices make one quad.
        ASSERT_EQ(drawn.size(), 6u);
        const std::array<float, 4> box = Bounds(drawn);
        EXPECT_FLOAT_EQ(box[0], 5);
        EXPECT_FLOAT_EQ(box[1], 6);
        EXPECT_FLOAT_EQ(box[2], 35);
        EXPECT_FLOAT_EQ(box[3], 46);
    }
    byId.m_textureId = -1; // drawn by the texture made, not freed twice

    // A width of 0 and a negative height draw nothing, and neither does the record below, which
    // has an entry but whose own width and height were not set. The one check at the end covers
    // all three calls.
    Background_DrawStretched(made, 5, 6, 0, 40, 0xFFFFFF, 1);
    Background_DrawStretched(made, 5, 6, 30, -1, 0xFFFFFF, 1);
    CBackground empty;
    empty.m_pTPE = &m_entry;
    Background_DrawStretched(empty, 5, 6, 30, 40, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
}
} // namespace

// An address adds an empty slot at once (or uses the slot it replaces) and hands the download to
// the service with the flags; the completion decodes a whole body of status 200 into the slot, only
// while the slot holds a record, and raises the Image Loaded event with its map either way.
TEST_F(BackgroundCreate, AnAddressIsDownloadedIntoItsSlot)
{
    struct Download {
        std::string url;
        int32_t index;
        uint32_t flags;
    };
    // It is static so that the lambda can reach it without a capture, and is cleared because a
    // static would keep its contents if the test ran again in the same process.
    static std::vector<Download> downloads;
    downloads.clear();
    g_BackgroundDownload = [](const char* url, int32_t index, uint32_t flags) {
        downloads.push_back({url, index, flags});
    };
    const int32_t added = Background_Add("https://example.invalid/a.png", true, false, true);
    EXPECT_EQ(added, 2);
    EXPECT_NE(Background_Data(added), nullptr) << "the slot is there before the body";
    EXPECT_FALSE(Background_Replace(1, "http://example.invalid/b.png", false, true, false))
        << "a replace from an address answers before the body";
    EXPECT_NE(Background_Data(1), nullptr) << "the empty slot gets a record to download into";
    // Slot 7 is outside the table, so no download may start for it; the count of two downloads
    // below confirms that.
    EXPECT_FALSE(Background_Replace(7, "http://example.invalid/c.png", false, true, false));
    // Reset before the first ASSERT that follows, as a failed one leaves the test at once and the
    // hook would stay set for tests that expect addresses to do nothing.
    g_BackgroundDownload = nullptr;
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].url, "https://example.invalid/a.png");
    EXPECT_EQ(downloads[0].index, added);
    EXPECT_EQ(downloads[0].flags, uint32_t(BACKGROUND_LOAD_TRANSPARENT | BACKGROUND_LOAD_PRELOAD));
    EXPECT_EQ(downloads[1].index, 1);
    EXPECT_EQ(downloads[1].flags, uint32_t(BACKGROUND_LOAD_SMOOTH));

    const std::vector<uint8_t> png = GradientPng(6, 5);
    // The 404 case carries a good picture, so the status alone must keep it out of the slot. Only
    // the body that is tried and fails to decode is reported on the console. The map's status is
    // -1 for the empty body and 0 for the rest, even where nothing was loaded.
    struct Case {
        const char* what;
        int32_t status;
        std::vector<uint8_t> body;
        bool slotHeld;
        int32_t width; // of the record after, 0 for one left empty
        double mapStatus;
        bool complains;
    } cases[] = {
        {"a picture", 200, png, true, 6, 0, false},
        {"not found", 404, png, true, 0, 0, false},
        {"an empty body", 200, {}, true, 0, -1, false},
        {"no picture", 200, {'n', 'o', 'p', 'e'}, true, 0, 0, true},
        {"a slot deleted meanwhile", 200, png, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t index = Background_AddEmpty();
        if (!c.slotHeld) {
            ASSERT_TRUE(Background_Delete(index));
        }
        auto* request =
            new HTTP_REQ_CONTEXT_WIN32("http://example.invalid/d.png", 0, Background_HttpLoaded, Background_HttpCleanup,
                                       Background_NewLoadRequest(index, BACKGROUND_LOAD_SMOOTH), false);
        request->status = c.status;
        // The extra byte gives even the empty body a buffer. The length the completion goes by is
        // set in received, without that byte.
        request->buffer = static_cast<char*>(MemoryManager::Alloc(c.body.size() + 1, __FILE__, __LINE__, true));
        std::copy(c.body.begin(), c.body.end(), request->buffer);
        request->received = static_cast<int32_t>(c.body.size());
        // It starts as -1, so the check for 0 or more below shows that the completion made a map.
        int32_t map = -1;
        const std::vector<std::string> console =
            ConsoleOf([&] { EXPECT_EQ(Background_HttpLoaded(request, request->userData, &map), 60); });
        // The cleanup comes after the completion, which still needs the load request in userData.
        // It must leave userData null, and the request is removed after that.
        Background_HttpCleanup(request);
        EXPECT_EQ(request->userData, nullptr);
        Async_RemoveRequest(request);
        EXPECT_EQ(Mentions(console, "Failed to decode background data in http://example.invalid/d.png"), c.complains);
        const CBackground* record = Background_Data(index);
        if (c.slotHeld) {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->GetWidth(), c.width);
            if (c.width != 0) {
                EXPECT_TRUE(record->GetSmooth());
            }
        } else {
            EXPECT_EQ(record, nullptr) << "no record is made for a slot deleted meanwhile";
        }
        ASSERT_GE(map, 0);
        const RValue filename = MapValue(map, "filename");
        // The kind is checked with an ASSERT because the next line follows the string pointer,
        // which holds for a string value alone.
        ASSERT_EQ(RValue_Kind(filename), KIND_STRING);
        EXPECT_STREQ(filename.pRefString->m_pText, "http://example.invalid/d.png");
        EXPECT_EQ(MapValue(map, "id").val, index);
        EXPECT_EQ(MapValue(map, "http_status").val, c.status);
        EXPECT_EQ(MapValue(map, "status").val, c.mapStatus);
        // The map is handed over through the last argument of the completion, so the test destroys
        // it, after the last value has been read from it.
        DestroyDsMap(map);
    }
}
