// Picking an instance with the mouse while the game is paused in the debugger.
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/InstanceGame.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

namespace {

// Loads a game with one object and one square sprite, and drives the picker through the engine's
// real mouse input. The picked id and the last button state live in the global debugger link, so
// they are reset both before and after each test.
class DebugPick : public testing::Test {
protected:
    void SetUp() override
    {
        game.objects = {ObjectEntry{}};
        game.sprites = {SquareSpriteEntry()};
        ASSERT_TRUE(game.Load());
        sprite = 0;
        g_DebugLink.pickedInstance = -1;
        g_DebugLink.lastMouseDown = false;
    }
    void TearDown() override
    {
        // A button left down by a failed test would otherwise carry over into the next one.
        IO_Clear();
        g_DebugLink.pickedInstance = -1;
        g_DebugLink.lastMouseDown = false;
    }

    CInstance* Place(float x, float y)
    {
        // Every instance gets depth 0, so overlapping ones differ only in their place in the list,
        // not in depth.
        CInstance* instance = game.room->CreateInstanceDepth(x, y, 0, 0);
        instance->SetSpriteIndex(sprite);
        return instance;
    }

    // A click at the window point: the button goes down, the pause loop looks, the button goes up.
    static int32_t Click(int32_t x, int32_t y)
    {
        // Debug_PickInstance has to run once with the button down and once with it up. Without the
        // second look the link would still remember a held button, and the next click would not
        // count as a new press. The result is read before the release.
        IO_OnMouseButtonDown(1, x, y);
        Debug_PickInstance();
        const int32_t picked = g_DebugLink.pickedInstance;
        IO_OnMouseButtonUp(1, x, y);
        Debug_PickInstance();
        return picked;
    }

    InstanceGame game;
    int32_t sprite = -1;
};
} // namespace

TEST_F(DebugPick, ClickPicksTheFirstListedInstanceUnderTheMouse)
{
    // The two squares overlap: x = 22 lies in both, while x = 34 is past the first and still
    // inside the second. The three others stand apart, so a click on one of them can hit nothing
    // else.
    CInstance* left = Place(10, 10);
    CInstance* overlapping = Place(20, 10);
    CInstance* destroyed = Place(100, 100);
    destroyed->m_instanceFlags |= INSTANCE_DESTROYED;
    CInstance* deactivated = Place(140, 100);
    deactivated->m_instanceFlags |= INSTANCE_DEACTIVATED;
    CInstance* dying = Place(180, 100);
    dying->m_instanceFlags |= INSTANCE_DESTROY_DEFERRED;
    struct Case {
        const char* what;
        int32_t x, y;
        int32_t picked;
    } cases[] = {
        {"inside the first", 12, 12, left->m_id},
        {"where both overlap", 22, 12, left->m_id},
        {"inside the second only", 34, 12, overlapping->m_id},
        {"beside both", 60, 60, -1},
        {"on a destroyed instance", 105, 105, -1},
        {"on a deactivated instance", 145, 105, -1},
        {"on one marked for removal", 185, 105, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An id that no case expects shows that a miss really writes -1 and does not just leave
        // the old pick in place.
        g_DebugLink.pickedInstance = 12345;
        EXPECT_EQ(Click(c.x, c.y), c.picked);
    }
}

TEST_F(DebugPick, OnlyTheButtonGoingDownPicks)
{
    CInstance* a = Place(10, 10);
    CInstance* b = Place(50, 10);
    Debug_PickInstance();
    EXPECT_EQ(g_DebugLink.pickedInstance, -1) << "no button, no pick";
    IO_OnMouseButtonDown(1, 12, 12);
    Debug_PickInstance();
    EXPECT_EQ(g_DebugLink.pickedInstance, a->m_id);
    // Held and moved over another instance: the pick stays.
    IO_OnMouseMove(52, 12);
    Debug_PickInstance();
    EXPECT_EQ(g_DebugLink.pickedInstance, a->m_id);
    // Released: the pick stays too, until the next press.
    IO_OnMouseButtonUp(1, 52, 12);
    Debug_PickInstance();
    EXPECT_EQ(g_DebugLink.pickedInstance, a->m_id);
    // The right button picks nothing.
    IO_OnMouseButtonDown(2, 52, 12);
    Debug_PickInstance();
    EXPECT_EQ(g_DebugLink.pickedInstance, a->m_id);
    IO_OnMouseButtonUp(2, 52, 12);
    // After the left button was released, a fresh press at the same point does pick b, so the
    // earlier looks kept a because there was no new left press, not because b could not be hit.
    EXPECT_EQ(Click(52, 12), b->m_id);
}
