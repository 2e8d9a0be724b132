// The texture chunks of the game file: "TXTR" pages become textures, "TPAG" entries take their
// page's id, "TGIN" groups and "EMBI" names are found, and broken chunks fail the load cleanly.

#include "Files/Graphics/Graphics_Support_UserPrimitive.h"
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureGroup.h"
#include "Files/Graphics_API/Graphics_TexturePageMap.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Runner/LoaderTestSupport.h"
#include "Files/Runner/Runner_Code_Texture.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Texture.h"
#include "support/GameFileReader.h"

#include <functional>

namespace {

// Gives a raw page blob whose texels all hold one value, opaque black when none is given. The
// tests here look at sizes, ids and flags, so the picture itself does not matter. The texel count
// is multiplied in size_t, not in 32 bits.
std::vector<uint8_t> Raw(uint32_t width, uint32_t height, uint32_t texel = 0xFF000000)
{
    return RawPageBlob(width, height, std::vector<uint32_t>(size_t{width} * height, texel));
}

TexturePageRecord Page(uint32_t flags, uint32_t mipLimit, std::vector<uint8_t> blob)
{
    return {.flags = flags, .mipLimit = mipLimit, .blob = std::move(blob), .withoutBlob = false, .declaredSize = {}};
}

// Describes a game file by what its chunks hold; Build turns it into bytes. Entries are named by
// their index in entries, both in extraEntryOffsets and in images. Build does not check those
// indices, so they must be smaller than entries.size().
struct TextureFile {
    std::vector<TexturePageRecord> pages;
    std::vector<TexturePageEntryRecord> entries;
    std::vector<uint32_t> extraEntryOffsets; // entry indices listed a second time in "TPAG"
    bool entriesFirst = true;
    std::vector<TextureGroupRecord> groups;
    bool groupsAfterPages = false;
    std::vector<std::pair<std::optional<std::string>, int>> images; // name, entry index or -1
    uint32_t groupVersion = 1, imageVersion = 1;
};

// Writes the chunks in the order the description asks for. The entries are added first because
// that gives them their labels, and the embedded images refer to entries by label although their
// chunk is written before "TPAG". Empty image and group lists leave their chunks out, while "TPAG"
// and "TXTR" are written even when empty.
BuiltGameFile Build(const TextureFile& t)
{
    GameFileBuilder b;
    TexturePageEntries entries;
    for (const TexturePageEntryRecord& e : t.entries)
        entries.Add(b, e);
    // Repeating the record together with its label makes another slot of the "TPAG" table point at
    // the same bytes. With five entries and {0}, the table has six slots and its last offset
    // equals its first.
    for (uint32_t again : t.extraEntryOffsets) {
        entries.entries.push_back(t.entries[again]);
        entries.labels.push_back(entries.labels[again]);
    }
    std::vector<EmbeddedImageRecord> images;
    // An index below 0 gives the image no label, so its record names no entry.
    for (const auto& [name, entry] : t.images)
        images.push_back({name, entry >= 0 ? std::optional(entries.labels[static_cast<size_t>(entry)]) : std::nullopt});
    if (!t.images.empty())
        WriteEmbeddedImages(b, images, t.imageVersion);
    if (!t.groups.empty() && !t.groupsAfterPages)
        WriteTextureGroups(b, t.groups, t.groupVersion);
    if (t.entriesFirst)
        WriteTexturePageEntries(b, entries);
    WriteTexturePages(b, t.pages);
    if (!t.entriesFirst)
        WriteTexturePageEntries(b, entries);
    if (!t.groups.empty() && t.groupsAfterPages)
        WriteTextureGroups(b, t.groups, t.groupVersion);
    b.StringChunk();
    return b.Finish();
}

// Walks the "TPAG" offset table and reads the signed 16-bit page field at byte 20 of the entry
// behind each slot. There is one value per slot, so an entry listed twice shows up twice. Offsets
// count from the start of the file, which is why they are added to bytes.data().
std::vector<int16_t> PageFields(const std::vector<uint8_t>& bytes)
{
    const GameFileReader reader(bytes);
    std::vector<int16_t> pages;
    for (uint32_t entry : reader.OffsetTable(reader.Get("TPAG").body)) {
        int16_t page;
        std::memcpy(&page, bytes.data() + entry + 20, 2);
        pages.push_back(page);
    }
    return pages;
}

// Overwrites four bytes in place without a bounds check: at + 4 must not pass the end of bytes.
void SetWordAt(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// Gives the tests an empty texture table and a buffer that outlives the load. The loader works
// directly on the bytes in m_data: page fields are rewritten there, and entry handles are
// addresses in it. Results must be read from m_data, not from the vector passed to Load.
class TextureLoad : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        // Emptying the table makes ids predictable: the first texture made in a test takes id 0,
        // whatever earlier tests left behind.
        GR_Texture_FreeAll();
    }
    void TearDown() override
    {
        GR_Texture_FreeAll();
        LoaderTest::TearDown();
    }
    // Copies the file into m_data and runs the chunk loader over that copy. A second call replaces
    // the bytes the former load worked on, so the tests call FreeGameData between two loads.
    bool Load(const std::vector<uint8_t>& bytes)
    {
        m_data = bytes;
        return ProcessGameChunks(m_data.data(), static_cast<uint32_t>(m_data.size()));
    }
    std::string Debug() const { return DebugText(); }
    std::vector<uint8_t> m_data;
};

