#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"

#include <algorithm>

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
