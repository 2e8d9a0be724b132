/*
 * Loads options chunks built in memory and checks what they leave in g_Options and in the globals
 * that follow it. The fixture writes a chunk in the new or the old form, then sends it either
 * through the dispatcher, which sets the defaults first, or straight to Option_Load, which leaves
 * earlier values standing. That difference shows whether a value came from the chunk, from the
 * defaults or from an earlier load. Since the options are global, several tests put known values
 * in place before the load they check.
 */
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Runner/GameFileWriter.h"
#include "Files/Runner/LoaderTestSupport.h"
#include "Files/Support/LoadSave.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
using Constants = std::vector<std::pair<const char*, const char*>>;

// DispatchNew and DispatchOld differ just in the writer they call. Both end in Dispatch, so a test
// of either form runs the defaults and the loader in the order a whole game file does.
class OptionTest : public LoaderTest {
protected:
    // The default formVersion of 2 is the one the loader reads. Tests of other versions pass their
    // own to the writer.
    bool DispatchNew(uint32_t flags, const Constants& constants = {}, uint32_t colour = 0, int32_t formVersion = 2)
    {
        GameFileWriter w;
        WriteOptionsNew(w.Chunk("OPTN"), flags, colour, constants, formVersion);
        return Dispatch(w);
    }
    bool DispatchOld(const std::vector<uint32_t>& words, const Constants& constants = {})
    {
        GameFileWriter w;
        WriteOptionsOld(w.Chunk("OPTN"), words, constants);
        return Dispatch(w);
    }
    bool Dispatch(const GameFileWriter& w)
    {
        // The bytes go into the member and not a local, so pointers into them stay valid after the
        // return, until the next build replaces them.
        m_file = w.Build();
        return ProcessGameChunks(m_file.data(), static_cast<uint32_t>(m_file.size()));
    }
    // Loads the chunk on its own, without the defaults the dispatcher sets first.
    bool LoadAlone(const GameFileWriter& w)
    {
        // The body is taken to run from the first chunk's start to the end of the file, so OPTN
        // has to be the only chunk in the writer. Form_BeginLoad comes first because the loader
        // works on the file it announces.
        m_file = w.Build();
        Form_BeginLoad(m_file.data(), static_cast<uint32_t>(m_file.size()));
        return Option_Load({m_file.data(), static_cast<uint32_t>(m_file.size()), m_file.data() + w.BodyOffset(0),
                            static_cast<uint32_t>(m_file.size() - w.BodyOffset(0))});
    }

    std::vector<uint8_t> m_file;
};

// The two pointers form a range that is copied into strings. With a count of 0 the range is empty
// even when the table pointer is null, but an entry inside the range must not be null, since
// std::string cannot be built from that.
std::vector<std::string> ConstantNames()
{
    return {g_Options.constantNames, g_Options.constantNames + g_Options.constantCount};
}
std::vector<std::string> ConstantValues()
{
    return {g_Options.constantValues, g_Options.constantValues + g_Options.constantCount};
}

// The pointer to member lets one loop read a different field of g_Options for each row.
struct FlagCase {
    const char* name;
    bool GameOptions::*option;
    bool defaultValue;
};
// Three of the options default to true: show cursor, Alt+Enter and copy on write. A load that
// merely zeroed the options would fail on those rows.
const FlagCase kFlagOptions[] = {
    {"fullscreen", &GameOptions::fullscreen, false},
    {"audio groups", &GameOptions::audioGroupsEnabled, false},
    {"show cursor", &GameOptions::showCursor, true},
    {"Alt+Enter", &GameOptions::altEnterFullscreen, true},
    {"freeze", &GameOptions::freezeOnLostFocus, false},
    {"all errors fatal", &GameOptions::allErrorsFatal, false},
    {"collision compatibility", &GameOptions::collisionCompatibility, false},
    {"sandbox off", &GameOptions::fileSandboxOff, false},
    {"copy on write", &GameOptions::arrayCopyOnWrite, true},
};
} // namespace

