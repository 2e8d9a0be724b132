/*
 * Checks how the general settings chunk, GEN8, is read into g_GeneralSettings. A GeneralChunk is
 * written for a chosen format version, Build turns it into a file in m_file, and two readings
 * follow: Header, which also sets g_GameMajorVersion, and then Load, which takes the room order
 * and the frame rate. The order matters because the frame rate is taken only for a major version
 * of at least 2; tests that go straight to the dispatcher set that version by hand where they need
 * it. Bad input has to end in a load error with the settings still at their defaults.
 */
#include "Files/Runner/GameFileWriter.h"
#include "Files/Runner/LoaderTestSupport.h"
#include "Files/Room/Room_GameSpeed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class GeneralTest : public LoaderTest {
protected:
    // Builds a file holding the chunk (cut to cutTo bytes when given) and starts a load of it.
    void Build(const GeneralChunk& gen, size_t cutTo = 0)
    {
        GameFileWriter w;
        ChunkBody& body = w.Chunk("GEN8");
        gen.Write(body);
        // Cutting the body before Build keeps the container well formed: the chunk's length word
        // states the shortened size, and references that lay in the cut part are dropped.
        if (cutTo != 0)
            body.bytes.resize(cutTo);
        m_bodyAt = w.BodyOffset(0);
        // Read after the cut, so Chunk() passes on the same length as the file states.
        m_length = static_cast<uint32_t>(body.Size());
        m_file = w.Build();
        Form_BeginLoad(m_file.data(), static_cast<uint32_t>(m_file.size()));
    }
    uint8_t* Body() { return m_file.data() + m_bodyAt; }
    // Made anew for each call, because Build replaces m_file and with it the addresses.
    FormChunk Chunk() { return {m_file.data(), static_cast<uint32_t>(m_file.size()), Body(), m_length}; }
    bool Header() { return GEN8_LoadHeader(Chunk()); }
    bool Load() { return GEN8_Load(Chunk()); }
    bool Dispatch() { return ProcessGameChunks(m_file.data(), static_cast<uint32_t>(m_file.size())); }

    // g_GeneralSettings.body and roomOrder point into this buffer after Load, so they are valid
    // only until the next Build.
    std::vector<uint8_t> m_file;
    size_t m_bodyAt = 0;
    uint32_t m_length = 0;
};

// The fields a failed reading must not have touched.
void ExpectUntouched(const GeneralSettings& g)
{
    // A default-constructed object supplies the expected values, so a changed default needs no
    // change here.
    const GeneralSettings defaults;
    EXPECT_EQ(g.formatVersion, defaults.formatVersion);
    EXPECT_EQ(g.gameId, defaults.gameId);
    EXPECT_EQ(g.gameName, nullptr);
    EXPECT_EQ(g.windowWidth, defaults.windowWidth);
    EXPECT_EQ(g.flags, defaults.flags);
    EXPECT_EQ(g.debuggerPort, defaults.debuggerPort);
    EXPECT_EQ(g.lastInstanceId, defaults.lastInstanceId);
    EXPECT_EQ(g.roomOrder, nullptr);
    EXPECT_EQ(g.roomOrderCount, 0u);
    // Lives outside the settings struct and is expected at 0, so a test that sets it has to put it
    // back before calling this.
    EXPECT_EQ(g_GameMajorVersion, 0);
}
} // namespace

