// Writes a seed corpus for sprite_fuzz: game files with sprites of every header version and kind,
// with frames, masks, nine-slice blocks and empty slots: sprite_fuzz_seeds <directory>.

#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Sprite.h"
#include "support/GameFileBuilder_Texture.h"
#include "Seed_File.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
// The blank slot, the skeleton sprite and the two drawn ones go into each game, so the seeds
// differ only in the extended flag and the version.
std::vector<uint8_t> Game(bool extended, std::optional<uint32_t> version)
{
    GameFileBuilder b;
    std::vector<TexturePageRecord> pages;
    TexturePageEntries entries;
    SpriteFrameImage frame{10, 6, std::vector<uint32_t>(60, 0)};
    // Fills columns 2 to 7 of row 2, which are pixels 22 to 27 of the 10 by 6 frame; the rest stay
    // zero.
    for (int32_t x = 2; x < 8; ++x)
        frame.pixels[static_cast<size_t>(2 * 10 + x)] = 0xFF00FF00u;
    SpriteEntry precise;
    precise.name = "spr_precise";
    precise.extendedVersion = version;
    precise.xOrigin = 5;
    precise.yOrigin = 3;
    // An absent version skips the nine-slice as well, so only the version 3 seed carries one.
    if (version && *version >= 3)
        precise.nineSlice = SpriteNineSliceEntry{1, 1, 2, 2, 1, {0, 1, 2, 3, 4}};
    SpriteSheet{pages, entries, b}.Fill(precise, {frame, frame}, SpriteMaskShape::Precise);
    // The copy keeps the version, origin and nine-slice set above; only the name, frames and mask
    // differ.
    SpriteEntry round = precise;
    round.name = "spr_round";
    SpriteSheet{pages, entries, b}.Fill(round, {frame}, SpriteMaskShape::Ellipse, false);
    SpriteEntry skeleton;
    skeleton.name = "spr_skeleton";
    // Fixed at 1 whatever version was asked for, so even the classic game holds this entry.
    skeleton.extendedVersion = 1;
    skeleton.type = 2;
    skeleton.body = {2, 0, 0,   0,   0,   0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                     0, 0, '{', '}', 'a', 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 7};
    WriteSprites(b, {precise, std::nullopt, round, skeleton}, extended);
    WriteTexturePageEntries(b, entries);
    b.StringChunk();
    WriteTexturePages(b, pages);
    return b.Finish().bytes;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = SeedDirectoryArgument(argc, argv);
    if (directory.empty())
        return 2;
    bool ok = true;
    // The save stands left of the &&, so it still runs after an earlier one has failed.
    ok = SaveSeed(directory, "classic", Game(false, std::nullopt)) && ok;
    for (uint32_t version = 0; version <= 3; ++version)
        ok = SaveSeed(directory, "extended_v" + std::to_string(version), Game(true, version)) && ok;
    return SeedsWrittenStatus(ok, directory);
}
