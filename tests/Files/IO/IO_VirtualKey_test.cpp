// Virtual keys against the pointer of device 0: what a left button held over them does to the
// frame's keys and buttons, frame after frame, as the main loop copies the pointer table.
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/IO/IO_VirtualKey.h"

#include <gtest/gtest.h>

namespace {
constexpr int32_t kKey = 'K';

class VirtualKeys : public testing::Test {
protected:
    void SetUp() override
    {
        VirtualKey_Init();
        IO_ResetState();
        Frame();
    }
    // The button is let go and one frame runs while the table still exists; only then are the
    // table and the input state dropped.
    void TearDown() override
    {
        IO_OnMouseButtonUp(1, 0, 0);
        Frame();
        VirtualKey_Free();
        IO_ResetState();
    }
    // One main-loop turn: the pointer table is copied, then the frame's input update runs.
    static void Frame()
    {
        IO_CopyPointerRecords();
        IO_Update();
    }
    // Adds a key as virtual_key_add does; the handle is index + 1.
    static VirtualKey* Add(int32_t x, int32_t y, int32_t w, int32_t h, int32_t code)
    {
        VirtualKey* key = VirtualKey_FindFree();
        key->left = x;
        key->top = y;
        key->width = w;
        key->height = h;
        key->right = x + w;
        key->bottom = y + h;
        key->keyCode = code;
        key->mouseButton = 0;
        key->flags = VIRTUAL_KEY_IN_USE;
        return key;
    }
};

struct Seen {
    bool down, pressed, released;
};

Seen Key(int32_t key)
{
    return {IO_Key_Down(key), IO_Key_Pressed(key), IO_Key_Released(key)};
}

void Expect(Seen seen, Seen expected)
{
    EXPECT_EQ(seen.down, expected.down);
    EXPECT_EQ(seen.pressed, expected.pressed);
    EXPECT_EQ(seen.released, expected.released);
}
} // namespace

TEST_F(VirtualKeys, PointerHeldOnAKeyPressesHoldsAndReleasesIt)
{
    Add(10, 10, 20, 20, kKey); // hidden keys respond too
    IO_OnMouseButtonDown(1, 15, 15);
    // A button event reaches the pointer table at once, so the copy at the start of this frame
    // already has it. The first frame shows the key as pressed but not yet held, and later frames
    // show it as held.
    Frame();
    Expect(Key(kKey), {false, true, false});
    Frame();
    Expect(Key(kKey), {true, false, false});
    Frame();
    Expect(Key(kKey), {true, false, false});
    // A move reaches the pointer table in the frame's input update, after the main loop copied it:
    // the keys see it one frame later.
    IO_OnMouseMove(50, 50);
    Frame();
    Expect(Key(kKey), {true, false, false});
    Frame();
    Expect(Key(kKey), {false, false, true});
    IO_OnMouseMove(29, 29); // the right and bottom edges are outside, the point just inside is in
    // The first frame takes in the move, the second copies it and hits the key. The key spans 10
    // to 30, so 29 is the last point inside.
    Frame();
    Frame();
    Expect(Key(kKey), {false, true, false});
    IO_OnMouseButtonUp(1, 29, 29);
    Frame();
    Expect(Key(kKey), {false, false, true});
    Frame();
    Expect(Key(kKey), {false, false, false});
}

TEST_F(VirtualKeys, OverlappingKeysBothRespondAndKeyCodeZeroPressesAButton)
{
    // The squares reach from 0 to 40 and from 20 to 60, so the point 30, 30 lies in both.
    Add(0, 0, 40, 40, kKey);
    VirtualKey* button = Add(20, 20, 40, 40, 0);
    button->mouseButton = 2;
    IO_OnMouseButtonDown(1, 30, 30);
    Frame();
    EXPECT_TRUE(IO_Key_Pressed(kKey));
    EXPECT_EQ(IO_Button_Pressed(2, 0), 1);
    Frame();
    EXPECT_EQ(IO_Button_Down(2, 0), 1);
    EXPECT_EQ(IO_Button_Pressed(2, 0), 0);
}

TEST_F(VirtualKeys, OnlyTheFirst32RecordsCanBeHit)
{
    // The fillers take the indices 0 to 31 and lie away from the pointer. The next key gets index
    // 32 and is not hit, although the pointer is inside it.
    for (int32_t i = 0; i < 32; ++i)
        Add(100, 100, 1, 1, 'A');
    VirtualKey* late = Add(0, 0, 50, 50, kKey);
    EXPECT_EQ(late->index, 32);
    IO_OnMouseButtonDown(1, 5, 5);
    Frame();
    Frame();
    Expect(Key(kKey), {false, false, false});
}

TEST_F(VirtualKeys, TheTableFillsAndClearsAtRoomEnd)
{
    for (int32_t i = 0; i < VIRTUAL_KEY_COUNT; ++i)
        ASSERT_NE(Add(0, 0, 1, 1, kKey), nullptr);
    EXPECT_EQ(VirtualKey_FindFree(), nullptr);
    // In a full table the deleted record is the only free one, so the search must return it. The
    // two deletes after it use indices just outside the table and must do nothing.
    VirtualKey_Delete(5);
    EXPECT_EQ(VirtualKey_FindFree(), VirtualKey_Get(5));
    VirtualKey_Delete(-1);
    VirtualKey_Delete(VIRTUAL_KEY_COUNT);
    VirtualKey_ClearAll();
    EXPECT_EQ(VirtualKey_FindFree(), VirtualKey_Get(0));
    // Every key of the full table covered this point, so a press here would mean that a record
    // survived the clear.
    IO_OnMouseButtonDown(1, 0, 0);
    Frame();
    EXPECT_FALSE(IO_Key_Pressed(kKey));
}

