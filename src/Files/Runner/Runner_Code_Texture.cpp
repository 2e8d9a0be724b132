/*
 * Turns the page records of a game file into textures, then patches the texture-page entries
 * inside the loaded file bytes. The order is fixed: patching looks up the ids that the first pass
 * produced and checks each entry's rectangle against the size of the finished texture. Because the
 * patch overwrites a page number with an id in the same field, reading a field twice would mistake
 * an id for a page number. Two static pointers remember which file and chunk the current map came
 * from, and freeing the map clears them.
 */
#include "Files/Runner/Runner_Code_Texture.h"

#include "Files/Base/Console.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureGroup.h"
#include "Files/Graphics_API/Graphics_TexturePageMap.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/TexturesM_Blob.h"
#include "Platform/ByteReader.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace {
constexpr uint32_t kTexturePageEntryBytes = 22; // eleven signed 16-bit fields
// The page number is the last of the eleven fields, 10 * 2 bytes into the entry.
constexpr uint32_t kPageIndexAt = 20;

// The file and chunk the table was made from: a second texture chunk in one file is refused.
const uint8_t* s_loadedFrom = nullptr;
const uint8_t* s_loadedBody = nullptr;

// The first "TPAG" chunk with a body, as a reader over that body; an empty reader when none.
ByteReader FindTexturePageChunk(const ByteReader& file)
{
    // Starts behind the container's own 8-byte header; from there each chunk is a tag, a length
    // and a body.
    ByteReader r = file.At(8);
    while (r.Ok() && r.Remaining() >= 8) {
        const uint32_t tag = r.U32();
        const uint32_t length = r.U32();
        const uint8_t* body = r.Bytes(length);
        if (body != nullptr && length != 0 && std::memcmp(&tag, "TPAG", 4) == 0)
            return ByteReader(body, length);
    }
    return {};
}

// The entry's source rectangle must lie on its page, which drawing reads texels from.
bool EntryInsidePage(const uint8_t* entry, uint32_t index, int32_t page)
{
    // The rectangle is the first four of the entry's 16-bit fields.
    int16_t source[4];
    std::memcpy(source, entry, sizeof source);
    const TexturePage* texture = GR_Texture_GetTexture(TXTR_TextureId(page));
    // Widened to 32 bits, so x + width reaches at most 32767 + 32767 = 65534 and cannot wrap to a
    // value that passes the test.
    const int32_t x = source[0], y = source[1], width = source[2], height = source[3];
    if (texture == nullptr || x < 0 || y < 0 || width < 0 || height < 0 || x + width > texture->width ||
        y + height > texture->height) {
        Form_LoadError("texture-page entry %u (%d, %d, %d x %d) does not lie on texture page %d of %d x %d", index, x,
                       y, width, height, page, texture != nullptr ? texture->width : 0,
                       texture != nullptr ? texture->height : 0);
        return false;
    }
    return true;
}

