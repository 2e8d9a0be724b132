// Input's window points: through graphics' mapping once start-up installed it, taken as they stand
// before.
#include "Files/Graphics/Graphics_InputHooks.h"
#include "Files/IO/IO_WindowHooks.h"

#include <gtest/gtest.h>

namespace {
class InputWindowPoints : public testing::Test {
protected:
    // Both tests overwrite the global hook table, so graphics' own mapping is put back afterwards;
    // tests that run later in the same program would otherwise inherit an empty or fake one.
    void TearDown() override { Graphics_InstallInputHooks(); }
};

TEST_F(InputWindowPoints, WithoutHooksAPointIsTakenAsItStands)
{
    g_InputWindowHooks = {};
    // The outputs start at -1, a value neither check expects, so a call that wrote nothing would
    // fail.
    float guiX = -1, guiY = -1;
    IO_WindowToGUI(12.5f, 40.0f, &guiX, &guiY);
    EXPECT_EQ(guiX, 12.5f);
    EXPECT_EQ(guiY, 40.0f);
    int32_t roomX = -1, roomY = -1;
    IO_WindowToRoom(7, 9, &roomX, &roomY);
    EXPECT_EQ(roomX, 7);
    EXPECT_EQ(roomY, 9);
}

TEST_F(InputWindowPoints, InstalledHooksMapThePoint)
{
    g_InputWindowHooks.windowToGUI = [](float x, float y, float* guiX, float* guiY) {
        *guiX = x * 2;
        *guiY = y + 1;
    };
    g_InputWindowHooks.windowToRoom = [](int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
        *roomX = x + 100;
        *roomY = y - 3;
    };
    float guiX = 0, guiY = 0;
    IO_WindowToGUI(3.0f, 4.0f, &guiX, &guiY);
    EXPECT_EQ(guiX, 6.0f);
    EXPECT_EQ(guiY, 5.0f);
    int32_t roomX = 0, roomY = 0;
    IO_WindowToRoom(1, 10, &roomX, &roomY);
    EXPECT_EQ(roomX, 101);
    EXPECT_EQ(roomY, 7);

    // Having functions in the table is not enough: with the two fakes above in place the query
    // still says no.
    EXPECT_FALSE(Graphics_InputHooksInstalled());
    Graphics_InstallInputHooks();
    EXPECT_TRUE(Graphics_InputHooksInstalled());
}
} // namespace
