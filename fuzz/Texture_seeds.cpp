// Writes a seed corpus for texture_fuzz: game files with pages of each blob kind, entries, groups
// and embedded-image names: texture_fuzz_seeds <directory>.

#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_PackedPage.h"
#include "support/GameFileBuilder_Texture.h"
#include "Seed_File.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Builds one page and one entry per blob, entry i pointing at page i. The list must not be empty,
// because the first embedded image uses the first entry's label.
std::vector<uint8_t> Game(const std::vector<std::vector<uint8_t>>& blobs)
{
    GameFileBuilder b;
    TexturePageEntries entries;
    std::vector<TexturePageRecord> pages;
    for (size_t i = 0; i < blobs.size(); i++) {
        const auto page = static_cast<int16_t>(i);
        // The 4 by 3 area at (1, 1) lies inside the 8 by 8 pages made below. Placed at (2, 1) in
        // the full 8 by 6 image, it leaves an empty margin on every side.
        entries.Add(b, {.x = 1,
                        .y = 1,
                        .width = 4,
                        .height = 3,
                        .offsetX = 2,
                        .offsetY = 1,
                        .cropWidth = 4,
                        .cropHeight = 3,
                        .fullWidth = 8,
                        .fullHeight = 6,
                        .page = page});
        // Flags alternate between 0 and 1 and the mip limit counts up, so only a game with a
        // second blob has a page where either is not zero.
        pages.push_back({.flags = static_cast<uint32_t>(i & 1),
                         .mipLimit = static_cast<uint32_t>(i),
                         .blob = blobs[i],
                         .withoutBlob = false,
                         .declaredSize = {}});
    }
    // Has to follow the loop, which fills the labels. The second image has neither name nor entry.
    WriteEmbeddedImages(b, {{"pt_shape_disk", entries.labels[0]}, {std::nullopt, std::nullopt}});
    WriteTexturePageEntries(b, entries);
    // The ids are fixed and do not follow the number of blobs. Some lists are present but empty
    // and others absent, so both forms occur.
    WriteTextureGroups(b, {{"Default", std::vector<uint32_t>{0, 1}, std::vector<uint32_t>{2}, std::nullopt,
                            std::vector<uint32_t>{}, std::nullopt}});
    WriteTexturePages(b, pages);
    b.StringChunk();
    return b.Finish().bytes;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = SeedDirectoryArgument(argc, argv);
    if (directory.empty())
        return 2;
    std::vector<uint32_t> texels(8 * 8);
    // The largest value, 63 * 0x010203 = 0x3F7EBD, fits in 24 bits, so the top byte stays 0xFF and
    // every texel differs.
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
    const auto* bytes = reinterpret_cast<const uint8_t*>(texels.data());
    // The && chain stops at the first save that fails, leaving the later seeds unwritten. The
    // packed game holds the same picture twice, once from each encoder.
    const bool ok =
        SaveSeed(directory, "raw.win", Game({RawPageBlob(8, 8, texels)})) &&
        SaveSeed(directory, "raw565.win", Game({RawPageBlob565(8, 8, std::vector<uint16_t>(64, 0xF81F))})) &&
        SaveSeed(directory, "packed.win", Game({EncodePackedPage(bytes, 8, 8), EncodePackedPageBzip2(bytes, 8, 8)}));
    return SeedsWrittenStatus(ok, directory);
}