TEST_F(GeneralTest, EveryFormatVersionReadsItsOwnLayout)
{
    // The mask expected from formats below 12, which store none: all 64 bits set.
    constexpr uint64_t kAll = ~uint64_t{0};
    struct Case {
        uint8_t format;
        // Body offset of the room count. Formats 8 and 9 have 100 fixed bytes; format 10 adds the
        // display name (4), 11 two words (8), 12 the usage mask (8), 13 one word (4) and 14 the
        // port (4), which gives 128. Format 15 keeps the layout of 14.
        uint32_t roomOrderAt;
        // Whether the format stores the window size, flags and identifier. Format 7 does not, so
        // the defaults are expected, such as 800 by 480.
        bool window;
        const char* displayName;
        uint64_t usageMask;
        int32_t port;
    };
    const Case cases[] = {
        {7, 44, false, "Made with Zorvane", kAll, 6502},
        {8, 100, true, "Made with Zorvane", kAll, 6502},
        {9, 100, true, "Made with Zorvane", kAll, 6502},
        {10, 104, true, "Display", kAll, 6502},
        {11, 112, true, "Display", kAll, 6502},
        {12, 120, true, "Display", 0x8000000000000004ull, 6502},
        {13, 124, true, "Display", 0x8000000000000004ull, 6502},
        {14, 128, true, "Display", 0x8000000000000004ull, 6510},
        {15, 128, true, "Display", 0x8000000000000004ull, 6510},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int{c.format});
        ResetLoaderState();
        ClearConsoles();
        GeneralChunk gen;
        gen.format = c.format;
        Build(gen);
        ASSERT_TRUE(Header());
        ASSERT_TRUE(Load());
        EXPECT_EQ(ErrorText(), "Get Header Information\n");
        EXPECT_EQ(DebugText(), "");

        const GeneralSettings& g = g_GeneralSettings;
        EXPECT_EQ(g.formatVersion, c.format);
        EXPECT_EQ(g.newerBytecode, c.format >= 15);
        EXPECT_STREQ(GEN8_DisplayName(), c.displayName);
        EXPECT_EQ(g.functionUsageMask, c.usageMask);
        EXPECT_EQ(g.debuggerPort, c.port);
        EXPECT_STREQ(g.gameName, "Project");
        EXPECT_STREQ(GEN8_ConfigName(), "Default");
        EXPECT_STREQ(g.fileName, "game");
        EXPECT_EQ(g.gameId, 1234u);
        EXPECT_EQ(g.lastInstanceId, 100000u);
        EXPECT_EQ(g.lastTileId, 10000000u);
        EXPECT_EQ(g.identity[3], 0x44444444u);
        EXPECT_EQ(g.body, Body());
        EXPECT_EQ(g_GameMajorVersion, c.format < 8 ? 3 : 2) << "below format 8 the room count sits at 44";

        EXPECT_EQ(g.windowWidth, c.window ? 1024u : 800u);
        EXPECT_EQ(g.windowHeight, c.window ? 768u : 480u);
        EXPECT_EQ(g.flags, c.window ? 0x22u : 0x2u);
        EXPECT_EQ(g.applicationSurfaceWidth, g.windowWidth);
        EXPECT_EQ(g.storedWord, c.window ? 0x5151u : 0u);
        EXPECT_EQ(g.storedBytes[15], c.window ? 16 : 0);
        EXPECT_EQ(g.gameIdentifier, c.window ? 0x0123456789ABCDEFull : 0u);

        ASSERT_EQ(g.roomOrderCount, 3u);
        // The pointer skips the count and leads to the first room number in the file itself.
        EXPECT_EQ(g.roomOrder, Body() + c.roomOrderAt + 4);
        uint32_t first = 0;
        // roomOrder is a byte pointer into the file, so the word is copied out instead of being
        // read through a cast pointer that might be misaligned.
        std::memcpy(&first, g.roomOrder, 4);
        EXPECT_EQ(first, 3u);
        EXPECT_DOUBLE_EQ(g.gameSpeedFPS, c.format >= 14 ? 60.0 : 0.0);
    }
}

TEST_F(GeneralTest, FrameRateNeedsFormat14AndGameSpeedMode)
{
    struct Case {
        uint8_t format;
        int32_t major;
        double fps;
    };
    // The chunk of {14, 1} does hold 30.0, which shows that the major version alone can keep the
    // rate from being used. Format 13 has no such field.
    const Case cases[] = {{13, 2, 0.0}, {14, 1, 0.0}, {14, 2, 30.0}, {15, 3, 30.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int{c.format} << " major " << c.major);
        ResetLoaderState();
        GeneralChunk gen;
        gen.format = c.format;
        gen.majorVersion = c.major;
        gen.fps = 30.0f;
        // The rate follows the room list and 40 more bytes, so its place depends on the count:
        // with five rooms it lies at 128 + 4 + 20 + 40 = 192, with the usual three at 184.
        gen.rooms = {1, 2, 3, 4, 5};
        Build(gen);
        ASSERT_TRUE(Header());
        ASSERT_TRUE(Load());
        EXPECT_EQ(Runner_IsNewerGame(), c.major >= 2);
        EXPECT_EQ(g_ConsoleSettings.newerGameMode, c.major >= 2);
        EXPECT_DOUBLE_EQ(g_GeneralSettings.gameSpeedFPS, c.fps);
        EXPECT_EQ(g_GeneralSettings.gameSpeedGiven, c.fps > 0.0);
    }
}

// The dispatcher gives the game-speed clock the rate that the settings give, and only then.
TEST_F(GeneralTest, TheDispatcherSetsTheGameSpeedClockToTheGivenRate)
{
    struct Case {
        uint8_t format;
        int32_t major;
        double clock;
    };
    const Case cases[] = {{13, 2, 7.0}, {14, 1, 7.0}, {14, 2, 30.0}};
    // The clock is global, so its rate is put back at the end for the tests that run later.
    const double saved = g_GameSpeedTimer.framesPerSecond;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int{c.format} << " major " << c.major);
        ResetLoaderState();
        // A marker that differs from the 30.0 in the chunk: a clock still at 7.0 was not touched
        // by the dispatcher.
        GameSpeedTimer::SetFPS(7.0);
        GeneralChunk gen;
        gen.format = c.format;
        gen.majorVersion = c.major;
        gen.fps = 30.0f;
        Build(gen);
        // Has to come before Dispatch, since it sets the major version that decides whether the
        // rate counts.
        ASSERT_TRUE(Header());
        EXPECT_TRUE(Dispatch());
        EXPECT_DOUBLE_EQ(g_GameSpeedTimer.framesPerSecond, c.clock);
    }
    GameSpeedTimer::SetFPS(saved);
}

