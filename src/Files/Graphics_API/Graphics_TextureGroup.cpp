/*
 * Loads the texture group records into s_groups and looks them up by name, texture id or index.
 * Names and the sprite, font and tile set lists stay pointers into the game file, so its memory
 * has to outlive the groups; page indices are copied, because remapping overwrites them with
 * texture ids. Remapping needs the page map: a load that finds it filled remaps at once, otherwise
 * the groups wait for a call to TextureGroup_RemapTextures.
 */
#include "Files/Graphics_API/Graphics_TextureGroup.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_TexturePageMap.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Platform/ByteReader.h"

#include <cstring>

namespace {
// Words of one group record: the name's offset, then the offsets of the texture, sprite, skeleton
// sprite, font and tile set lists.
constexpr int32_t kGroupWords = 6;

std::vector<TextureGroup> s_groups;

// A list at a file offset: its count and the address of its entries. Offset 0 is an empty list.
bool ReadList(const ByteReader& file, uint32_t offset, uint32_t group, const char* what, int32_t& count,
              const uint8_t*& entries)
{
    count = 0;
    entries = nullptr;
    if (offset == 0)
        return true;
    ByteReader r = file.At(offset);
    const uint32_t n = r.Count(4);
    const uint8_t* words = r.Bytes(size_t{n} * 4);
    // The reader's state covers the count and the entries together; the second test keeps the
    // signed count from turning negative.
    if (!r.Ok() || n > INT32_MAX) {
        Form_LoadError("texture group %u: its %s list at offset %u does not lie in the file", group, what, offset);
        return false;
    }
    count = static_cast<int32_t>(n);
    entries = words;
    return true;
}

void Remap(TextureGroup& group)
{
    // A second pass would take texture ids for page numbers: with page 0 mapped to 2 and page 2 to
    // 7, an entry 0 would become 2 and then 7.
    if (group.remapped)
        return;
    for (int32_t i = 0; i < group.pageIndexCount; i++) {
        int32_t& id = group.textureIds[static_cast<size_t>(i)];
        // A page number outside the map stays as it is, instead of turning into the -1 that
        // TXTR_TextureId would give.
        if (id >= 0 && id < TXTR_TextureCount())
            id = TXTR_TextureId(id);
    }
    group.remapped = true;
}

void DebugMessage(const TexturePage* page, const char* what)
{
    // Level 1 reports pages that belong to a group; from level 2 on, pages without a group are
    // reported as well.
    if (g_TextureDebugMessages <= 0 || page == nullptr || page->textureId < 0)
        return;
    const TextureGroup* group = TextureGroup_FindByTexture(page->textureId);
    if (group != nullptr)
        OutputConsole.Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                             group->name != nullptr ? group->name : "", page->textureId, page->width, page->height);
    else if (g_TextureDebugMessages >= 2)
        OutputConsole.Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, page->textureId,
                             page->width, page->height);
}
} // namespace

bool TGIN_Load(const FormChunk& chunk)
{
    ByteReader r = chunk.Body();
    const auto version = static_cast<int32_t>(r.U32());
    if (!r.Ok() || version > 1)
        return false;
    const uint32_t count = r.Count(4);
    const uint8_t* offsets = r.Bytes(size_t{count} * 4);
    if (!r.Ok()) {
        Form_LoadError("the texture group count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    const ByteReader file = chunk.File();
    // Filled apart from s_groups, so a load that fails halfway leaves the earlier groups in place.
    // New entries start with zero counts, null pointers and remapped false.
    std::vector<TextureGroup> groups(count);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t at;
        std::memcpy(&at, offsets + size_t{i} * 4, 4);
        ByteReader record = file.At(at);
        uint32_t words[kGroupWords];
        for (uint32_t& word : words)
            word = record.U32();
        // One check after the six reads is enough, since a read past the end shows in the reader's
        // state. Offset 0 is refused here, while for a list it means empty.
        if (at == 0 || !record.Ok()) {
            Form_LoadError("texture group %u at offset %u does not lie in the file", i, at);
            return false;
        }
        TextureGroup& g = groups[i];
        const uint8_t* pages = nullptr;
        if (!Form_ReadString(file, words[0], &g.name, "texture group name") ||
            !ReadList(file, words[1], i, "texture", g.pageIndexCount, pages) ||
            !ReadList(file, words[2], i, "sprite", g.spriteCount, g.sprites) ||
            !ReadList(file, words[3], i, "skeleton sprite", g.skeletonSpriteCount, g.skeletonSprites) ||
            !ReadList(file, words[4], i, "font", g.fontCount, g.fonts) ||
            !ReadList(file, words[5], i, "tile set", g.tilesetCount, g.tilesets))
            return false;
        // Skeleton sprites carry no atlas pages until skeletal animation is loaded.
        g.textureCount = g.pageIndexCount;
        g.textureIds.resize(static_cast<size_t>(g.textureCount));
        for (int32_t k = 0; k < g.pageIndexCount; k++)
            g.textureIds[static_cast<size_t>(k)] = TextureGroup_ListEntry(pages, k);
    }
    // Replaces all groups at once, so pointers handed out by the find functions before this load
    // no longer hold.
    s_groups = std::move(groups);
    // Groups read after the texture chunk take its page map now.
    if (TXTR_TextureCount() > 0)
        TextureGroup_RemapTextures();
    return true;
}

void TextureGroup_RemapTextures()
{
    for (TextureGroup& group : s_groups)
        Remap(group);
}

TextureGroup* TextureGroup_FindByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (TextureGroup& group : s_groups)
        if (group.name != nullptr && std::strcmp(group.name, name) == 0)
            return &group;
    return nullptr;
}

TextureGroup* TextureGroup_FindByTexture(int32_t textureId)
{
    // A texture listed by several groups gives the first in load order. Until the groups are
    // remapped, their lists hold page numbers, and the comparison is against those.
    for (TextureGroup& group : s_groups)
        for (int32_t id : group.textureIds)
            if (id == textureId)
                return &group;
    return nullptr;
}

int32_t TextureGroup_Count()
{
    return static_cast<int32_t>(s_groups.size());
}

TextureGroup* TextureGroup_Get(int32_t index)
{
    // The pointer reaches into s_groups and lasts until the next successful load or
    // TextureGroup_FreeAll.
    return index >= 0 && index < TextureGroup_Count() ? &s_groups[static_cast<size_t>(index)] : nullptr;
}

void TextureGroup_FreeAll()
{
    s_groups.clear();
}

int32_t TextureGroup_ListEntry(const uint8_t* list, int32_t i)
{
    int32_t value;
    // Copied bytewise because a list may start at any address in the file, and a direct 32-bit
    // read would need alignment.
    std::memcpy(&value, list + static_cast<size_t>(i) * 4, 4);
    return value;
}

void Texture_DebugUnpacked(const TexturePage* page)
{
    DebugMessage(page, "unpacked");
}

void Texture_DebugFlushed(const TexturePage* page)
{
    DebugMessage(page, "flushed");
}