TEST_F(TextureLoad, PagesBecomeTexturesAndEntriesTakeTheirIds)
{
    // Page numbers can become ids only when the pages have theirs, so entries read before "TXTR"
    // have to wait for it. Both chunk orders must end with the same fields.
    for (bool entriesFirst : {true, false}) {
        SCOPED_TRACE(entriesFirst ? "entries first" : "entries last");
        ClearConsoles();
        GR_Texture_FreeAll();
        // A texture made before the load takes id 0, so page numbers and ids differ by one.
        const uint32_t white = 0xFFFFFFFF;
        ASSERT_EQ(GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&white), 4), 0);
        TextureFile file;
        file.pages = {Page(1, 3, Raw(8, 4)), Page(0, 0, RawPageBlob565(2, 2, {1, 2, 3, 4})), Page(0, 0, Raw(100, 30))};
        file.entries = {{.width = 8, .height = 4, .page = 2},
                        {.x = 1, .width = 1, .height = 2, .page = 0},
                        {.page = 3},
                        {.page = -1},
                        {.page = 1}};
        file.extraEntryOffsets = {0}; // the first entry is listed twice
        file.entriesFirst = entriesFirst;
        ASSERT_TRUE(Load(Build(file).bytes)) << Debug();

        // The three pages follow the texture made above and take ids 1 to 3. Index 3 is one past
        // the last page and answers -1.
        ASSERT_EQ(TXTR_TextureCount(), 3);
        EXPECT_EQ(TXTR_TextureId(0), 1);
        EXPECT_EQ(TXTR_TextureId(2), 3);
        EXPECT_EQ(TXTR_TextureId(3), -1);
        const TexturePage* first = GR_Texture_GetTexture(1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->width, 8);
        EXPECT_EQ(first->height, 4);
        EXPECT_EQ(first->format, TEXTURE_FORMAT_RGBA8);
        EXPECT_EQ(first->flags & TEXTURE_PAGE_NOT_SCALED, 0u) << "flag bit 0 lets the page scale";
        EXPECT_NE(first->flags & TEXTURE_PAGE_MIPS_WANTED, 0u);
        EXPECT_EQ(first->mipLimit, 3);
        EXPECT_EQ(first->deviceTexture, nullptr) << "pages are decoded at first use only";
        const TexturePage* second = GR_Texture_GetTexture(2);
        EXPECT_EQ(second->format, TEXTURE_FORMAT_B5G6R5);
        EXPECT_NE(second->flags & TEXTURE_PAGE_NOT_SCALED, 0u);
        EXPECT_EQ(second->flags & TEXTURE_PAGE_MIPS_WANTED, 0u);
        EXPECT_EQ(GR_Texture_GetUVWidth(3), 1.0f) << "a page is all of its texture";
        EXPECT_EQ(GR_Texture_Get(3)->width, 100);

        // Ids are page numbers plus one: 2 becomes 3, 0 becomes 1 and 1 becomes 2, while 3 and -1
        // name no page and stay. The sixth value is the first entry read through its second slot.
        // Rewriting that entry twice would look its new value 3 up as a page number and add a
        // third line to Debug().
        const std::vector<int16_t> expected = {3, 1, 3, -1, 2, 3};
        EXPECT_EQ(PageFields(m_data), expected) << "an entry listed twice is rewritten once";
        EXPECT_EQ(Debug(), "what!!!!\nwhat!!!!\n") << "pages 3 and -1 are out of range";
        FreeGameData();
    }
}

