/*
 * Covers the text form of gamepad mappings: a line with a guid, a name and a list of fields is
 * parsed into an entry array, written out again, or kept in a global linked list that is searched
 * by guid. A mapping that is parsed alone belongs to the caller, while those read from a list, a
 * file or the environment go to the front of the global one, so the latest source wins a search.
 * Nothing here empties that list, so the tests look at its head or at the growth in its length.
 */
#include "Files/IO/Gamepad_Mapping.h"

#include "support/BuiltinHarness.h"
#include "support/EnvOverride.h"
#include "support/FileAreas.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {
// Takes over the mapping that the parser allocates; the pointer is null when the text is refused.
std::unique_ptr<GamepadMapping> Parse(const char* text)
{
    return std::unique_ptr<GamepadMapping>(GamepadMapping_Parse(text));
}

const GamepadMappingEntry& Entry(const GamepadMapping& mapping, int32_t index)
{
    return mapping.entries[index];
}

// Positions in the entries array, which must stay in step with the order the parser uses.
constexpr int32_t kButtonA = 0, kLeftTrigger = 6, kDpUp = 12, kDpLeft = 14, kLeftX = 16, kBack = 20;

int32_t ListedCount()
{
    int32_t count = 0;
    for (const GamepadMapping* m = GamepadMapping_Listed(); m != nullptr; m = m->next)
        ++count;
    return count;
}
} // namespace

TEST(GamepadMapping, ParsesEntriesModifiersAndPlatform)
{
    // The fields cover each kind of value, and the signs set modifier bits: + is 1, - is 2 and ~
    // is 4.
    auto mapping = Parse("030000005e0400008e02000000000000,Pad,a:b1,A:b2,lefttrigger:a2~,leftx:-a0,dpup:h0.4,"
                         "dpleft:h10.4,back:+a3,platform:LINUX,unknown:b9,");
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->guid, "030000005e0400008e02000000000000");
    EXPECT_EQ(mapping->name, "Pad");
    EXPECT_EQ(mapping->platform, 6);
    EXPECT_EQ(mapping->listed, 0);
    EXPECT_EQ(Entry(*mapping, kButtonA).kind, GAMEPAD_ENTRY_BUTTON);
    // Field names match in either letter case, so A:b2 replaces a:b1.
    EXPECT_EQ(Entry(*mapping, kButtonA).index, 2u); // the later field wins
    EXPECT_EQ(Entry(*mapping, kLeftTrigger).kind, GAMEPAD_ENTRY_AXIS);
    EXPECT_EQ(Entry(*mapping, kLeftTrigger).modifiers, 4u);
    EXPECT_EQ(Entry(*mapping, kLeftX).index, 0u);
    EXPECT_EQ(Entry(*mapping, kLeftX).modifiers, 2u);
    EXPECT_EQ(Entry(*mapping, kBack).modifiers, 1u);
    EXPECT_EQ(Entry(*mapping, kDpUp).kind, GAMEPAD_ENTRY_HAT);
    EXPECT_EQ(Entry(*mapping, kDpUp).index, 0u);
    EXPECT_EQ(Entry(*mapping, kDpUp).hatMask, 4u);
    EXPECT_EQ(Entry(*mapping, kDpLeft).index, 10u);
    EXPECT_EQ(Entry(*mapping, kDpLeft).hatMask, 0u);
    // Fields come out in entry order, not input order, so back follows leftx. Signs and unknown
    // fields are not written, so parsing this text again would give entries without modifiers.
    EXPECT_EQ(GamepadMapping_ToString(*mapping),
              "030000005e0400008e02000000000000,Pad,platform:linux,a:b2,lefttrigger:a2,dpup:h0.4,dpleft:h10.0,"
              "leftx:a0,back:a3,");
}

TEST(GamepadMapping, MalformedTextsGiveNothingOrStopEarly)
{
    EXPECT_EQ(Parse("0300000000000000"), nullptr);
    // The comma after the name is required: without it there is no mapping, and with it there is a
    // valid one with no entries.
    EXPECT_EQ(Parse("guid,name"), nullptr);
    EXPECT_EQ(GamepadMapping_Parse(nullptr), nullptr);
    auto bare = Parse("guid,name,");
    ASSERT_NE(bare, nullptr);
    for (const GamepadMappingEntry& entry : bare->entries)
        EXPECT_EQ(entry.kind, GAMEPAD_ENTRY_NONE);
    // A field without ':' ends the line; an empty value leaves the entry alone.
    auto cut = Parse("guid,name,a:b0,oops,b:b1");
    // What was read before the bad field is kept, and b:b1 behind it is not reached.
    EXPECT_EQ(Entry(*cut, 0).kind, GAMEPAD_ENTRY_BUTTON);
    EXPECT_EQ(Entry(*cut, 1).kind, GAMEPAD_ENTRY_NONE);
    // Huge or empty numbers, and values of an unknown letter, read safely.
    std::vector<std::string> console;
    {
        // Console output is collected while this object lives, so the inner block ends before the
        // messages are checked.
        BuiltinCapture capture(nullptr, &console);
        auto odd = Parse("guid,name,a:b99999999999999999999,b:,x:h,y:z3,leftx:a");
        ASSERT_NE(odd, nullptr);
        EXPECT_EQ(Entry(*odd, 2).kind, GAMEPAD_ENTRY_HAT);
        EXPECT_EQ(Entry(*odd, 2).hatMask, 0u);
        EXPECT_EQ(Entry(*odd, 3).kind, GAMEPAD_ENTRY_NONE);
        EXPECT_EQ(Entry(*odd, 16).index, 0u);
    }
    EXPECT_TRUE(Mentions(console, "Unable to parse gamepad mapping value - z3"));
}