TEST_F(OptionTest, DefaultsAreSetBeforeEveryLoad)
{
    // With all 32 bits set, the six options that default to false are turned on first, so they can
    // read false below only if the second load resets them.
    ASSERT_TRUE(DispatchNew(0xFFFFFFFF, {{"A", "1"}}));
    g_ShowErrorDialogs = false; // as "-noerrors" leaves it
    g_ArrayCopyOnWrite = false; // as a game without the option leaves it
    GameFileWriter w;
    // The second file has no OPTN chunk, so Option_Load has nothing to read and the values checked
    // below are the dispatcher's defaults.
    w.Chunk("DAFL").U32(0);
    ASSERT_TRUE(Dispatch(w));
    for (const FlagCase& c : kFlagOptions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g_Options.*c.option, c.defaultValue);
    }
    // These two globals lie outside g_Options and were changed by hand above, so the defaults have
    // to cover them as well.
    EXPECT_TRUE(g_ShowErrorDialogs);
    EXPECT_TRUE(g_ArrayCopyOnWrite);
    EXPECT_EQ(g_Options.windowColour, 0xFFFFFFFFu);
    EXPECT_EQ(g_Options.constantCount, 0);
    EXPECT_EQ(g_Options.versionMajor, 0);
    EXPECT_FALSE(g_Options.drawColourGiven);
}

TEST_F(OptionTest, NewFormFlagBitsSetTheirOptions)
{
    // Pairs a bit number of the flags word with the option it sets. A new flag needs a row here
    // and one in kFlagOptions.
    const std::pair<uint32_t, bool GameOptions::*> bits[] = {
        {0, &GameOptions::fullscreen},
        {2, &GameOptions::audioGroupsEnabled},
        {4, &GameOptions::showCursor},
        {9, &GameOptions::altEnterFullscreen},
        {15, &GameOptions::freezeOnLostFocus},
        {21, &GameOptions::allErrorsFatal},
        {27, &GameOptions::collisionCompatibility},
        {28, &GameOptions::fileSandboxOff},
        {29, &GameOptions::arrayCopyOnWrite},
    };
    // One bit is set per load and the whole table is checked each time. That catches a bit wired
    // to two options, and it shows that a clear bit turns off an option whose default is true.
    for (const auto& [bit, option] : bits) {
        SCOPED_TRACE(testing::Message() << "bit " << bit);
        ASSERT_TRUE(DispatchNew(1u << bit));
        for (const auto& [other, otherOption] : bits)
            EXPECT_EQ(g_Options.*otherOption, other == bit) << "bit " << other;
        EXPECT_EQ(g_ArrayCopyOnWrite, bit == 29) << "array writes follow the option";
    }
    // The top byte of the stored colour is forced to full: 0x00336699 is read back as 0xFF336699.
    ASSERT_TRUE(DispatchNew(0, {}, 0x00336699));
    EXPECT_EQ(g_Options.windowColour, 0xFF336699u);
}

TEST_F(OptionTest, OldFormWordsSetTheirOptionsAndLeaveTheNewerOnes)
{
    // The old form spends a whole word on each option, so these are word indexes and not bit
    // numbers.
    const std::pair<size_t, bool GameOptions::*> words[] = {
        {0, &GameOptions::fullscreen},         {2, &GameOptions::audioGroupsEnabled},
        {4, &GameOptions::showCursor},         {15, &GameOptions::altEnterFullscreen},
        {22, &GameOptions::freezeOnLostFocus}, {32, &GameOptions::allErrorsFatal},
    };
    for (const auto& [word, option] : words) {
        SCOPED_TRACE(testing::Message() << "word " << word);
        std::vector<uint32_t> values(36, 0);
        // The value 7 shows that a word counts as set when it is not zero, not just when it equals
        // 1.
        values[word] = 7;
        ASSERT_TRUE(DispatchOld(values));
        for (const auto& [other, otherOption] : words)
            EXPECT_EQ(g_Options.*otherOption, other == word) << "word " << other;
        EXPECT_TRUE(g_Options.arrayCopyOnWrite) << "the old form has no such word";
        EXPECT_FALSE(g_Options.collisionCompatibility);
    }

    // These three values are the opposites of the defaults. LoadAlone skips the defaults, so
    // finding them unchanged afterwards proves that the old form does not write them.
    g_Options.fileSandboxOff = true;
    g_Options.collisionCompatibility = true;
    g_Options.arrayCopyOnWrite = false;
    GameFileWriter w;
    std::vector<uint32_t> values(36, 0);
    // Word 8 holds the window colour, which gets the same full top byte as in the new form.
    values[8] = 0x00112233;
    WriteOptionsOld(w.Chunk("OPTN"), values, {});
    ASSERT_TRUE(LoadAlone(w));
    EXPECT_TRUE(g_Options.fileSandboxOff);
    EXPECT_TRUE(g_Options.collisionCompatibility);
    EXPECT_FALSE(g_Options.arrayCopyOnWrite);
    // The global was true after the dispatches above, so reading false here shows that the old
    // form also copies the option into it, although it has no word for it.
    EXPECT_FALSE(g_ArrayCopyOnWrite);
    EXPECT_EQ(g_Options.windowColour, 0xFF112233u);
}

