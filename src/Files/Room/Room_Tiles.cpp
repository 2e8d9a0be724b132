#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"

#include <algorithm>

namespace {
struct TileRect {
    float left, top, right, bottom;
};

TileRect RectOf(const RoomTile& tile)
{
    const float x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
    const float y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
    return {std::min(tile.x, x2), std::min(tile.y, y2), std::max(tile.x, x2), std::max(tile.y, y2)};
}

bool Contains(const RoomTile& tile, float x, float y)
{
    const TileRect r = RectOf(tile);
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

void ReleaseWhenEmpty(std::vector<RoomTile>& tiles)
{
    if (tiles.empty())
        tiles.shrink_to_fit();
}
} // namespace

RoomTile RoomTile_FromRecord(const RoomTileRecord& record)
{
    RoomTile tile;
    tile.x = static_cast<float>(record.x);
    tile.y = static_cast<float>(record.y);
    tile.background = record.background;
    tile.left = record.left;
    tile.top = record.top;
    tile.width = record.width;
    tile.height = record.height;
    tile.depth = static_cast<float>(record.depth);
    tile.id = record.id;
    tile.xscale = record.xscale;
    tile.yscale = record.yscale;
    tile.blend = record.colour & 0xFFFFFFu;
    tile.alpha = static_cast<float>(record.colour >> 24) / 255.0f;
    tile.visible = true;
    return tile;
}

void CRoom::SortTiles(CRoom* room)
{
    if (room == nullptr || room->m_tiles.size() < 2)
        return;
    std::vector<RoomTile>& tiles = room->m_tiles;
    bool ordered = true;
    for (size_t i = 1; i < tiles.size() && ordered; ++i)
        ordered = !(tiles[i].depth > tiles[i - 1].depth);
    if (ordered)
        return;
    // Largest depth first; tiles of equal depth keep their order.
    for (size_t i = 1; i < tiles.size(); ++i)
        for (size_t j = i; j > 0 && tiles[j].depth > tiles[j - 1].depth; --j)
            std::swap(tiles[j], tiles[j - 1]);
}

void CRoom::ClearTiles()
{
    m_tiles.clear();
    m_tiles.shrink_to_fit();
    m_tileIndexCache = -1;
}