TEST_F(TextureLoad, BrokenPagesAndEntriesFailTheLoadNamingThem)
{
    using Edit = std::function<void(std::vector<uint8_t>&, const GameFileReader&)>;
    // The edits show the layout they rely on. A chunk body starts with a count, followed by the
    // offsets, so body + 4 is slot 0 and body + 8 is slot 1. A page record holds its blob size at
    // byte 8 and its blob offset at byte 12; a raw blob holds its width at byte 4 and its height
    // at byte 8. The 80 bytes in one message are a 16-byte header and 4 x 4 texels of 4 bytes.
    struct Case {
        const char* name;
        Edit edit;
        const char* message;
    } cases[] = {
        {"blob past the end",
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.OffsetTable(r.Get("TXTR").body)[1] + 8, 0x7FFFFFFF); },
         "blob of texture page 1"},
        {"record past the end",
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.Get("TXTR").body + 8, uint32_t(bytes.size() - 8)); },
         "texture page 1 at offset"},
        {"record offset 0", [](auto& bytes, auto& r) { SetWordAt(bytes, r.Get("TXTR").body + 4, 0); },
         "texture page 0 at offset 0"},
        {"blob offset 0", [](auto& bytes, auto& r) { SetWordAt(bytes, r.OffsetTable(r.Get("TXTR").body)[1] + 12, 0); },
         "texture page 1 has no blob"},
        {"page count too large", [](auto& bytes, auto& r) { SetWordAt(bytes, r.Get("TXTR").body, 0x10000000); },
         "texture page count"},
        {"blob of no known kind",
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.U32(r.OffsetTable(r.Get("TXTR").body)[1] + 12), 0x12345678); },
         "texture page 1: its blob of"},
        {"raw texels that do not fit their blob",
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.U32(r.OffsetTable(r.Get("TXTR").body)[1] + 12) + 8, 5000); },
         "texture page 1: its blob of 80 bytes is too short for 4 x 5000 texels"},
        {"raw page of no texels",
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.U32(r.OffsetTable(r.Get("TXTR").body)[0] + 12) + 4, 0); },
         "texture page 0: its blob is 0 x 2 texels"},
        {"blob size shorter than its header",
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.OffsetTable(r.Get("TXTR").body)[0] + 8, 12); },
         "texture page 0: the header of its blob of 12 bytes does not read"},
        {"entry outside its chunk",
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.Get("TPAG").body + 4, r.Get("TXTR").body); },
         "does not lie in its chunk"},
        {"entry reaching past its page",
         [](auto& bytes, auto& r) {
             const uint32_t entry = r.OffsetTable(r.Get("TPAG").body)[1];
             // The entry's x was 0, so setting the low byte of this little-endian field is enough
             // to make it 3.
             bytes[entry] = 3; // x 3 + width 2 > 4
         },
         "texture-page entry 1 (3, 0, 2 x 2) does not lie on texture page 1 of 4 x 4"},
        {"entry of negative size",
         [](auto& bytes, auto& r) {
             const uint32_t entry = r.OffsetTable(r.Get("TPAG").body)[0];
             // Two bytes of 0xFF turn the signed 16-bit width at byte 4 into -1.
             bytes[entry + 4] = 0xFF;
             bytes[entry + 5] = 0xFF;
         },
         "texture-page entry 0 (0, 0, -1 x 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing: no data of the former load, no textures, and no console
        // text in which an earlier message could be found by mistake.
        FreeGameData();
        GR_Texture_FreeAll();
        ClearConsoles();
        TextureFile file;
        file.pages = {Page(0, 0, Raw(2, 2)), Page(0, 0, Raw(4, 4))};
        file.entries = {{.width = 2, .height = 2, .page = 0}, {.width = 2, .height = 2, .page = 1}};
        const BuiltGameFile built = Build(file);
        std::vector<uint8_t> bytes = built.bytes;
        // The edit finds its place through a reader over the untouched bytes, so damaging an
        // offset in the copy cannot disturb the lookup.
        c.edit(bytes, GameFileReader(built.bytes));
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(Debug().find(c.message), std::string::npos) << Debug();
    }
}