TEST(GamepadMapping, ListsNewestFirstAndFindsByGuidOnThisPlatform)
{
    // Other tests may already have added rows, so only the difference is compared.
    const int32_t before = ListedCount();
    // The rows mix all three line endings with a blank line and a comment, neither of which counts
    // or raises a message. Of the remaining four lines three parse.
    const std::string text = "# comment\r\n"
                             "0102030405060708090a0b0c0d0e0f10,Old,a:b1\n\n"
                             "0102030405060708090A0B0C0D0E0F10,New,a:b3\r"
                             "1112030405060708090a0b0c0d0e0f10,Linux,platform:linux\n"
                             "just a guid\n";
    std::vector<std::string> console;
    {
        BuiltinCapture capture(nullptr, &console);
        EXPECT_EQ(GamepadMapping_ParseList(text.data(), text.size()), 3);
    }
    EXPECT_TRUE(Mentions(console, "Unable to parse mapping string - just a guid"));
    EXPECT_EQ(ListedCount(), before + 3);
    EXPECT_EQ(GamepadMapping_Listed()->name, "Linux");
    EXPECT_EQ(GamepadMapping_Listed()->listed, 1);
    const uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const GamepadMapping* found = GamepadMapping_FindForGuid(guid);
    ASSERT_NE(found, nullptr);
    // Both rows have this guid, one of them in capitals, and the newer stands nearer the head of
    // the list.
    EXPECT_EQ(found->name, "New");
    const uint8_t linux[16] = {0x11, 0x12, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The row is in the list, but its platform is not the running one, so the search passes over
    // it.
    EXPECT_EQ(GamepadMapping_FindForGuid(linux), nullptr);
    EXPECT_EQ(GamepadMapping_ParseList(nullptr, 0), 0);
}

TEST(GamepadMapping, BuiltInTableHoldsItsRows)
{
    const std::string table = g_GamepadBuiltinMappings;
    int32_t rows = 0, guides = 0;
    size_t start = 0;
    while (start < table.size()) {
        const size_t end = table.find('\n', start);
        const std::string line = table.substr(start, end - start);
        // The loop relies on a newline after the last row too, since start has to reach the
        // table's size for it to end.
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        ++rows;
        auto mapping = Parse(line.c_str());
        ASSERT_NE(mapping, nullptr) << line;
        EXPECT_EQ(mapping->platform, GAMEPAD_PLATFORM_WINDOWS) << line;
        // The first eight digits hold vendor and product and differ by row; the rest is the same
        // for all of them.
        EXPECT_EQ(mapping->guid.substr(8), "000000000000504944564944") << line;
        guides += mapping->entries[8].kind != GAMEPAD_ENTRY_NONE ? 1 : 0;
    }
    // Both totals have to be updated when rows are added to the table or removed.
    EXPECT_EQ(rows, 47);
    EXPECT_EQ(guides, 19);
    EXPECT_EQ(table.rfind("# Windows - DINPUT\n", 0), 0u);
}

TEST(GamepadMapping, StartUpFillPutsFileAndEnvironmentMappingsFirst)
{
    FileAreas areas;
    std::ofstream(areas.game / "gamecontrollerdb.txt") << "aa000000000000000000000000000000,FromFile,a:b7\n";
    EnvOverride environment;
    // The variable is read during the load, so it must be set before that call.
    environment.Set("SDL_GAMECONTROLLERCONFIG", "bb000000000000000000000000000000,FromEnvironment,b:b6");
    Gamepad_LoadMappings();
    const GamepadMapping* head = GamepadMapping_Listed();
    ASSERT_NE(head, nullptr);
    // Built-in rows go in first, then the file, then the environment, each in front of the last.
    // The head is therefore the environment's row, and behind the file's row comes the built-in
    // row that was added last.
    EXPECT_EQ(head->name, "FromEnvironment");
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->name, "FromFile");
    ASSERT_NE(head->next->next, nullptr);
    EXPECT_EQ(head->next->next->name, "Nintendo Switch Pro Controller");
    // A file in the save area wins over the game's own.
    std::ofstream(areas.save / "extra.txt") << "cc000000000000000000000000000000,Saved,\n";
    std::ofstream(areas.game / "extra.txt") << "dd000000000000000000000000000000,Bundled,\n";
    // The result is the number of mappings read: 1 means that only the save area's file was
    // opened, not both.
    EXPECT_EQ(GamepadMapping_LoadFile("extra.txt"), 1);
    EXPECT_EQ(GamepadMapping_Listed()->name, "Saved");
    EXPECT_EQ(GamepadMapping_LoadFile("absent.txt"), 0);

    std::vector<std::string> console;
    environment.Set("SDL_GAMECONTROLLERCONFIG", "no mapping here");
    {
        BuiltinCapture capture(nullptr, &console);
        Gamepad_LoadMappings();
    }
    EXPECT_TRUE(Mentions(console, "Unable to parse mapping string - no mapping here"));
}