TEST_F(OptionTest, InAWindowForcesFullscreenOffInBothForms)
{
    // Bit 0 in the new form and word 0 in the old one both ask for fullscreen below, and the
    // window setting has to win over each.
    g_Windowed = true;
    ASSERT_TRUE(DispatchNew(1));
    EXPECT_FALSE(g_Options.fullscreen);
    std::vector<uint32_t> values(36, 0);
    values[0] = 1;
    ASSERT_TRUE(DispatchOld(values));
    EXPECT_FALSE(g_Options.fullscreen);
}

TEST_F(OptionTest, OnlyFormVersionTwoOfTheNewFormIsRead)
{
    // The versions on either side of 2 and a negative one are tried, so neither a "2 or later" nor
    // a "2 or earlier" test would pass.
    for (int32_t version : {1, 3, -2}) {
        SCOPED_TRACE(version);
        GameFileWriter w;
        // Flags of 0 would turn the cursor off and the constant would raise the count, so either
        // one would show that the chunk had been read after all.
        WriteOptionsNew(w.Chunk("OPTN"), 0, 0, {{"A", "1"}}, version);
        EXPECT_FALSE(LoadAlone(w));
        EXPECT_FALSE(Form_LoadFailed()) << "an unknown version is no broken file";
        EXPECT_TRUE(g_Options.showCursor);
        EXPECT_EQ(g_Options.constantCount, 0);
        ClearConsoles();
        // The loader's false does not make the dispatcher fail: the game goes on with its
        // defaults, and nothing is printed.
        EXPECT_TRUE(Dispatch(w));
        EXPECT_EQ(DebugText(), "");
    }
}

TEST_F(OptionTest, ConstantsAreKeptInOrderWithoutTheRunnersOwn)
{
    // The two names starting with "@@" sit between ordinary ones, so the kept entries have to
    // close up without gaps: six go in and four stay. The version constants are both kept in the
    // list and parsed into numbers.
    const Constants constants = {{"First", "a"},          {"@@SleepMargin", "4"}, {"VersionMajor", "3"},
                                 {"@@DrawColour", "255"}, {"VersionMinor", "14"}, {"Last", "z"}};
    for (bool oldForm : {false, true}) {
        SCOPED_TRACE(oldForm ? "old form" : "new form");
        ASSERT_TRUE(oldForm ? DispatchOld(std::vector<uint32_t>(36, 0), constants) : DispatchNew(0, constants));
        EXPECT_EQ(ConstantNames(), (std::vector<std::string>{"First", "VersionMajor", "VersionMinor", "Last"}));
        EXPECT_EQ(ConstantValues(), (std::vector<std::string>{"a", "3", "14", "z"}));
        EXPECT_EQ(g_Options.versionMajor, 3);
        EXPECT_EQ(g_Options.versionMinor, 14);
        EXPECT_EQ(Timing_GetSleepMargin(), 4);
        EXPECT_TRUE(g_Options.drawColourGiven);
        EXPECT_EQ(g_Options.drawColour, 255u);
    }
}

