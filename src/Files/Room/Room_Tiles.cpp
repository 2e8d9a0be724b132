/*
 * Keeps a room's list of single tiles: adds, finds, sorts and deletes them, and changes those that
 * share a depth together. Tiles are addressed by their index in m_tiles, which sorting and erasing
 * shift, while a tile's id stays with it. m_tileIndexCache remembers an index between calls as a
 * hint, and FindTile checks it against the id before using it. Depths are matched by exact float
 * equality.
 */
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"

#include <algorithm>

namespace {
struct TileRect {
    float left, top, right, bottom;
};

// A negative scale puts the far corner before the position, so the corners are ordered here: x
// 100, width 16 and xscale -2 give x2 = 68 and a rectangle from 68 to 100.
TileRect RectOf(const RoomTile& tile)
{
    const float x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
    const float y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
    return {std::min(tile.x, x2), std::min(tile.y, y2), std::max(tile.x, x2), std::max(tile.y, y2)};
}

bool Contains(const RoomTile& tile, float x, float y)
{
    const TileRect r = RectOf(tile);
    // The right and bottom edges are outside, so of two tiles spanning 0 to 16 and 16 to 32 a
    // point at 16 hits just the second. A tile of zero width or height contains no point.
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

void ReleaseWhenEmpty(std::vector<RoomTile>& tiles)
{
    if (tiles.empty())
        tiles.shrink_to_fit();
}

// Runs the change on every tile at the depth.
template <typename Change> void ForTilesAt(std::vector<RoomTile>& tiles, float depth, Change change)
{
    for (RoomTile& tile : tiles)
        if (tile.depth == depth)
            change(tile);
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
    // The record packs alpha above the 24 colour bits: 0x80FFFFFF becomes blend 0xFFFFFF and alpha
    // 128 / 255, about 0.5.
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
    // Stops at the first tile deeper than the one before it, so a list already in order costs one
    // pass and no swaps.
    for (size_t i = 1; i < tiles.size() && ordered; ++i)
        ordered = !(tiles[i].depth > tiles[i - 1].depth);
    if (ordered)
        return;
    // Largest depth first; tiles of equal depth keep their order.
    for (size_t i = 1; i < tiles.size(); ++i)
        for (size_t j = i; j > 0 && tiles[j].depth > tiles[j - 1].depth; --j)
            std::swap(tiles[j], tiles[j - 1]);
}

int32_t CRoom::AddTile(const RoomTile& tile)
{
    // Room for ten more is reserved at a time. This can move the storage before the copy below is
    // made, so the argument must not refer to an element of m_tiles.
    if (m_tiles.size() == m_tiles.capacity())
        m_tiles.reserve(m_tiles.size() + 10);
    m_tiles.push_back(tile);
    Room_SetLastTileId(Room_GetLastTileId() + 1);
    // The id carried by the argument is replaced with the next one from the room-wide counter. The
    // return value is the index, not this id.
    m_tiles.back().id = Room_GetLastTileId();
    m_tileIndexCache = static_cast<int32_t>(m_tiles.size() - 1);
    return m_tileIndexCache;
}

int32_t CRoom::FindTile(int32_t id)
{
    // Deleting or sorting may have left the cached index past the end or on another tile, hence
    // both the bounds and the id test.
    if (m_tileIndexCache >= 0 && static_cast<size_t>(m_tileIndexCache) < m_tiles.size() &&
        m_tiles[static_cast<size_t>(m_tileIndexCache)].id == id)
        return m_tileIndexCache;
    for (size_t i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i].id == id) {
            m_tileIndexCache = static_cast<int32_t>(i);
            return m_tileIndexCache;
        }
    return -1;
}

int32_t CRoom::FindTileAt(float depth, float x, float y) const
{
    int32_t found = -1;
    float best = 0.0f;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const RoomTile& tile = m_tiles[i];
        if (tile.depth != depth || !Contains(tile, x, y))
            continue;
        const TileRect r = RectOf(tile);
        const float dx = (r.left + r.right) / 2.0f - x;
        const float dy = (r.top + r.bottom) / 2.0f - y;
        const float distance = dx * dx + dy * dy;
        // The first hit is taken whatever its distance, as best holds nothing yet. Squared
        // distances are enough for comparing, and on a tie the earlier tile stays.
        if (found < 0 || distance < best) {
            found = static_cast<int32_t>(i);
            best = distance;
        }
    }
    return found;
}

void CRoom::DeleteTile(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_tiles.size())
        return;
    // Later tiles move down by one, so indices a caller kept from before may now name other tiles.
    m_tiles.erase(m_tiles.begin() + index);
    ReleaseWhenEmpty(m_tiles);
}

void CRoom::DeleteTilesAt(float depth, float x, float y)
{
    std::erase_if(m_tiles, [&](const RoomTile& tile) { return tile.depth == depth && Contains(tile, x, y); });
    ReleaseWhenEmpty(m_tiles);
}

void CRoom::DeleteTileLayer(float depth)
{
    std::erase_if(m_tiles, [depth](const RoomTile& tile) { return tile.depth == depth; });
    ReleaseWhenEmpty(m_tiles);
}

void CRoom::HideTileLayer(float depth)
{
    ForTilesAt(m_tiles, depth, [](RoomTile& tile) { tile.visible = false; });
}

void CRoom::ShowTileLayer(float depth)
{
    ForTilesAt(m_tiles, depth, [](RoomTile& tile) { tile.visible = true; });
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy)
{
    ForTilesAt(m_tiles, depth, [dx, dy](RoomTile& tile) {
        tile.x += dx;
        tile.y += dy;
    });
}

void CRoom::ChangeTileDepth(float oldDepth, float newDepth)
{
    // The tiles keep their places in the list, so the depth order holds again only after
    // SortTiles. Those moved onto a depth already in use can no longer be told apart from it by
    // depth.
    ForTilesAt(m_tiles, oldDepth, [newDepth](RoomTile& tile) { tile.depth = newDepth; });
}

void CRoom::ClearTiles()
{
    m_tiles.clear();
    m_tiles.shrink_to_fit();
    m_tileIndexCache = -1;
}

void CRoom::ClearDataTiles()
{
    // A fresh empty set is put in place instead of clearing the old one, so another holder of the
    // old shared pointer keeps its records.
    m_pDataTiles = std::make_shared<RoomTileRecords>();
}