TEST_F(VirtualKeys, TheFramesPassesStopAfterTheHighestRecordHandedOut)
{
    EXPECT_EQ(VirtualKey_HandedOut(), 0) << "a game without virtual keys has none to look at";
    Add(0, 0, 1, 1, kKey);
    Add(0, 0, 1, 1, kKey);
    EXPECT_EQ(VirtualKey_HandedOut(), 2);
    VirtualKey_Delete(1);
    EXPECT_EQ(VirtualKey_HandedOut(), 2) << "a deleted record may be shown again through its handle";
    // Asking for index 40 raises the count to 41, the index plus one, though nothing was added
    // there. An index outside the table returns null and leaves the count alone.
    ASSERT_NE(VirtualKey_Get(40), nullptr);
    EXPECT_EQ(VirtualKey_HandedOut(), 41) << "a record handed out by index may be changed by its holder";
    EXPECT_EQ(VirtualKey_Get(VIRTUAL_KEY_COUNT), nullptr);
    EXPECT_EQ(VirtualKey_HandedOut(), 41);
    VirtualKey_ClearAll();
    EXPECT_EQ(VirtualKey_HandedOut(), 0);
}

TEST_F(VirtualKeys, AKeyChangedThroughItsIndexAloneStillResponds)
{
    VirtualKey* key = VirtualKey_Get(3);
    // Only the edges are set, not width and height, and the key still responds: the hit goes by
    // the edges.
    key->left = key->top = 0;
    key->right = key->bottom = 10;
    key->keyCode = kKey;
    key->flags = VIRTUAL_KEY_IN_USE;
    IO_OnMouseButtonDown(1, 5, 5);
    Frame();
    Expect(Key(kKey), {false, true, false});
}

TEST_F(VirtualKeys, ClearingTheTableWhileHeldReleasesNothingAndForgetsTheHit)
{
    Add(0, 0, 10, 10, kKey);
    IO_OnMouseButtonDown(1, 5, 5);
    Frame();
    Frame();
    Expect(Key(kKey), {true, false, false});
    // The key simply stops being held and gets no release edge. The left button stays down
    // throughout, so the key added afterwards is pressed without a new click.
    VirtualKey_ClearAll();
    Frame();
    Expect(Key(kKey), {false, false, false});
    Add(0, 0, 10, 10, kKey);
    Frame();
    SCOPED_TRACE("the hit of before the clear is forgotten: the new key is pressed");
    Expect(Key(kKey), {false, true, false});
}

TEST(PointerRecords, RecordZeroFollowsTheLeftButtonOfDeviceZero)
{
    // There is no fixture here, so the test resets the shared state itself and lets both buttons
    // go before it ends.
    IO_ResetState();
    // Button 2 leaves the record at 0, since only the left button counts as a pointer that is
    // down.
    IO_OnMouseButtonDown(2, 7, 8);
    IO_CopyPointerRecords();
    EXPECT_EQ(IO_FramePointerRecords()[0].state, 0);
    IO_OnMouseButtonDown(1, 7, 8);
    EXPECT_EQ(IO_FramePointerRecords()[0].state, 0) << "the frame table changes only when copied";
    IO_CopyPointerRecords();
    EXPECT_EQ(IO_FramePointerRecords()[0].state, IO_POINTER_DOWN);
    EXPECT_EQ(IO_FramePointerRecords()[0].x, 7);
    IO_OnMouseMove(9, 10);
    // A move needs the update before the copy, while the button events above and below reach the
    // copy without one.
    IO_Update();
    IO_CopyPointerRecords();
    EXPECT_EQ(IO_FramePointerRecords()[0].x, 9);
    EXPECT_EQ(IO_FramePointerRecords()[0].y, 10);
    IO_OnMouseButtonUp(1, 9, 10);
    IO_CopyPointerRecords();
    EXPECT_EQ(IO_FramePointerRecords()[0].state, 0);
    IO_OnMouseButtonUp(2, 9, 10);
    IO_Update();
}

TEST(PointerRecords, ClearingLeavesDevicesOneToNine)
{
    IO_ResetState();
    IO_SetButtonDown(1, 3);
    IO_OnMouseButtonDown(1, 0, 0);
    IO_Update();
    IO_Clear();
    EXPECT_EQ(IO_Button_Down(1, 3), 1);
    EXPECT_EQ(IO_Button_Down(1, 0), 0);
    IO_Update();
    EXPECT_EQ(IO_Button_Down(1, 0), 0) << "the pending copy was cleared too";
    // IO_Clear left device 3 alone, so its button has to be cleared by hand, or it would stay held
    // for later tests. This takes effect without an update.
    IO_ClearMouseButton(1, 3);
    EXPECT_EQ(IO_Button_Down(1, 3), 0);
}