TEST_F(TextureLoad, GroupsTakeThePageIdsAndAreFoundByNameAndTexture)
{
    for (bool groupsAfterPages : {false, true}) {
        SCOPED_TRACE(groupsAfterPages ? "groups after pages" : "groups before pages");
        FreeGameData();
        GR_Texture_FreeAll();
        const uint32_t white = 0xFFFFFFFF;
        GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&white), 4);
        TextureFile file;
        file.pages = {Page(0, 0, Raw(2, 2)), Page(0, 0, Raw(2, 2)), Page(0, 0, Raw(2, 2))};
        // The lists are textures, sprites, skeleton sprites, fonts and tilesets. The first group
        // leaves out its skeleton list and gives an empty tileset list; both must read as a count
        // of 0.
        file.groups = {{"Default", std::vector<uint32_t>{0, 2, 7}, std::vector<uint32_t>{4, 5}, std::nullopt,
                        std::vector<uint32_t>{1}, std::vector<uint32_t>{}},
                       {"second", std::vector<uint32_t>{2, 1}, {}, {}, {}, {}}};
        file.groupsAfterPages = groupsAfterPages;
        ASSERT_TRUE(Load(Build(file).bytes)) << Debug();

        ASSERT_EQ(TextureGroup_Count(), 2);
        TextureGroup* group = TextureGroup_FindByName("Default");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(TextureGroup_FindByName("default"), nullptr) << "names match exactly";
        EXPECT_EQ(TextureGroup_FindByName(nullptr), nullptr);
        // Page indices turn into ids as in the entries: 0 becomes 1 and 2 becomes 3. There is no
        // page 7, so that value is left alone.
        EXPECT_EQ(group->textureIds, (std::vector<int32_t>{1, 3, 7})) << "an index outside the map stays";
        EXPECT_EQ(group->spriteCount, 2);
        EXPECT_EQ(TextureGroup_ListEntry(group->sprites, 1), 5);
        EXPECT_EQ(group->skeletonSpriteCount, 0);
        EXPECT_EQ(group->fontCount, 1);
        EXPECT_EQ(group->tilesetCount, 0);
        EXPECT_EQ(TextureGroup_FindByTexture(3), group) << "a texture two groups list is found in the first";
        // Texture 2 is page 1, which just the second group lists. Id 0 is the texture made before
        // the load and belongs to no group.
        EXPECT_EQ(TextureGroup_FindByTexture(2), TextureGroup_Get(1));
        EXPECT_EQ(TextureGroup_FindByTexture(0), nullptr);
    }
}

// Tells two outcomes apart: a group chunk of version 2 is skipped and the load succeeds, while a
// version 1 chunk with a list that cannot fit makes the load fail.
TEST_F(TextureLoad, GroupChunksOfALaterVersionOrBadListsAreRefused)
{
    TextureFile file;
    file.pages = {Page(0, 0, Raw(2, 2))};
    file.groups = {{"Default", std::vector<uint32_t>{0}, {}, {}, {}, {}}};
    file.groupVersion = 2;
    ASSERT_TRUE(Load(Build(file).bytes)) << "the chunk is left out, the game loads";
    EXPECT_EQ(TextureGroup_Count(), 0);

    FreeGameData();
    file.groupVersion = 1;
    const BuiltGameFile built = Build(file);
    std::vector<uint8_t> bytes = built.bytes;
    const GameFileReader r(built.bytes);
    // "TGIN" has its version word before the offset table, hence the + 4. The word at byte 4 of a
    // group record is the offset of its texture list, which begins with a count. A count of
    // 0x40000000 four-byte indices is 2^32 bytes, which would wrap to 0 in 32 bits.
    const uint32_t record = r.OffsetTable(r.Get("TGIN").body + 4)[0];
    SetWordAt(bytes, r.U32(record + 4), 0x40000000); // the texture list's count lies
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(Debug().find("texture group 0: its texture list"), std::string::npos) << Debug();
}

