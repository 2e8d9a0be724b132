#include "Files/Runner/Runner_Code_Texture.h"

#include "Files/Base/Console.h"
#include "Files/Runner/Runner_Form.h"
#include "Platform/ByteReader.h"

#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kTexturePageEntryBytes = 22; // eleven signed 16-bit fields
constexpr uint32_t kPageIndexAt = 20;

std::vector<int32_t> s_textureIds;
std::vector<TexturePageBlob> s_pages;
// The file and chunk the table was made from: a second texture chunk in one file is refused.
const uint8_t* s_loadedFrom = nullptr;
const uint8_t* s_loadedBody = nullptr;

// Stands in for the graphics device's texture maker: the id is the page's position.
int32_t CreatePageTexture(const uint8_t* blob, uint32_t size, bool flag)
{
    s_pages.push_back({blob, size, flag, 0});
    return static_cast<int32_t>(s_pages.size() - 1);
}

// The first "TPAG" chunk with a body, as a reader over that body; an empty reader when none.
ByteReader FindTexturePageChunk(const ByteReader& file)
{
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

bool FixTexturePageEntries(const ByteReader& file)
{
    ByteReader chunk = FindTexturePageChunk(file);
    if (chunk.Size() == 0)
        return true;
    const uint32_t count = chunk.Count(4);
    const uint8_t* offsets = chunk.Bytes(size_t{count} * 4);
    if (!chunk.Ok()) {
        Form_LoadError("the texture-page entry count does not fit its chunk of %zu bytes", chunk.Size());
        return false;
    }
    const uint64_t bodyStart = static_cast<uint64_t>(chunk.Data() - file.Data());
    const uint64_t bodyEnd = bodyStart + chunk.Size();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry;
        std::memcpy(&entry, offsets + size_t{i} * 4, 4);
        if (entry == 0)
            continue;
        if (entry < bodyStart || entry + uint64_t{kTexturePageEntryBytes} > bodyEnd) {
            Form_LoadError("texture-page entry %u at offset %u does not lie in its chunk", i, entry);
            return false;
        }
        uint8_t* field = const_cast<uint8_t*>(file.Data()) + entry + kPageIndexAt;
        int16_t page;
        std::memcpy(&page, field, 2);
        if (page < 0 || page >= static_cast<int32_t>(s_textureIds.size())) {
            DebugConsole.Output("what!!!!\n");
            continue;
        }
        const auto id = static_cast<uint16_t>(s_textureIds[static_cast<size_t>(page)]);
        std::memcpy(field, &id, 2);
    }
    return true;
}
} // namespace

bool TXTR_Load(uint8_t* body, uint32_t length, uint8_t* data)
{
    if (data != nullptr && s_loadedFrom == data && s_loadedBody != body) {
        Form_LoadError("the file holds a second texture chunk");
        return false;
    }
    TXTR_Free();
    s_loadedFrom = data;
    s_loadedBody = body;
    const ByteReader file = Form_File();
    ByteReader r(body, length);
    const uint32_t count = r.Count(4);
    const uint8_t* offsets = r.Bytes(size_t{count} * 4);
    if (!r.Ok()) {
        Form_LoadError("the texture page count does not fit the chunk of %u bytes", length);
        return false;
    }
    std::vector<int32_t> ids(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry;
        std::memcpy(&entry, offsets + size_t{i} * 4, 4);
        ByteReader e = file.At(entry);
        const uint32_t flags = e.U32();
        const uint32_t attribute = e.U32();
        const uint32_t size = e.U32();
        const uint32_t blobOffset = e.U32();
        if (entry == 0 || !e.Ok()) {
            Form_LoadError("texture page %u at offset %u does not lie in the file", i, entry);
            return false;
        }
        if (blobOffset != 0 && !file.Fits(blobOffset, size)) {
            Form_LoadError("the blob of texture page %u (%u bytes at offset %u) does not lie in the file", i, size,
                           blobOffset);
            return false;
        }
        const uint8_t* blob = blobOffset != 0 ? file.Data() + blobOffset : nullptr;
        ids[i] = CreatePageTexture(blob, size, (flags & 1) != 0);
        if (attribute != 0)
            s_pages[static_cast<size_t>(ids[i])].attribute = attribute;
    }
    s_textureIds = std::move(ids);
    return FixTexturePageEntries(file);
}

int32_t TXTR_TextureCount()
{
    return static_cast<int32_t>(s_textureIds.size());
}

int32_t TXTR_TextureId(int32_t page)
{
    return page >= 0 && page < TXTR_TextureCount() ? s_textureIds[static_cast<size_t>(page)] : -1;
}

const TexturePageBlob* TXTR_GetPage(int32_t textureId)
{
    return textureId >= 0 && static_cast<size_t>(textureId) < s_pages.size() ? &s_pages[static_cast<size_t>(textureId)]
                                                                             : nullptr;
}

void TXTR_Free()
{
    s_textureIds.clear();
    s_pages.clear();
    s_loadedFrom = nullptr;
    s_loadedBody = nullptr;
}
