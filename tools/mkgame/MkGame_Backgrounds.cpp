// The "backgrounds" and "tilesets" sections: images that rooms draw behind their instances, and tile
// sets that tilemaps and room tiles draw from. Both fill the one background table, backgrounds first.

#include "MkGame.h"

#include <json-c/json.h>

namespace {
// On false the entry keeps the name it had, and both callers then return before their push_back,
// so an item without a usable name never joins the table.
bool ReadName(MkGameContext& c, json_object* item, const std::string& at, BackgroundEntry& entry)
{
    json_object* name = JsonGet(item, "name");
    std::string text;
    if (name == nullptr) {
        c.Error(at, "needs a \"name\"");
        return false;
    }
    if (!JsonText(c, name, at + ".name", text))
        return false;
    entry.name = text;
    return true;
}

// An absent key leaves out untouched, so the default is whatever the entry was constructed with.
void ReadFlag(MkGameContext& c, json_object* item, const std::string& at, const char* key, bool& out)
{
    if (json_object* value = JsonGet(item, key))
        JsonBool(c, value, JsonMember(at, key), out);
}

// False covers both an absent key and a rejected value, and out keeps its earlier value in either
// case. That is why optional keys can ignore the result once their default is set, while required
// ones test it. The cast loses nothing as long as low and high lie within the range of uint32_t.
bool ReadUnsigned(MkGameContext& c, json_object* item, const std::string& at, const char* key, int64_t low,
                  int64_t high, uint32_t& out)
{
    int64_t value = 0;
    json_object* member = JsonGet(item, key);
    if (member == nullptr || !JsonInteger(c, member, JsonMember(at, key), low, high, value))
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// The image tiles of a tile set: "tiles" (each tileWidth x tileHeight, laid out in columns with
// the borders) or a whole "image" cut into columns.
bool ReadTileImage(MkGameContext& c, json_object* item, const std::string& at, MkGameBackground& set,
                   uint32_t& imageTiles)
{
    BackgroundEntry& e = set.entry;
    // When an item has both keys, "tiles" wins and "image" is not looked at.
    if (json_object* tiles = JsonGet(item, "tiles")) {
        size_t count = 0;
        if (!JsonArray(c, tiles, at + ".tiles", count) || count == 0) {
            c.Error(at + ".tiles", "needs at least one tile");
            return false;
        }
        std::vector<SpriteFrameImage> images(count);
        bool ok = true;
        // A bad tile does not end the loop, so one run checks the remaining tiles too; ok then
        // stops the incomplete list from being assembled.
        for (size_t t = 0; t < count; ++t) {
            const std::string where = JsonElement(at + ".tiles", t);
            if (!MkGameReadFrame(c, json_object_array_get_idx(tiles, t), where, images[t])) {
                ok = false;
                continue;
            }
            // The size compared is the bare tile, without borders, since those are passed
            // separately to TileSetImage.
            if (images[t].width != static_cast<int32_t>(e.tileWidth) ||
                images[t].height != static_cast<int32_t>(e.tileHeight)) {
                c.Error(where, "is not tileWidth x tileHeight");
                ok = false;
            }
        }
        if (!ok)
            return false;
        // An accepted "columns" is at least 1, so 0 means none was taken; the tiles then form a
        // single row.
        if (e.columns == 0)
            e.columns = static_cast<uint32_t>(count);
        set.image = TileSetImage(images, e.columns, e.borderX, e.borderY);
        // Counts the tiles listed, not the cells of the grid: 5 tiles in 3 columns give 5, so an
        // id of 5 is refused although the second row has room for it.
        imageTiles = static_cast<uint32_t>(count);
        return true;
    }
    json_object* image = JsonGet(item, "image");
    if (image == nullptr) {
        c.Error(at, "needs \"tiles\" or \"image\"");
        return false;
    }
    SpriteFrameImage picture;
    if (!MkGameReadFrame(c, image, at + ".image", picture))
        return false;
    // Each tile carries its border on both sides. With tileWidth 16 and borderX 2 the step is 20,
    // so a picture 128 wide gives 6 columns and 8 pixels are left over. The minimum tile size of 1
    // keeps both divisors above zero.
    const uint32_t stepX = e.tileWidth + 2 * e.borderX, stepY = e.tileHeight + 2 * e.borderY;
    if (e.columns == 0)
        e.columns = static_cast<uint32_t>(picture.width) / stepX;
    if (e.columns == 0) {
        c.Error(at + ".image", "is narrower than one tile");
        return false;
    }
    // Only whole rows count: 6 columns and a height of 64 with a step of 20 make 3 rows, hence 18
    // tiles. The height has to be read before picture is moved from.
    imageTiles = e.columns * (static_cast<uint32_t>(picture.height) / stepY);
    set.image = std::move(picture);
    return true;
}

// The tile table: given, or each image tile once (one frame per tile).
void ReadTileIds(MkGameContext& c, json_object* item, const std::string& at, BackgroundEntry& e, uint32_t imageTiles)
{
    json_object* ids = JsonGet(item, "tileIds");
    if (ids == nullptr) {
        if (e.framesPerTile != 1)
            c.Error(at, "an animated tile set needs \"tileIds\"");
        // Without "tileIds" each tile shows the image tile of its own number: 0, 1, 2 and so on.
        for (uint32_t t = 0; t < imageTiles; ++t)
            e.tileIds.push_back(t);
        return;
    }
    size_t count = 0;
    if (!JsonArray(c, ids, at + ".tileIds", count))
        return;
    for (size_t k = 0; k < count; ++k) {
        int64_t value = 0;
        const std::string where = JsonElement(at + ".tileIds", k);
        if (!JsonInteger(c, json_object_array_get_idx(ids, k), where, 0, UINT32_MAX, value))
            continue;
        // An id past the end is reported but still stored, so the length test below sees the full
        // count; an entry that is no valid integer is left out.
        if (static_cast<uint64_t>(value) >= imageTiles)
            c.Error(where, "image tile " + std::to_string(value) + " is not one of the " + std::to_string(imageTiles));
        e.tileIds.push_back(static_cast<uint32_t>(value));
    }
    // With framesPerTile 4, 12 entries describe 3 tiles, while 10 leave a remainder of 2 and are
    // refused.
    if (e.tileIds.size() % e.framesPerTile != 0)
        c.Error(at + ".tileIds", "holds a number of entries that is not a multiple of framesPerTile");
}
} // namespace

void MkGameReadBackgrounds(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.backgrounds, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at, {"name", "image", "transparent", "smooth", "preload"}))
            return;
        MkGameBackground background;
        background.entry.version = 1;
        if (!ReadName(c, item, at, background.entry))
            return;
        ReadFlag(c, item, at, "transparent", background.entry.transparent);
        ReadFlag(c, item, at, "smooth", background.entry.smooth);
        ReadFlag(c, item, at, "preload", background.entry.preload);
        // The picture is optional: without "image" the background is still added, but one that
        // cannot be read drops the whole item.
        if (json_object* image = JsonGet(item, "image")) {
            SpriteFrameImage picture;
            if (!MkGameReadFrame(c, image, at + ".image", picture))
                return;
            background.image = std::move(picture);
        }
        c.backgrounds.push_back(std::move(background));
    });
}