TEST_F(OptionTest, ConstantsWithoutTextReadAsEmpty)
{
    // A missing name or value does not drop the pair. Both entries stay in place, with an empty
    // string where the text was absent.
    ASSERT_TRUE(DispatchNew(0, {{nullptr, "v"}, {"k", nullptr}}));
    EXPECT_EQ(ConstantNames(), (std::vector<std::string>{"", "k"}));
    EXPECT_EQ(ConstantValues(), (std::vector<std::string>{"v", ""}));
}

TEST_F(OptionTest, DrawColourTakesPrefixNotation)
{
    // A leading 0x means hexadecimal and a leading 0 octal, so "0777" is 511. Blanks in front are
    // skipped, text without digits gives 0, and "-1" wraps to 0xFFFFFFFF. The twenty nines must
    // end at UINT32_MAX; keeping just their low 32 bits would give 0x630FFFFF.
    const std::pair<const char*, uint32_t> cases[] = {
        {"0xFF0000", 0xFF0000},
        {"16711680", 0xFF0000},
        {"0777", 0777},
        {"0", 0},
        {"  42", 42},
        {"-1", 0xFFFFFFFF},
        {"0x1FFFFFFFF", UINT32_MAX},
        {"blue", 0},
        {"99999999999999999999", UINT32_MAX},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(DispatchNew(0, {{"@@DrawColour", text}}));
        EXPECT_EQ(g_Options.drawColour, value);
        EXPECT_EQ(g_Options.constantCount, 0);
    }
}

TEST_F(OptionTest, SleepMarginConstantIsNotClampedAndWinsOverTheCommandLine)
{
    // Sets up a margin of 20 as if it came from the command line, which the constant then
    // replaces. The -3 is kept as it is, while 99999999999 stops at INT32_MAX instead of wrapping
    // to 1215752191.
    g_SleepMarginGiven = true;
    Timing_SetSleepMargin(20);
    ASSERT_TRUE(DispatchNew(0, {{"@@SleepMargin", "-3"}}));
    EXPECT_EQ(Timing_GetSleepMargin(), -3);
    ASSERT_TRUE(DispatchNew(0, {{"@@SleepMargin", "99999999999"}}));
    EXPECT_EQ(Timing_GetSleepMargin(), INT32_MAX);
}

TEST_F(OptionTest, SandboxOptionReachesPathResolution)
{
    char path[256];
    // Bit 28 turns the sandbox off, and the absolute path comes back unchanged. With the bit
    // clear, the same path resolves to an empty string.
    ASSERT_TRUE(DispatchNew(1u << 28));
    LoadSave_ResolveBundlePath(path, sizeof path, "/zv_nowhere/file.txt");
    EXPECT_STREQ(path, "/zv_nowhere/file.txt");
    ASSERT_TRUE(DispatchNew(0));
    ClearConsoles();
    LoadSave_ResolveBundlePath(path, sizeof path, "/zv_nowhere/file.txt");
    EXPECT_STREQ(path, "");
}

