/*
 * Runs the debugger's frame-state command against a small loaded game and checks the words at the
 * end of its reply. FrameWords builds the request and returns the reply as 32-bit words; the tests
 * compare only the tail, so fields before it can change freely. The data-structure tables are
 * shared by the whole process, so the test that counts them empties them before and after.
 */
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_Inspect.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// The frame-state reply (sub-command 11) to the flags, while the game runs.
std::vector<uint32_t> FrameWords(int32_t flags)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &flags, 4);
    DebugRequest request(bytes, sizeof(bytes));
    IBuffer buffer(0, BUFFER_GROW, 1);
    Debug_ReadCommand(11, &buffer, request);
    // The position after the command is the reply's length in bytes; four bytes make one word.
    std::vector<uint32_t> words(buffer.m_Position / 4);
    std::memcpy(words.data(), buffer.m_pData, words.size() * 4);
    return words;
}
} // namespace

TEST(DebugFrame, ListsTheCurrentRoomsInstancesInListOrder)
{
    InstanceGame game;
    game.objects = {ObjectEntry{}, ObjectEntry{}};
    game.objects[0]->name = "First";
    game.objects[1]->name = "Second";
    ASSERT_TRUE(game.Load());
    CInstance* a = game.room->CreateInstanceDepth(0, 0, 5, 1);
    CInstance* b = game.room->CreateInstanceDepth(0, 0, -5, 0);
    CInstance* destroyed = game.room->CreateInstanceDepth(0, 0, 9, 0);
    destroyed->m_instanceFlags |= INSTANCE_DESTROYED; // still on the list until the step ends

    const std::vector<uint32_t> off = FrameWords(0);
    const std::vector<uint32_t> on = FrameWords(1);
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(off.back(), 0u); // a count of 0 with the flag off
    // Three instances add an id and an object index each, hence six words. The count word is there
    // with the flag on or off.
    ASSERT_EQ(on.size(), off.size() + 6);
    const std::vector<uint32_t> tail(on.end() - 7, on.end());
    // The list runs by rising depth, not by creation: b at -5, a at 5, then the destroyed one at
    // 9.
    EXPECT_EQ(tail,
              (std::vector<uint32_t>{3, uint32_t(b->m_id), 0, uint32_t(a->m_id), 1, uint32_t(destroyed->m_id), 0}));
}

TEST(DebugFrame, CountsTheSlotsOfEveryKindOfDataStructure)
{
    InstanceGame game;
    ASSERT_TRUE(game.Load());
    // Structures left by an earlier test would raise the counts.
    DS_FreeAll();
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_GE(CreateDsList(), 0);
    ASSERT_GE(DsStackTable().Add(new CDS_Stack()), 0);
    ASSERT_GE(CreateDsMap(0), 0);
    ASSERT_GE(CreateDsMap(0), 0);
    // Two maps were made and one is destroyed, but the reply must still say 2 because it counts
    // slots, not live maps.
    DestroyDsMap(1); // its slot stays handed out
    ASSERT_GE(DsPriorityTable().Add(new CDS_Priority()), 0);
    ASSERT_GE(CreateDsGrid(1, 1), 0);

    const std::vector<uint32_t> words = FrameWords(0);
    DS_FreeAll();
    // lists, stacks, maps, queues, priorities, grids; then the room-instance count (flag off)
    ASSERT_GE(words.size(), 7u);
    EXPECT_EQ(std::vector<uint32_t>(words.end() - 7, words.end()), (std::vector<uint32_t>{3, 1, 2, 0, 1, 1, 0}));
}
