// The room built-ins of the resource family: registration by game version, the stored settings
// they change, views and cameras by number, duplicates and added instance records.
#include "support/BuiltinHarness.h"
#include "support/ExpectedResult.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/GameFile/GameFile_Version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Exercises the room built-ins on a room table that starts with a single room at index 0, so 5 and
// 9 stand for missing rooms. Setters are called by name and the outcome is read from the stored
// room record, or through the viewport and camera getters. The game version decides which names
// are registered, so the setup saves it and sets it to 2 before the init, and the teardown puts it
// back.
class RoomFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedVersion = g_GameMajorVersion;
        g_GameMajorVersion = 2;
        Function_Free();
        InitRoomFunctions();
        Room_Init();
        Room_Add();
    }
    void TearDown() override
    {
        Room_Free();
        Function_Free();
        g_GameMajorVersion = m_savedVersion;
    }
    // Unpacks an array answer for comparison. Any other kind gives an empty list, so a wrong
    // answer fails the comparison instead of being read as an array.
    static std::vector<double> Numbers(const BuiltinCall& call)
    {
        std::vector<double> numbers;
        if (call.Kind() != KIND_ARRAY)
            return numbers;
        for (int32_t i = 0; i < call.result.pArray->GetLength(); ++i)
            numbers.push_back(call.result.pArray->GetItem(i)->val);
        return numbers;
    }
    int32_t m_savedVersion = 0;
};
} // namespace

TEST_F(RoomFunctions, RegistersTheTopicInOrderWithTheViewFunctionsOnlyForNewerGames)
{
    const RegisteredBuiltins expected = {
        {"room_exists", 1},          {"room_get_name", 1},       {"room_add", 0},
        {"room_duplicate", 1},       {"room_assign", 2},         {"room_set_width", 2},
        {"room_set_height", 2},      {"room_set_persistent", 2}, {"room_set_caption", 2},
        {"room_set_background_color", 3}, {"room_set_background_colour", 3}, {"room_set_view_enabled", 2},
        {"room_set_viewport", 7},    {"room_get_viewport", 2},   {"room_get_camera", 2},
        {"room_set_camera", 3},      {"room_instance_add", 4},   {"room_instance_clear", 1}};
    EXPECT_EQ(RegisteredBuiltinList(), expected);
    // The table is emptied and filled again under the older version, which leaves 14 of the 18
    // names: the viewport and camera functions are the four that go. The teardown restores the
    // version.
    g_GameMajorVersion = 1;
    Function_Free();
    InitRoomFunctions();
    EXPECT_EQ(RegisteredBuiltinList().size(), expected.size() - 4);
}

TEST_F(RoomFunctions, SettersChangeTheStoredRoom)
{
    // Setting the width of missing room 5 is ignored without an error, but assigning from it
    // raises one. The last argument of the background colour call is the flag that shows the
    // colour, here 0.
    RunBuiltinCases({
        {"room_exists", {0}, Num(1)},
        {"room_exists", {5}, Num(0)},
        {"room_get_name", {0}, Str("__newroom0")},
        {"room_get_name", {5}, Str("<undefined>")},
        {"room_set_width", {0, 1234}, Undef()},
        {"room_set_height", {0, -7}, Undef()},
        {"room_set_persistent", {0, 1}, Undef()},
        {"room_set_caption", {0, "Caves"}, Undef()},
        {"room_set_background_colour", {0, 0x123456, 0}, Undef()},
        {"room_set_view_enabled", {0, 1}, Undef()},
        {"room_set_viewport", {0, 3, 1, 10, 20, 300, 200}, Undef()},
        {"room_set_camera", {0, 3, 42}, Undef()},
        {"room_set_width", {5, 10}, Undef()},
        {"room_assign", {0, 5}, Undef("Error assigning a room.")},
    });
    // The topic registers no getters for size, caption or colour, so these are read straight from
    // the record.
    const CRoom* room = Room_Data(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->m_width, 1234);
    // The height is stored as given, even when negative.
    EXPECT_EQ(room->m_height, -7);
    EXPECT_TRUE(room->m_persistent);
    EXPECT_STREQ(room->m_pCaption, "Caves");
    EXPECT_EQ(room->m_colour, 0x123456u);
    EXPECT_FALSE(room->m_showColour);
    EXPECT_TRUE(room->m_viewsEnabled);
    // The five values after the room and view number come back in the order they were set.
    EXPECT_EQ(Numbers(CallBuiltin("room_get_viewport", {0, 3})), (std::vector<double>{1, 10, 20, 300, 200}));
    EXPECT_EQ(CallBuiltin("room_get_camera", {0, 3}).Number(), 42);
}