TEST_F(OptionTest, BadChunksAreLoadErrorsAndKeepWhatWasThere)
{
    // A message that starts with "Chunk" is compared whole; the others get the "Chunk OPTN: "
    // prefix in the loop.
    struct Case {
        const char* name;
        void (*write)(GameFileWriter&);
        std::string message;
    };
    // In the new form the constant count sits at byte 60 and the table starts at 64, with 8 bytes
    // for each constant. The second case ends at byte 60, just before the count.
    const Case cases[] = {
        {"marker only", [](GameFileWriter& w) { w.Chunk("OPTN").I32(-1); }, "options of 4 bytes are too short"},
        {"new form without its constant count", [](GameFileWriter& w) { w.Chunk("OPTN").I32(-1).I32(2).Zeros(52); },
         "options of 60 bytes do not hold their constant table"},
        {"new form constant count beyond the chunk",
         [](GameFileWriter& w) {
             ChunkBody& b = w.Chunk("OPTN");
             WriteOptionsNew(b, 1, 0, {{"A", "1"}});
             // This count times 8 bytes is 0x100000000, which is 0 in 32 bits. A size check that
             // multiplied in 32 bits would let it through.
             uint32_t count = 0x20000000;
             std::memcpy(b.bytes.data() + 60, &count, 4);
         },
         "options of 72 bytes do not hold their constant table"},
        {"old form of 35 words",
         [](GameFileWriter& w) {
             // The old form needs 36 words, 144 bytes, the last being the constant count. These 35
             // stop just short of it, and being all 1 they would turn fullscreen on if they were
             // read before the size check.
             ChunkBody& b = w.Chunk("OPTN");
             for (int i = 0; i < 35; ++i)
                 b.U32(1);
         },
         "options of 140 bytes do not hold their words and constant table"},
        {"old form constant count beyond the chunk",
         [](GameFileWriter& w) {
             ChunkBody& b = w.Chunk("OPTN");
             WriteOptionsOld(b, std::vector<uint32_t>(36, 1), {{"A", "1"}});
             // Byte 140 is the low byte of the count in word 35. It now claims two constants, 160
             // bytes in all, while the chunk has 152.
             b.bytes[140] = 2;
         },
         "options of 152 bytes do not hold their words and constant table"},
        {"constant value outside the file",
         [](GameFileWriter& w) {
             ChunkBody& b = w.Chunk("OPTN");
             WriteOptionsNew(b, 1, 0, {});
             // Makes the count 1 and appends the one entry by hand: a name offset of 0, which is
             // accepted, and a value offset of 0xFFFFFF00, which is 4294967040. The sizes fit
             // here, so the failure comes from the text itself.
             b.bytes[60] = 1;
             b.U32(0).U32(0xFFFFFF00);
         },
         "Chunk OPTN: the constant value at offset 4294967040 does not lie in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case the same state to keep: cursor on, fullscreen off and one constant. The
        // bad chunks that carry flags ask for the opposite, so a partial load would show.
        ASSERT_TRUE(DispatchNew(1u << 4, {{"Kept", "yes"}}));
        ClearConsoles();
        GameFileWriter w;
        c.write(w);
        m_file = w.Build();
        Form_BeginLoad(m_file.data(), static_cast<uint32_t>(m_file.size()));
        uint32_t tag = 0;
        uint32_t length = 0;
        // The chunk's tag and length are the 8 bytes in front of its body. The length is read from
        // there, unlike in LoadAlone, because the messages quote the exact chunk size.
        std::memcpy(&tag, m_file.data() + w.BodyOffset(0) - 8, 4);
        std::memcpy(&length, m_file.data() + w.BodyOffset(0) - 4, 4);
        // Names the chunk that the error messages begin with. The dispatcher is bypassed here, so
        // the test sets it and clears it again itself.
        Form_SetCurrentChunk(tag);
        EXPECT_FALSE(Option_Load(
            {m_file.data(), static_cast<uint32_t>(m_file.size()), m_file.data() + w.BodyOffset(0), length}));
        Form_SetCurrentChunk(0);
        std::string message = c.message.rfind("Chunk", 0) == 0 ? c.message : "Chunk OPTN: " + c.message;
        EXPECT_EQ(DebugText(), "Error on load\n" + message + "\n");
        EXPECT_TRUE(g_Options.showCursor) << "options untouched";
        EXPECT_FALSE(g_Options.fullscreen);
        EXPECT_EQ(ConstantNames(), std::vector<std::string>{"Kept"});
    }
}

TEST_F(OptionTest, ClearingConstantsFreesThem)
{
    ASSERT_TRUE(DispatchNew(0, {{"A", "1"}, {"B", "2"}}));
    ASSERT_EQ(g_Options.constantCount, 2);
    // The count and both table pointers must be reset together, or a later reader of the table
    // would walk freed entries.
    Option_ClearConstants();
    EXPECT_EQ(g_Options.constantCount, 0);
    EXPECT_EQ(g_Options.constantNames, nullptr);
    EXPECT_EQ(g_Options.constantValues, nullptr);
}