TEST_F(GeneralTest, InAWindowClearsTheFullscreenBitInBothReadings)
{
    GeneralChunk gen;
    gen.flags = GEN8_FLAG_FULLSCREEN | GEN8_FLAG_VSYNC | GEN8_FLAG_BORDERLESS;
    Build(gen);
    ASSERT_TRUE(Header());
    EXPECT_EQ(g_GeneralSettings.flags, gen.flags);

    g_Windowed = true;
    ASSERT_TRUE(Header());
    EXPECT_EQ(g_GeneralSettings.flags, GEN8_FLAG_VSYNC | GEN8_FLAG_BORDERLESS);
    // Puts the fullscreen bit back, which the header reading has just cleared. Without this the
    // check after Load would pass even if Load left the flags alone.
    g_GeneralSettings.flags = gen.flags;
    ASSERT_TRUE(Load());
    EXPECT_EQ(g_GeneralSettings.flags, GEN8_FLAG_VSYNC | GEN8_FLAG_BORDERLESS);
}

TEST_F(GeneralTest, SteamFlagTurnsSteamModeOnAndAClearFlagLeavesIt)
{
    GeneralChunk gen;
    gen.flags = GEN8_FLAG_STEAM;
    Build(gen);
    ASSERT_TRUE(Header());
    EXPECT_TRUE(g_SteamMode);

    gen.flags = 0;
    Build(gen);
    ASSERT_TRUE(Header());
    EXPECT_TRUE(g_SteamMode) << "set by the command line or an earlier file";
}

TEST_F(GeneralTest, TextsAreCopiesAndOffsetZeroGivesTheStandIns)
{
    GeneralChunk gen;
    // A null text is written as file offset 0.
    gen.displayName = nullptr;
    gen.configName = nullptr;
    gen.projectName = "Saves";
    Build(gen);
    ASSERT_TRUE(Header());
    EXPECT_STREQ(GEN8_DisplayName(), "Made with Zorvane");
    EXPECT_STREQ(GEN8_ConfigName(), "Default");
    // The stored pointer stays null; the "Default" seen above is supplied by GEN8_ConfigName when
    // asked.
    EXPECT_EQ(g_GeneralSettings.configName, nullptr);
    // Wipes the file under the settings. A name that still pointed into it would now read as
    // empty.
    std::fill(m_file.begin(), m_file.end(), 0);
    EXPECT_STREQ(g_GeneralSettings.gameName, "Saves") << "the header pass keeps its own copies";

    GEN8_Reset();
    EXPECT_EQ(g_GeneralSettings.gameName, nullptr);
    EXPECT_EQ(g_GeneralSettings.windowWidth, 800u);
    EXPECT_EQ(g_GameMajorVersion, 0);
}