bool FixTexturePageEntries(const ByteReader& file)
{
    ByteReader chunk = FindTexturePageChunk(file);
    // A file without such a chunk has nothing to patch, which is no failure.
    if (chunk.Size() == 0)
        return true;
    const uint32_t count = chunk.Count(4);
    const uint8_t* offsets = chunk.Bytes(size_t{count} * 4);
    if (!chunk.Ok()) {
        Form_LoadError("the texture-page entry count does not fit its chunk of %zu bytes", chunk.Size());
        return false;
    }
    // Entries are listed by file offset, so the chunk's bounds are turned into file offsets too.
    // With a body from 1000 to 1100, the last entry that fits starts at 1078.
    const uint64_t bodyStart = static_cast<uint64_t>(chunk.Data() - file.Data());
    const uint64_t bodyEnd = bodyStart + chunk.Size();
    // An entry listed twice keeps the id it got the first time.
    std::unordered_set<uint32_t> rewritten;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry;
        std::memcpy(&entry, offsets + size_t{i} * 4, 4);
        // Offset 0 marks an unused slot. A repeated offset must be skipped, as its field now holds
        // an id that would be read as a page number.
        if (entry == 0 || !rewritten.insert(entry).second)
            continue;
        if (entry < bodyStart || entry + uint64_t{kTexturePageEntryBytes} > bodyEnd) {
            Form_LoadError("texture-page entry %u at offset %u does not lie in its chunk", i, entry);
            return false;
        }
        // Written into the loaded file itself, so later readers of the entry find the id there.
        uint8_t* field = const_cast<uint8_t*>(file.Data()) + entry + kPageIndexAt;
        int16_t page;
        std::memcpy(&page, field, 2);
        if (page < 0 || page >= TXTR_TextureCount()) {
            DebugConsole.Output("what!!!!\n");
            continue;
        }
        if (!EntryInsidePage(file.Data() + entry, i, page))
            return false;
        const auto id = static_cast<uint16_t>(TXTR_TextureId(page));
        std::memcpy(field, &id, 2);
    }
    return true;
}
} // namespace

bool TXTR_Load(const FormChunk& chunk)
{
    // Only a different chunk body within the same file data counts as a second chunk.
    if (chunk.data != nullptr && s_loadedFrom == chunk.data && s_loadedBody != chunk.body) {
        Form_LoadError("the file holds a second texture chunk");
        return false;
    }
    // This also clears the two markers, so they have to be set after it.
    TXTR_Free();
    s_loadedFrom = chunk.data;
    s_loadedBody = chunk.body;
    const ByteReader file = chunk.File();
    ByteReader r = chunk.Body();
    const uint32_t count = r.Count(4);
    const uint8_t* offsets = r.Bytes(size_t{count} * 4);
    if (!r.Ok()) {
        Form_LoadError("the texture page count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    // Filled completely before it is handed over, so a bad page record leaves no half-made map
    // behind.
    std::vector<int32_t> ids(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry;
        std::memcpy(&entry, offsets + size_t{i} * 4, 4);
        ByteReader e = file.At(entry);
        const uint32_t flags = e.U32();
        const uint32_t mipLimit = e.U32();
        const uint32_t size = e.U32();
        const uint32_t blobOffset = e.U32();
        // One test covers the four reads above; offset 0 would point at the container header and
        // is refused as well.
        if (entry == 0 || !e.Ok()) {
            Form_LoadError("texture page %u at offset %u does not lie in the file", i, entry);
            return false;
        }
        // A zero blob offset is let through here so that the next test can report it as a missing
        // blob.
        if (blobOffset != 0 && !file.Fits(blobOffset, size)) {
            Form_LoadError("the blob of texture page %u (%u bytes at offset %u) does not lie in the file", i, size,
                           blobOffset);
            return false;
        }
        if (blobOffset == 0) {
            Form_LoadError("texture page %u has no blob", i);
            return false;
        }
        const uint8_t* blob = file.Data() + blobOffset;
        char reason[192];
        if (!PageBlob_Check(blob, size, reason, sizeof reason)) {
            Form_LoadError("texture page %u: %s", i, reason);
            return false;
        }
        ids[i] = GR_Texture_CreateFromPageBlob(blob, size, (flags & 1) != 0);
        if (mipLimit != 0) {
            TexturePage* page = GR_Texture_GetTexture(ids[i]);
            page->flags |= TEXTURE_PAGE_MIPS_WANTED;
            page->mipLimit = static_cast<int32_t>(mipLimit);
        }
    }
    // The map must be in place before the entries are patched, since the patching asks it for the
    // page count and the ids.
    TXTR_SetTextureIds(std::move(ids));
    if (!FixTexturePageEntries(file))
        return false;
    TextureGroup_RemapTextures();
    return true;
}

void TXTR_Free()
{
    TXTR_ClearTextureIds();
    s_loadedFrom = nullptr;
    s_loadedBody = nullptr;
}
