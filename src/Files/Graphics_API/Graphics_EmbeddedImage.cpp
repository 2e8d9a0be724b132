/*
 * Serves pictures from two separate stores. The first is a built-in block, registered directly or
 * through a source function that runs when a count, size or image is first asked for; lookups by
 * index read its size and offset table. The second is a list of records parsed from a form chunk
 * and searched by name. Both are file-wide state, and nothing here locks them.
 */
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"

#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Platform/ByteReader.h"

#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kTexturePageEntryBytes = 22;

const uint32_t* s_block = nullptr;
uint64_t s_blockBytes = 0;
const uint32_t* (*s_source)() = nullptr; // makes the block on first use
std::vector<EmbeddedImage> s_records;

// The registered block, made first when only its source is registered.
const uint32_t* Block()
{
    // Registering clears the source, so it runs once even when it returns null.
    if (s_block == nullptr && s_source != nullptr)
        GR_RegisterEmbeddedImages(s_source());
    return s_block;
}

const uint8_t* BlockStart()
{
    return reinterpret_cast<const uint8_t*>(s_block);
}
} // namespace

void GR_RegisterEmbeddedImageSource(const uint32_t* (*source)())
{
    // The source is set after this call, because registering a block, even a null one, clears it.
    GR_RegisterEmbeddedImages(nullptr);
    s_source = source;
}

void GR_RegisterEmbeddedImages(const uint32_t* block)
{
    s_source = nullptr;
    s_block = block;
    s_blockBytes = 0;
    if (block == nullptr)
        return;
    for (uint32_t i = 0; i < block[0]; ++i)
        s_blockBytes += block[1 + 2 * i];
}

int32_t GR_GetEmbeddedImageCount()
{
    return Block() != nullptr ? static_cast<int32_t>(s_block[0]) : 0;
}

const uint8_t* GR_GetEmbeddedImage(int32_t index)
{
    // The count call also makes a block that has only its source, so this test must come before
    // the table is read.
    if (index < 0 || index >= GR_GetEmbeddedImageCount())
        return nullptr;
    // Offsets are in bytes from the block's start; image 1 has its size in word 3 and its offset
    // in word 4.
    return BlockStart() + s_block[2 + 2 * index];
}

uint32_t GR_GetEmbeddedImageSize(int32_t index)
{
    if (index < 0 || index >= GR_GetEmbeddedImageCount())
        return 0;
    return s_block[1 + 2 * index];
}

TexturePage* GR_CreateEmbeddedImageTexture(int32_t index)
{
    const uint8_t* blob = GR_GetEmbeddedImage(index);
    return blob != nullptr ? GR_D3D_CreateTextureFromPage(blob, GR_GetEmbeddedImageSize(index), nullptr, true)
                           : nullptr;
}

// A block not made yet holds nothing that a pointer could name.
bool GR_IsEmbeddedImageData(const void* pointer)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    return s_block != nullptr && p >= BlockStart() && p < BlockStart() + s_blockBytes;
}

bool EMBI_Load(const FormChunk& chunk)
{
    ByteReader r = chunk.Body();
    const uint32_t version = r.U32();
    if (!r.Ok() || version != 1)
        return false;
    const uint32_t count = r.Count(8);
    const uint8_t* pairs = r.Bytes(size_t{count} * 8);
    if (!r.Ok()) {
        Form_LoadError("the embedded image count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    const ByteReader file = chunk.File();
    std::vector<EmbeddedImage> records(count);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t nameAt, entryAt;
        std::memcpy(&nameAt, pairs + size_t{i} * 8, 4);
        std::memcpy(&entryAt, pairs + size_t{i} * 8 + 4, 4);
        if (!Form_ReadString(file, nameAt, &records[i].name, "embedded image name"))
            return false;
        if (entryAt != 0 && !file.Fits(entryAt, kTexturePageEntryBytes)) {
            Form_LoadError("the texture-page entry of embedded image %u at offset %u does not lie in the file", i,
                           entryAt);
            return false;
        }
        // This points into the file's data, which must outlive the records.
        records[i].entry = entryAt != 0 ? file.Data() + entryAt : nullptr;
    }
    // Replaced only after every record has passed, so a failed load keeps the previous list.
    s_records = std::move(records);
    return true;
}

const EmbeddedImage* EMBI_FindByName(const char* name, bool partial)
{
    if (name == nullptr)
        return nullptr;
    // With partial, an empty text matches the first record that has a name.
    for (const EmbeddedImage& record : s_records) {
        if (record.name == nullptr)
            continue;
        if (partial ? std::strstr(record.name, name) != nullptr : std::strcmp(record.name, name) == 0)
            return &record;
    }
    return nullptr;
}

void EMBI_Free()
{
    s_records.clear();
}
