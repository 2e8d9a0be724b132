/*
 * Checks the text dump of an instance by capturing what it writes to the debug console and
 * comparing it line by line. The fixture loads a two-object game and one test sprite, and switches
 * the global bytecode flag for the length of a test. Instances are built directly on the stack, so
 * no events run and the fields hold just what the constructor and the test put there. The dump
 * lists built-in fields first, then alarms, then the instance's own variables.
 */
#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceDump.h"
#include "support/InstanceGame.h"
#include "support/TestSprites.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The dump's lines, written to the debug console.
std::vector<std::string> DumpLines(CInstance* instance)
{
    return ConsoleOf([instance] { CInstance_Dump(instance, &DebugConsole); });
}

class InstanceDump : public testing::Test {
protected:
    void SetUp() override
    {
        // Variables made at run time are named from the newer bytecode's name table.
        m_newerBytecode = g_CodeTables.newerBytecode;
        // A failed assertion leaves SetUp early, but TearDown still runs, which is why the old
        // flag is saved before this point.
        ASSERT_TRUE(game.AddObjects({"A", "B"}).Load());
        g_CodeTables.newerBytecode = true;
        LoadTestSprites({SquareSpriteEntry("spr_hero")});
    }
    // Runs before the members are destroyed, so the sprites are freed while the game still exists.
    void TearDown() override
    {
        FreeTestSprites();
        g_CodeTables.newerBytecode = m_newerBytecode;
    }

    InstanceGame game;
    bool m_newerBytecode = false;
};

} // namespace

TEST_F(InstanceDump, WritesTheBuiltInStateInOrderWithAlignedSigns)
{
    CInstance instance(10.0f, 20.0f, 100042, 1, false);
    instance.m_spriteIndex = 0;
    instance.m_imageSpeed = 0.5f;
    // Printed in decimal: 0x00FF00 is 65280.
    instance.m_imageBlend = 0x00FF00;
    instance.m_maskIndex = -1;
    // Written straight to the field, so hspeed and vspeed are not derived from it and stay 0 in
    // the dump.
    instance.m_speed = 3.0f;
    instance.m_bboxRight = 15.0f;
    instance.SetAlarm(2, 30);

    const std::vector<std::string> lines = DumpLines(&instance);

    // One line of the dump a row.
    // clang-format off
    const std::vector<std::string> expected = {
        "i_id                   = 100042",
        "i_spriteindex          = 0(spr_hero)",
        "i_imageindex           = 0.000000",
        "i_imagespeed           = 0.500000",
        "i_imagescalex          = 1.000000",
        "i_imagescaley          = 1.000000",
        "i_imageangle           = 0.000000",
        "i_imagealpha           = 1.000000",
        "i_imageblend           = 65280",
        "i_maskindex            = -1",
        "i_depth                = 0.000000",
        "i_x                    = 10.000000",
        "i_y                    = 20.000000",
        "i_xstart               = 10.000000",
        "i_ystart               = 20.000000",
        "i_xprevious            = 10.000000",
        "i_yprevious            = 20.000000",
        "i_direction            = 0.000000",
        "i_speed                = 3.000000",
        "i_friction             = 0.000000",
        "i_gravitydir           = 270.000000",
        "i_gravity              = 0.000000",
        "i_hspeed               = 0.000000",
        "i_vspeed               = 0.000000",
        "i_bbox.left            = 0.000000",
        "i_bbox.right           = 15.000000",
        "i_bbox.top             = 0.000000",
        "i_bbox.bottom          = 0.000000",
        "i_objindex             = 1",
    };
    // clang-format on
    ASSERT_EQ(lines.size(), expected.size() + INSTANCE_ALARM_COUNT);
    // The 29 fixed rows come first and the alarms follow, so alarm 2 is at index 31. The exact
    // size check above also means that an instance without variables adds no further rows.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) {
        SCOPED_TRACE(i);
        char label[32];
        std::snprintf(label, sizeof label, "i_timer[%d]", i);
        const std::string line = lines[expected.size() + i];
        EXPECT_EQ(line.substr(0, line.find(' ')), label);
        // Labels are padded to 23 characters, which puts the value at column 25, after the sign
        // and one space.
        EXPECT_EQ(line.find('='), 23u);
        EXPECT_EQ(line.substr(25), i == 2 ? "30" : "-1");
    }
}

TEST_F(InstanceDump, NamesTheSpriteOfAMissingIndexAndListsEverySetVariable)
{
    CInstance instance(0.0f, 0.0f, 100043, 0, false);
    // Sprite 0 is the one loaded, so index 7 has no name to show.
    instance.m_spriteIndex = 7;
    instance.AddReal("hp", 12.0, 0);
    instance.AddString("title", "boss", 0);
    instance.AddReal("ratio", 0.25, 0);

    const std::vector<std::string> lines = DumpLines(&instance);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "i_spriteindex          = 7(<undefined>)");

    // Variables come last and without padding. They are counted rather than compared by position,
    // so their order is left open while a missing or repeated line fails. A whole real prints as
    // 12, a fraction with six decimals, a string in quotes.
    const std::vector<std::string> variables(lines.end() - 3, lines.end());
    for (const char* line : {"hp = 12", "title = \"boss\"", "ratio = 0.250000"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(std::count(variables.begin(), variables.end(), line), 1);
    }
}