TEST_F(GeneralTest, BadHeadersAreLoadErrorsAndChangeNothing)
{
    struct Case {
        const char* name;
        uint8_t format;
        size_t cutTo;
        // Changes bytes of the finished file, for faults that a cut cannot make; null where the
        // cut is the fault.
        void (*spoil)(std::vector<uint8_t>& file, size_t bodyAt);
        std::string message;
    };
    // Each cut falls at or inside the field named: the port lies at 124, the usage mask at 112 to
    // 119 (116 leaves half of it), the display name at 100, the flags at 68 and the major version
    // at 44. A body of 1 byte ends before the format byte at offset 1, which is then reported as
    // format 0.
    const Case cases[] = {
        {"format 14 without its port", 14, 124, nullptr, "general settings of 124 bytes are too short for format 14"},
        {"format 12 without its usage mask", 12, 116, nullptr,
         "general settings of 116 bytes are too short for format 12"},
        {"format 10 without its display name", 10, 100, nullptr,
         "general settings of 100 bytes are too short for format 10"},
        {"format 8 without its flags", 8, 68, nullptr, "general settings of 68 bytes are too short for format 8"},
        {"format 7 without its major version", 7, 44, nullptr,
         "general settings of 44 bytes are too short for format 7"},
        {"no format byte", 14, 1, nullptr, "general settings of 1 bytes are too short for format 0"},
        {"configuration name outside the file", 14, 0,
         [](std::vector<uint8_t>& f, size_t at) {
             uint32_t v = 0x00FFFFFF;
             std::memcpy(f.data() + at + 8, &v, 4);
         },
         "the configuration name at offset 16777215 does not lie in the file"},
        {"display name at the file's last byte", 14, 0,
         [](std::vector<uint8_t>& f, size_t at) {
             // The last byte is the NUL that ends the string table. Once it is overwritten, a text
             // starting there has no end within the file.
             f.back() = 'x';
             uint32_t v = static_cast<uint32_t>(f.size() - 1);
             std::memcpy(f.data() + at + 100, &v, 4);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLoaderState();
        ClearConsoles();
        GeneralChunk gen;
        gen.format = c.format;
        Build(gen, c.cutTo);
        if (c.spoil != nullptr) {
            c.spoil(m_file, m_bodyAt);
            Form_BeginLoad(m_file.data(), static_cast<uint32_t>(m_file.size()));
        }
        EXPECT_FALSE(Header());
        // The offset in this message depends on the size of the built file, so the case leaves its
        // message empty and it is put together here.
        std::string message = c.message.empty() ? "the display name at offset " + std::to_string(m_file.size() - 1) +
                                                      " does not lie in the file"
                                                : c.message;
        EXPECT_EQ(DebugText(), "Error on load\n" + message + "\n");
        EXPECT_TRUE(Form_LoadFailed());
        ExpectUntouched(g_GeneralSettings);
    }
}

TEST_F(GeneralTest, BadChunksFailTheLoadAndChangeNothing)
{
    struct Case {
        const char* name;
        uint8_t format;
        std::vector<uint32_t> rooms;
        size_t cutBy; // bytes taken off the end of the body
        std::string message;
    };
    // Full sizes are 112, 108, 180 and 60 bytes, from which cutBy is taken. Format 9 with two
    // rooms, for example, needs 100 + 4 + 8 = 112 and gets 108. The string table follows the chunk
    // in the file, so the limit that counts is the end of the chunk and not the end of the file.
    const Case cases[] = {
        {"room count beyond the chunk",
         9,
         {1, 2},
         4,
         "Chunk GEN8: room order at offset 100 does not fit the general settings of 108 bytes"},
        {"no room count at all",
         10,
         {},
         4,
         "Chunk GEN8: room order at offset 104 does not fit the general settings of 104 bytes"},
        {"frame rate cut off",
         14,
         {1},
         2,
         "Chunk GEN8: frame rate after 1 rooms does not fit the general settings of 178 bytes"},
        {"old format room order cut off",
         7,
         {4, 5, 6},
         1,
         "Chunk GEN8: room order at offset 44 does not fit the general settings of 59 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLoaderState();
        ClearConsoles();
        GeneralChunk gen;
        gen.format = c.format;
        gen.rooms = c.rooms;
        GameFileWriter w;
        ChunkBody& body = w.Chunk("GEN8");
        gen.Write(body);
        body.bytes.resize(body.Size() - c.cutBy);
        m_file = w.Build();
        // The header reading is left out here, and without a major version of at least 2 the cut
        // frame rate would not be looked at.
        g_GameMajorVersion = 2; // as the header pass leaves it
        EXPECT_FALSE(Dispatch());
        EXPECT_EQ(DebugText(), "Error on load\n" + c.message + "\n");
        g_GameMajorVersion = 0;
        ExpectUntouched(g_GeneralSettings);
    }
}

TEST_F(GeneralTest, FileNameOutsideTheFileFailsTheLoad)
{
    GeneralChunk gen;
    Build(gen);
    // The smallest offset outside the file, one past its last byte.
    uint32_t bad = static_cast<uint32_t>(m_file.size());
    // Written into the built file at body offset 4, the file name field, because the writer itself
    // would fill in a valid offset.
    std::memcpy(Body() + 4, &bad, 4);
    EXPECT_FALSE(Dispatch());
    EXPECT_EQ(DebugText(), "Error on load\nChunk GEN8: the file name at offset " + std::to_string(bad) +
                               " does not lie in the file\n");
    EXPECT_EQ(g_GeneralSettings.fileName, nullptr);
}

TEST_F(GeneralTest, TheDispatcherLoadsTheChunkFromTheFile)
{
    GeneralChunk gen;
    gen.rooms = {9};
    gen.lastInstanceId = 555;
    Build(gen);
    // Stands for the header reading, which this test skips.
    g_GameMajorVersion = 2;
    ASSERT_TRUE(Dispatch());
    EXPECT_EQ(g_GeneralSettings.lastInstanceId, 555u);
    EXPECT_EQ(g_GeneralSettings.roomOrderCount, 1u);
    // Together with the next check this shows that the room order is a view into m_file and not a
    // copy.
    EXPECT_GE(g_GeneralSettings.roomOrder, m_file.data());
    EXPECT_LT(g_GeneralSettings.roomOrder, m_file.data() + m_file.size());
}
