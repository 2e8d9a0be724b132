/*
 * Writes texture pages, the entries that name rectangles on them, and the group and image tables.
 * Entries refer to pages by index, so the page order matters, while embedded images reach entries
 * through labels. Where data varies in length, the fixed records come first and their offsets
 * point ahead to it.
 */
#include "support/GameFileBuilder_Texture.h"

#include <stdexcept>

void WriteTexturePages(GameFileBuilder& b, const std::vector<TexturePageRecord>& pages)
{
    b.BeginChunk("TXTR");
    const std::vector<GameFileBuilder::Label> records = b.Table(pages.size());
    std::vector<GameFileBuilder::Label> blobs;
    // Pages without a blob get a label too, so that index i fits both lists; theirs is neither
    // referred to nor placed.
    for (size_t i = 0; i < pages.size(); ++i)
        blobs.push_back(b.NewLabel());
    for (size_t i = 0; i < pages.size(); ++i) {
        const TexturePageRecord& page = pages[i];
        b.Place(records[i]);
        b.U32(page.flags);
        b.U32(page.mipLimit);
        // declaredSize changes this word only; the whole blob is still written below.
        b.U32(page.declaredSize.value_or(static_cast<uint32_t>(page.blob.size())));
        if (page.withoutBlob)
            b.U32(0);
        else
            b.Offset(blobs[i]);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].withoutBlob)
            continue;
        // A blob can have any length, so each one is aligned before its label is placed.
        b.Align(4);
        b.Place(blobs[i]);
        b.Bytes(pages[i].blob);
    }
    b.Align(4);
    b.EndChunk();
}

namespace {
std::vector<uint8_t> RawHeader(uint32_t width, uint32_t height, uint32_t format)
{
    std::vector<uint8_t> blob;
    // Words go out low byte first, so the magic 0x20574152 becomes 52 41 57 20, the characters
    // "RAW ".
    for (uint32_t word : {0x20574152u, width, height, format})
        for (int shift = 0; shift < 32; shift += 8)
            blob.push_back(static_cast<uint8_t>(word >> shift));
    return blob;
}
} // namespace

// The texel count isn't compared with the size, so passing width * height texels is up to the
// caller.
std::vector<uint8_t> RawPageBlob(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels)
{
    std::vector<uint8_t> blob = RawHeader(width, height, 0);
    for (uint32_t texel : texels)
        for (int shift = 0; shift < 32; shift += 8)
            blob.push_back(static_cast<uint8_t>(texel >> shift));
    return blob;
}

std::vector<uint8_t> RawPageBlob565(uint32_t width, uint32_t height, const std::vector<uint16_t>& texels)
{
    std::vector<uint8_t> blob = RawHeader(width, height, 1);
    for (uint16_t texel : texels) {
        // Low byte first: pure red, 0xF800, is stored as 00 F8.
        blob.push_back(static_cast<uint8_t>(texel));
        blob.push_back(static_cast<uint8_t>(texel >> 8));
    }
    return blob;
}

void WriteTexturePageEntries(GameFileBuilder& b, const TexturePageEntries& e)
{
    if (e.entries.size() != e.labels.size())
        throw std::invalid_argument("WriteTexturePageEntries: every entry needs its label");
    b.BeginChunk("TPAG");
    // Writes offsets for the labels already handed out by Add. With labels {A, B, A} the table has
    // three offsets, but only two records follow.
    b.Table(e.labels);
    for (size_t i = 0; i < e.entries.size(); ++i) {
        // A label listed twice (the same entry named again by the table) is written once.
        if (b.IsPlaced(e.labels[i]))
            continue;
        const TexturePageEntryRecord& t = e.entries[i];
        b.Place(e.labels[i]);
        // The order must match the fields of TexturePageEntryRecord, which is read in place. The
        // cast keeps the bits, so -1 is stored as 0xFFFF.
        for (int16_t value : {t.x, t.y, t.width, t.height, t.offsetX, t.offsetY, t.cropWidth, t.cropHeight, t.fullWidth,
                              t.fullHeight, t.page})
            b.U16(static_cast<uint16_t>(value));
    }
    b.Align(4);
    b.EndChunk();
}

// Works in two passes: all group records with their offset words first, then the index lists. The
// labels made in the first pass are kept per group for the second.
void WriteTextureGroups(GameFileBuilder& b, const std::vector<TextureGroupRecord>& groups, uint32_t version)
{
    b.BeginChunk("TGIN");
    b.U32(version);
    const std::vector<GameFileBuilder::Label> records = b.Table(groups.size());
    std::vector<std::vector<GameFileBuilder::Label>> lists;
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroupRecord& g = groups[i];
        b.Place(records[i]);
        b.OptionalStringOffset(g.name);
        lists.emplace_back();
        // Both passes must go through the five lists in this order, because labels are matched by
        // position. A missing list also gets a label, which keeps k in step.
        for (const auto* list : {&g.textures, &g.sprites, &g.skeletonSprites, &g.fonts, &g.tilesets}) {
            lists.back().push_back(b.NewLabel());
            if (list->has_value())
                b.Offset(lists.back().back());
            else
                b.U32(0);
        }
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroupRecord& g = groups[i];
        size_t k = 0;
        for (const auto* list : {&g.textures, &g.sprites, &g.skeletonSprites, &g.fonts, &g.tilesets}) {
            const GameFileBuilder::Label label = lists[i][k++];
            // A missing list has offset 0 and no data, but a present list without indices still
            // gets a real offset to a count of 0.
            if (!list->has_value())
                continue;
            b.Place(label);
            b.U32(static_cast<uint32_t>((*list)->size()));
            for (uint32_t index : **list)
                b.U32(index);
        }
    }
    b.EndChunk();
}

void WriteEmbeddedImages(GameFileBuilder& b, const std::vector<EmbeddedImageRecord>& images, uint32_t version)
{
    b.BeginChunk("EMBI");
    b.U32(version);
    b.U32(static_cast<uint32_t>(images.size()));
    // The records follow the count directly, without a table of offsets. An image without an entry
    // keeps its place with a 0 word.
    for (const EmbeddedImageRecord& image : images) {
        b.OptionalStringOffset(image.name);
        if (image.entry.has_value())
            b.Offset(*image.entry);
        else
            b.U32(0);
    }
    b.EndChunk();
}

void WriteRawTexturePage(GameFileBuilder& b, uint32_t width, uint32_t height, const std::vector<uint32_t>& texels)
{
    WriteTexturePages(b, {{.flags = 0, .mipLimit = 0, .blob = RawPageBlob(width, height, texels), .withoutBlob = false, .declaredSize = {}}});
}
