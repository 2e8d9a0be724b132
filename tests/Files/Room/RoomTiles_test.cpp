#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
RoomTile Tile(float x, float y, int32_t size, float depth, float xscale = 1.0f, float yscale = 1.0f)
{
    RoomTile t;
    t.x = x;
    t.y = y;
    t.width = t.height = size;
    t.depth = depth;
    t.xscale = xscale;
    t.yscale = yscale;
    return t;
}

std::vector<int32_t> IdsOf(const CRoom& room)
{
    std::vector<int32_t> ids;
    for (const RoomTile& tile : room.m_tiles)
        ids.push_back(tile.id);
    return ids;
}

// Keeps the game-wide last tile id as a test found it.
class RoomTiles : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedLastId = Room_GetLastTileId();
        Room_SetLastTileId(1000);
    }
    void TearDown() override { Room_SetLastTileId(m_savedLastId); }

    // Four tiles: 0 and 1 share a centre at depth 1, 2 runs left from x 40 (xscale -2) at depth 1,
    // 3 covers them all at depth 2. Their ids are 1001 to 1004.
    void AddFour()
    {
        room.AddTile(Tile(0, 0, 32, 1));
        room.AddTile(Tile(8, 8, 16, 1));
        room.AddTile(Tile(40, 0, 10, 1, -2));
        room.AddTile(Tile(0, 0, 64, 2));
    }

    CRoom room;

private:
    int32_t m_savedLastId = 0;
};
} // namespace

TEST_F(RoomTiles, AddTakesTheNextIdCachesItsIndexAndGrowsByTen)
{
    for (int32_t i = 0; i < 11; ++i) {
        RoomTile tile = Tile(0, 0, 8, 0);
        tile.id = 77; // replaced by the next id
        EXPECT_EQ(room.AddTile(tile), i);
        EXPECT_EQ(room.m_tileIndexCache, i);
        EXPECT_EQ(room.m_tiles.back().id, 1001 + i);
        if (i == 0) {
            EXPECT_EQ(room.m_tiles.capacity(), 10u);
        }
    }
    EXPECT_EQ(room.m_tiles.capacity(), 20u) << "full at ten, room for ten more";
    EXPECT_EQ(Room_GetLastTileId(), 1011);
}

TEST_F(RoomTiles, FindByIdUsesAndRenewsTheCache)
{
    AddFour();
    EXPECT_EQ(room.m_tileIndexCache, 3);
    struct Case {
        int32_t id;
        int32_t index;
        int32_t cacheAfter;
    };
    const Case cases[] = {
        {1004, 3, 3},               // the cached index
        {1002, 1, 1},               // searched, cached
        {1001, 0, 0},  {-5, -1, 0}, // not found: the cache stays
        {1005, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(room.FindTile(c.id), c.index);
        EXPECT_EQ(room.m_tileIndexCache, c.cacheAfter);
    }
    // A cache left pointing past the end after a delete is not trusted.
    room.m_tileIndexCache = 3;
    room.DeleteTile(3);
    EXPECT_EQ(room.FindTile(1004), -1);
    EXPECT_EQ(room.FindTile(1003), 2);
}

TEST_F(RoomTiles, FindAtTakesTheNearestCentreOfTheDepth)
{
    AddFour();
    struct Case {
        float depth, x, y;
        int32_t index;
    };
    const Case cases[] = {
        {1, 16, 16, 0},                 // tiles 0 and 1 share the centre: the earlier wins
        {1, 20, 20, 0},                 // inside both, off centre: still equally near
        {1, 25, 5, 2},                  // tile 2 runs from 20 to 40
        {1, 40, 5, -1},                 // right edges are outside
        {1, 32, 31, -1},                // tile 0 ends at 32, tile 2 at y 10
        {1, 0, 0, 0},                   // left and top edges are inside
        {2, 63, 63, 3},  {3, 1, 1, -1}, // no tile at the depth
        {1, -1, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " " << c.x << "," << c.y);
        EXPECT_EQ(room.FindTileAt(c.depth, c.x, c.y), c.index);
    }
    // A nearer centre wins over an earlier tile.
    room.AddTile(Tile(20, 20, 4, 1)); // index 4, centre 22,22
    EXPECT_EQ(room.FindTileAt(1, 21, 21), 4);
}

TEST_F(RoomTiles, DeletesKeepTheOrderOfTheRestAndReleaseTheStorageWhenEmpty)
{
    AddFour();
    room.DeleteTile(7);
    room.DeleteTile(-1);
    EXPECT_EQ(IdsOf(room), (std::vector<int32_t>{1001, 1002, 1003, 1004}));
    room.DeleteTilesAt(1, 20, 20); // tiles 0 and 1 hold it; 2 ends at y 10, 3 is at depth 2
    EXPECT_EQ(IdsOf(room), (std::vector<int32_t>{1003, 1004}));
    room.DeleteTile(0);
    EXPECT_EQ(IdsOf(room), (std::vector<int32_t>{1004}));
    room.DeleteTileLayer(5);
    EXPECT_EQ(room.m_tiles.size(), 1u);
    room.DeleteTileLayer(2);
    EXPECT_TRUE(room.m_tiles.empty());
    EXPECT_EQ(room.m_tiles.capacity(), 0u);

    for (const auto& removeAll : std::vector<void (*)(CRoom&)>{
             [](CRoom& r) { r.DeleteTile(0); },
             [](CRoom& r) { r.DeleteTilesAt(9, 1, 1); },
         }) {
        room.AddTile(Tile(0, 0, 4, 9));
        removeAll(room);
        EXPECT_TRUE(room.m_tiles.empty());
        EXPECT_EQ(room.m_tiles.capacity(), 0u);
    }
}

TEST_F(RoomTiles, LayerOperationsTouchOnlyTheTilesAtTheDepth)
{
    AddFour();
    room.HideTileLayer(1);
    EXPECT_EQ((std::vector<bool>{room.m_tiles[0].visible, room.m_tiles[2].visible, room.m_tiles[3].visible}),
              (std::vector<bool>{false, false, true}));
    room.ShowTileLayer(1);
    EXPECT_TRUE(room.m_tiles[0].visible && room.m_tiles[1].visible && room.m_tiles[2].visible);

    room.ShiftTileLayer(1, 5, -2);
    EXPECT_EQ(room.m_tiles[1].x, 13.0f);
    EXPECT_EQ(room.m_tiles[1].y, 6.0f);
    EXPECT_EQ(room.m_tiles[3].x, 0.0f) << "another depth stays";

    room.ChangeTileDepth(2, 1);
    room.ChangeTileDepth(7, 1);
    for (const RoomTile& tile : room.m_tiles)
        EXPECT_EQ(tile.depth, 1.0f);
    room.DeleteTileLayer(1);
    EXPECT_TRUE(room.m_tiles.empty());
}

TEST_F(RoomTiles, ClearingTheRunningAndTheDataTiles)
{
    AddFour();
    room.ClearTiles();
    EXPECT_TRUE(room.m_tiles.empty());
    EXPECT_EQ(room.m_tiles.capacity(), 0u);
    EXPECT_EQ(room.m_tileIndexCache, -1);

    // A copy shares its template's records; clearing gives it a new empty list of its own.
    auto shared = std::make_shared<RoomTileRecords>(2);
    room.m_pDataTiles = shared;
    room.ClearDataTiles();
    ASSERT_NE(room.m_pDataTiles, nullptr);
    EXPECT_NE(room.m_pDataTiles, shared);
    EXPECT_TRUE(room.m_pDataTiles->empty());
    EXPECT_EQ(shared->size(), 2u);
}