TEST_F(TextureLoad, EmbeddedImagesAreFoundByNameOrPart)
{
    TextureFile file;
    file.pages = {Page(0, 0, Raw(4, 4))};
    file.entries = {{.width = 1, .height = 1, .page = 0}, {.x = 1, .width = 2, .height = 2, .page = 0}};
    file.images = {{std::nullopt, 0}, {"my_pt_shape_disk_big", 0}, {"pt_shape_disk", 1}, {"no_entry", -1}};
    ASSERT_TRUE(Load(Build(file).bytes)) << Debug();
    // A search by part takes the first name that contains the text, in file order.
    // "my_pt_shape_disk_big" stands before the exact name and wins, and the unnamed image at index
    // 0 has to be passed over.
    const EmbeddedImage* partial = EMBI_FindByName("pt_shape_disk", true);
    ASSERT_NE(partial, nullptr);
    EXPECT_STREQ(partial->name, "my_pt_shape_disk_big");
    const EmbeddedImage* exact = EMBI_FindByName("pt_shape_disk", false);
    ASSERT_NE(exact, nullptr);
    ASSERT_NE(exact->entry, nullptr);
    int16_t x, page;
    std::memcpy(&x, exact->entry, 2);
    std::memcpy(&page, exact->entry + 20, 2);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(page, TXTR_TextureId(0)) << "the entry is the one the texture chunk rewrote";
    // An image without an entry is still found by its name; its entry pointer is null, so callers
    // have to check it.
    EXPECT_EQ(EMBI_FindByName("no_entry", false)->entry, nullptr);
    EXPECT_EQ(EMBI_FindByName("missing", true), nullptr);
    EXPECT_EQ(EMBI_FindByName(nullptr, true), nullptr);

    FreeGameData();
    file.imageVersion = 2;
    ASSERT_TRUE(Load(Build(file).bytes));
    EXPECT_EQ(EMBI_FindByName("pt_shape_disk", true), nullptr) << "a chunk of version 2 leaves no records";
}

TEST_F(TextureLoad, EntryHandlesAreTakenOnlyAtTheAddressOfAnEntry)
{
    TextureFile file;
    file.pages = {Page(0, 0, Raw(64, 32))};
    file.entries = {{.x = 4, .y = 2, .width = 8, .height = 6, .cropWidth = 10, .cropHeight = 7, .page = 0}};
    ASSERT_TRUE(Load(Build(file).bytes)) << Debug();
    const GameFileReader reader(m_data);
    // The handle is the address of the entry inside m_data, so it has to be taken after the load
    // has placed the bytes there.
    const uint8_t* entry = m_data.data() + reader.OffsetTable(reader.Get("TPAG").body)[0];
    PrimitiveTextureRef ref;
    ASSERT_TRUE(GR_ResolvePrimitiveTexture(reinterpret_cast<intptr_t>(entry), ref));
    EXPECT_TRUE(ref.isPageEntry);
    EXPECT_EQ(ref.texture, GR_Texture_GetTexture(TXTR_TextureId(0)));
    EXPECT_EQ(ref.entryX, 4.0f);
    EXPECT_EQ(ref.cropHeight, 7.0f);
    EXPECT_EQ(ref.pageWidth, 64.0f);
    // Two bytes further on is still inside the entry but not at its start. Being within the chunk
    // is not enough for a handle to be taken.
    EXPECT_FALSE(GR_ResolvePrimitiveTexture(reinterpret_cast<intptr_t>(entry) + 2, ref)) << "a forged address";
    EXPECT_FALSE(GR_ResolvePrimitiveTexture(99, ref));
}

} // namespace
