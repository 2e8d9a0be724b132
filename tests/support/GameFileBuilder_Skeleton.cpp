/*
 * Builds the skeletal block in one growing byte vector: little-endian header words, the two
 * scrambled texts, then the page images. The helpers only append, so the order of calls is the
 * layout.
 */
#include "support/GameFileBuilder_Skeleton.h"

#include "Files/Animation/SkeletonText.h"

namespace {
void Word(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Text(std::vector<uint8_t>& out, const std::string& text)
{
    // Scrambling works in place on a copy and keeps the length, so the sizes already written in
    // the header stay right.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    SkeletonText_Scramble(bytes.data(), bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}
} // namespace

std::vector<uint8_t> SkeletonSpriteBody(uint32_t version, const std::string& json, const std::string& atlas,
                                        const std::vector<SkeletonBlockPage>& pages)
{
    std::vector<uint8_t> out;
    Word(out, version);
    Word(out, 0);
    Word(out, static_cast<uint32_t>(json.size()));
    Word(out, static_cast<uint32_t>(atlas.size()));
    const bool single = version <= 1;
    if (single) {
        const SkeletonBlockPage none;
        const SkeletonBlockPage& page = pages.empty() ? none : pages.front();
        Word(out, static_cast<uint32_t>(page.blob.size()));
        Word(out, page.width);
        Word(out, page.height);
    } else {
        Word(out, static_cast<uint32_t>(pages.size()));
    }
    Text(out, json);
    Text(out, atlas);
    // The single-page form stops after the first page, whose size and dimensions already stand in
    // the header. The other form puts them before each blob, with the size last instead of first.
    for (size_t i = 0; i < pages.size() && (!single || i == 0); ++i) {
        if (!single) {
            Word(out, pages[i].width);
            Word(out, pages[i].height);
            Word(out, static_cast<uint32_t>(pages[i].blob.size()));
        }
        out.insert(out.end(), pages[i].blob.begin(), pages[i].blob.end());
    }
    return out;
}