TEST_F(RoomFunctions, ViewsOutsideTheEightAndMissingRoomsAnswerDefaults)
{
    // Views are numbered 0 to 7, so 8 is the first one outside. The answer is still an array of
    // five zeros, so a script can index it as usual.
    EXPECT_EQ(Numbers(CallBuiltin("room_get_viewport", {0, 8})), (std::vector<double>(5, 0.0)));
    EXPECT_EQ(Numbers(CallBuiltin("room_get_viewport", {9, 0})), (std::vector<double>(5, 0.0)));
    RunBuiltinCases({
        {"room_get_camera", {0, -1}, Num(-1)},
        {"room_get_camera", {9, 0}, Num(-1)},
        {"room_set_viewport", {0, 8, 1, 1, 1, 1, 1}, Undef()},
        {"room_duplicate", {9}, Num(-1)},
    });
    // The failed duplicate must not have added a room.
    EXPECT_EQ(Room_Count(), 1u);
}

TEST_F(RoomFunctions, DuplicatesAndInstanceRecordsAreStoredForTheNextStart)
{
    // The width is changed before the copy is made, so finding 800 in room 1 shows that the stored
    // settings are copied.
    RunBuiltinCases({{"room_set_width", {0, 800}, Undef()}, {"room_duplicate", {0}, Num(1)}});
    EXPECT_EQ(Room_Data(1)->m_width, 800);
    // The name is not copied: the new room is named after its own index.
    EXPECT_STREQ(Room_GetName(1), "__newroom1");
    // This call uses up one id, so the record added next must get the one after it. No other id
    // may be taken in between.
    const int32_t next = Room_NewInstanceId() + 1;
    const BuiltinCall added = CallBuiltin("room_instance_add", {1, 10.9, -3.7, 2});
    ASSERT_EQ(added.Kind(), uint32_t(KIND_REF));
    // The answer is a reference whose low 32 bits hold the instance id; the mask removes the rest.
    EXPECT_EQ(static_cast<int32_t>(added.result.v64 & 0xFFFFFFFF), next);
    const RoomInstanceRecord& record = Room_Data(1)->m_pDataInstances->back();
    // Positions lose their fraction towards zero: 10.9 becomes 10 and -3.7 becomes -3, where
    // rounding down would give -4.
    EXPECT_EQ(record.x, 10);
    EXPECT_EQ(record.y, -3);
    EXPECT_EQ(record.objectIndex, 2);
    EXPECT_EQ(record.id, next);
    // The source keeps its own records; clearing does nothing.
    EXPECT_TRUE(Room_Data(0)->m_pDataInstances == nullptr || Room_Data(0)->m_pDataInstances->empty());
    CallBuiltin("room_instance_clear", {1});
    EXPECT_EQ(Room_Data(1)->m_pDataInstances->size(), 1u);
    const BuiltinCall missing = CallBuiltin("room_instance_add", {9, 0, 0, 0});
    // A missing room still answers a value with an id in its low half, and that id is -1.
    EXPECT_EQ(static_cast<int32_t>(missing.result.v64 & 0xFFFFFFFF), -1);
}