void MkGameReadTileSets(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.tilesets, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at,
                             {"name", "tileWidth", "tileHeight", "borderX", "borderY", "columns", "tiles", "image",
                              "framesPerTile", "frameTime", "tileIds", "trim"}))
            return;
        MkGameBackground set;
        BackgroundEntry& e = set.entry;
        if (!ReadName(c, item, at, e))
            return;
        // The tile size, borders and columns must be known before ReadTileImage, which checks or
        // cuts the picture by them, and its tile count must be known before ReadTileIds.
        if (!ReadUnsigned(c, item, at, "tileWidth", 1, 4096, e.tileWidth) ||
            !ReadUnsigned(c, item, at, "tileHeight", 1, 4096, e.tileHeight)) {
            c.Error(at, "needs \"tileWidth\" and \"tileHeight\" (1 to 4096)");
            return;
        }
        ReadUnsigned(c, item, at, "borderX", 0, 64, e.borderX);
        ReadUnsigned(c, item, at, "borderY", 0, 64, e.borderY);
        ReadUnsigned(c, item, at, "columns", 1, 4096, e.columns);
        // Set before the read, because ReadUnsigned leaves it alone when the key is absent and
        // ReadTileIds divides by it.
        e.framesPerTile = 1;
        ReadUnsigned(c, item, at, "framesPerTile", 1, 256, e.framesPerTile);
        e.frameTime = 1000000;
        if (json_object* time = JsonGet(item, "frameTime")) {
            int64_t micros = 0;
            if (JsonInteger(c, time, at + ".frameTime", 1, INT32_MAX, micros))
                e.frameTime = micros;
        }
        ReadFlag(c, item, at, "trim", set.trim);
        uint32_t imageTiles = 0;
        if (!ReadTileImage(c, item, at, set, imageTiles))
            return;
        ReadTileIds(c, item, at, e, imageTiles);
        // The position here is not yet the index code sees: MkGameBackgroundIndex adds the number
        // of backgrounds, so after 3 backgrounds the first tile set is 3.
        c.tilesets.push_back(std::move(set));
    });
}
