/*
 * Writes background and tile-set records and prepares the images they show. TileSetImage joins
 * tiles into one picture, and BackgroundSheet::Fill can put such a picture on a texture page and
 * store the entry's label in the background. Fill has to run before WriteBackgrounds, which reads
 * that label and writes 0 when there is none.
 */
#include "support/GameFileBuilder_Background.h"

#include <algorithm>
#include <stdexcept>

void WriteBackgrounds(GameFileBuilder& b, const std::vector<std::optional<BackgroundEntry>>& backgrounds)
{
    b.BeginChunk("BGND");
    std::vector<GameFileBuilder::Label> records;
    // The value for an empty background is a filler that could equal a real label; both loops
    // below test the background before they use it.
    for (const std::optional<BackgroundEntry>& background : backgrounds)
        records.push_back(background ? b.NewLabel() : GameFileBuilder::Label{});
    b.U32(static_cast<uint32_t>(backgrounds.size()));
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        if (backgrounds[i])
            b.Offset(records[i]);
        else
            b.U32(0);
    }
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        if (!backgrounds[i])
            continue;
        const BackgroundEntry& e = *backgrounds[i];
        b.Align(4);
        b.Place(records[i]);
        b.OptionalStringOffset(e.name);
        b.U32(e.transparent ? 1 : 0);
        b.U32(e.smooth ? 1 : 0);
        b.U32(e.preload ? 1 : 0);
        if (e.entry)
            b.Offset(*e.entry);
        else
            b.U32(0);
        b.U32(e.version);
        // An older record ends here, without the tile-set fields.
        if (e.version < 2)
            continue;
        const uint32_t frames = e.framesPerTile;
        // 12 ids at 3 frames per tile make 4 tiles. The division drops a remainder, and 0 frames
        // give a count of 0.
        const auto count = frames != 0 ? static_cast<uint32_t>(e.tileIds.size() / frames) : 0u;
        for (uint32_t value : {e.tileWidth, e.tileHeight, e.borderX, e.borderY, e.columns, frames,
                               e.declaredTileCount.value_or(count), 0u})
            b.U32(value);
        b.U64(static_cast<uint64_t>(e.frameTime));
        // The ids are written in full, whatever tile count was declared above.
        for (uint32_t id : e.tileIds)
            b.U32(id);
    }
    b.Align(4);
    b.EndChunk();
}

SpriteFrameImage TileSetImage(const std::vector<SpriteFrameImage>& tiles, uint32_t columns, uint32_t borderX,
                              uint32_t borderY)
{
    if (tiles.empty() || columns == 0)
        throw std::invalid_argument("a tile set image needs tiles and columns");
    const int32_t tw = tiles[0].width, th = tiles[0].height;
    for (const SpriteFrameImage& tile : tiles)
        if (tile.width != tw || tile.height != th || tile.pixels.size() != static_cast<size_t>(tw) * th)
            throw std::invalid_argument("tile set tiles must all have the same size and their pixels");
    const auto bx = static_cast<int32_t>(borderX), by = static_cast<int32_t>(borderY);
    const auto cols = static_cast<int32_t>(columns);
    // Rounds up, so 5 tiles in 2 columns take 3 rows. The cell left over keeps the zero pixels
    // from the assign below.
    const auto rows = static_cast<int32_t>((tiles.size() + columns - 1) / columns);
    // A cell holds the tile and a border on both sides: 16 pixels with a border of 2 make a step
    // of 20.
    const int32_t stepX = tw + 2 * bx, stepY = th + 2 * by;
    SpriteFrameImage image;
    image.width = stepX * cols;
    image.height = stepY * rows;
    image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
    for (size_t t = 0; t < tiles.size(); ++t) {
        const int32_t left = static_cast<int32_t>(t % columns) * stepX, top = static_cast<int32_t>(t / columns) * stepY;
        for (int32_t y = 0; y < stepY; ++y)
            for (int32_t x = 0; x < stepX; ++x) {
                // Clamping is what repeats the edge. With a 16-pixel tile and a border of 2, x of
                // 0 and 1 read column 0, x of 2 to 17 read columns 0 to 15, and x of 18 and 19
                // read column 15.
                const int32_t sx = std::clamp(x - bx, 0, tw - 1), sy = std::clamp(y - by, 0, th - 1);
                image.pixels[static_cast<size_t>((top + y) * image.width + left + x)] =
                    tiles[t].pixels[static_cast<size_t>(sy * tw + sx)];
            }
    }
    return image;
}

void BackgroundSheet::Fill(BackgroundEntry& background, const SpriteFrameImage& image, bool trim)
{
    if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) || image.width <= 0)
        throw std::invalid_argument("a background image needs its pixels");
    int32_t left = 0, top = 0, right = image.width - 1, bottom = image.height - 1;
    if (trim) {
        const std::array<int32_t, 4> box = SpriteBoundingBox({image}, 0);
        // The whole image is kept when the box is inverted or all zeros. A box of all zeros could
        // also mean the single pixel at the top left, and that image is then left untrimmed.
        if (box[2] >= box[0] && box != std::array<int32_t, 4>{0, 0, 0, 0}) {
            left = box[0];
            top = box[1];
            right = box[2];
            bottom = box[3];
        }
    }
    // Both ends belong to the box, hence the + 1. In a 64-pixel-wide image a box from 10 to 29
    // gives a width of 20, and the entry gets offsetX 10 and fullWidth 64.
    const int32_t width = right - left + 1, height = bottom - top + 1;
    std::vector<uint32_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            texels[static_cast<size_t>(y * width + x)] =
                image.pixels[static_cast<size_t>((top + y) * image.width + left + x)];
    TexturePageEntryRecord entry;
    entry.width = entry.cropWidth = static_cast<int16_t>(width);
    entry.height = entry.cropHeight = static_cast<int16_t>(height);
    entry.offsetX = static_cast<int16_t>(left);
    entry.offsetY = static_cast<int16_t>(top);
    entry.fullWidth = static_cast<int16_t>(image.width);
    entry.fullHeight = static_cast<int16_t>(image.height);
    // The index the page will have once it is appended below, so nothing may be added to pages in
    // between.
    entry.page = static_cast<int16_t>(pages.size());
    background.entry = entries.Add(builder, entry);
    TexturePageRecord record;
    record.blob = RawPageBlob(static_cast<uint32_t>(width), static_cast<uint32_t>(height), texels);
    pages.push_back(std::move(record));
}
