/*
 * Builds a small game file in memory, damages copies of it with BreakGameFile and checks that the
 * reader rejects each copy with the message that fits the damage. BuildGame supplies the intact
 * file, ReadEverything walks its tables and texts, and ReadError turns the outcome into a string
 * the tests can search. The later tests look at the damaged words directly, at requests
 * BreakGameFile must refuse, and at a length word the builder was told to misstate.
 */
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Code.h"
#include "support/GameFileBuilder_Faults.h"
#include "support/GameFileBuilder_General.h"
#include "support/GameFileBuilder_Script.h"
#include "support/GameFileReader.h"
#include "support/Zasm.h"

#include <gtest/gtest.h>

namespace {
// The code pushes self.x twice and calls f twice, so both names have a second occurrence to link
// to. With a single push, the chain of x would have no link between two instructions to follow and
// break.
BuiltGameFile BuildGame()
{
    ZasmUnit unit;
    std::vector<ZasmError> errors;
    EXPECT_TRUE(ZasmAssemble(".code main\n"
                             "    push.v self.x\n"
                             "    push.v self.x\n"
                             "    call.i f, 0\n"
                             "    call.i f, 0\n"
                             "    push.s \"text\"\n"
                             "    exit.i\n",
                             {}, unit, errors));
    CodeTable code;
    code.Add(unit);
    GeneralSettings settings;
    settings.fileName = "file";
    settings.configName = "Default";
    settings.projectName = "Project";
    GameFileBuilder b;
    WriteGeneralSettings(b, settings);
    WriteScripts(b, {ScriptEntry{"main", 0, false, std::nullopt}});
    WriteCodeList(b, "GLOB", {0});
    WriteCodeChunks(b, code);
    b.StringChunk();
    return b.Finish();
}

// Reads every table and text of the file the way a loader would.
void ReadEverything(std::span<const uint8_t> bytes)
{
    const GameFileReader r(bytes);
    const uint32_t gen = r.Get("GEN8").body;
    // These words in the GEN8 body hold file offsets of texts, so a bad offset only shows once
    // Text follows it.
    for (uint32_t field : {4u, 8u, 40u})
        r.Text(r.U32(gen + field));
    for (uint32_t script : r.OffsetTable(r.Get("SCPT").body))
        r.Text(r.U32(script));
    r.OffsetTable(r.Get("GLOB").body);
    r.Strings();
    r.CodeEntries(true);
    r.Variables(true);
    r.Functions(true);
}

// Only GameFileReadError becomes text. Any other exception escapes and fails the test, so a crash
// of another kind can't pass as an expected read error.
std::string ReadError(std::span<const uint8_t> bytes)
{
    try {
        ReadEverything(bytes);
    } catch (const GameFileReadError& error) {
        return error.what();
    }
    return "no error";
}
} // namespace

TEST(GameFileFaults, EachFaultBreaksTheFileItsOwnWay)
{
    const BuiltGameFile file = BuildGame();
    // Stops the test here if the intact file is unreadable, since the errors below would then
    // prove nothing about the faults.
    ASSERT_EQ(ReadError(file.bytes), "no error");
    const auto size = static_cast<uint32_t>(file.bytes.size());
    const ChunkLayout& codeChunk = *file.Find("CODE");

    struct Case {
        GameFileFault fault;
        const char* tag;
        std::string error;
        uint32_t size;
    };
    // An intact container length is size - 8, because the container's own tag and length word
    // aren't counted; the mismatch case expects 4 more. Both truncations cut the file at the CODE
    // chunk's 8-byte header plus half its body, but TruncatedFile is caught at the container
    // length and TruncatedChunk only at the chunk itself. The huge count 268435456 is 0x10000000.
    const Case cases[] = {
        {GameFileFault::FormLengthMismatch, "", "container length " + std::to_string(size - 4), size},
        {GameFileFault::TruncatedFile, "CODE", "container length " + std::to_string(size - 8),
         codeChunk.offset + 8 + codeChunk.length / 2},
        {GameFileFault::TruncatedChunk, "CODE",
         "chunk CODE at 0x" +
             [&] {
                 char hex[16];
                 std::snprintf(hex, sizeof hex, "%X", codeChunk.offset);
                 return std::string(hex);
             }() +
             " runs past the end",
         codeChunk.offset + 8 + codeChunk.length / 2},
        {GameFileFault::ChunkLengthPastEnd, "VARI", "runs past the end", size},
        {GameFileFault::UnknownTag, "FUNC", "no chunk FUNC", size},
        {GameFileFault::OffsetPastEnd, "GEN8", "past the end", size},
        {GameFileFault::OffsetPastEnd, "SCPT", "table entry 0 at", size},
        {GameFileFault::CountTooLarge, "GLOB", "counts 268435456 entries past the end", size},
        {GameFileFault::CountTooLarge, "STRG", "counts 268435456 entries past the end", size},
        {GameFileFault::ChainPastEnd, "CODE", "the chain of x leaves the file after link 0", size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(static_cast<int>(c.fault)));
        const std::vector<uint8_t> broken = BreakGameFile(file, c.fault, c.tag);
        EXPECT_EQ(broken.size(), c.size);
        // Matches a fragment, so the reader may word the rest of its message freely.
        EXPECT_NE(ReadError(broken).find(c.error), std::string::npos) << ReadError(broken);
    }
    // The built file itself is left as it was.
    EXPECT_EQ(ReadError(file.bytes), "no error");
}

TEST(GameFileFaults, PointsOffsetsAndLinksPastTheEnd)
{
    const BuiltGameFile file = BuildGame();
    const auto size = static_cast<uint32_t>(file.bytes.size());
    const GameFileReader broken(BreakGameFile(file, GameFileFault::OffsetPastEnd, "GEN8"));
    EXPECT_EQ(broken.U32(broken.Get("GEN8").body + 4), size + 16);

    const std::vector<uint8_t> chain = BreakGameFile(file, GameFileFault::ChainPastEnd, "CODE");
    const GameFileReader r(chain);
    const uint32_t first = r.CodeEntries(true)[0].bytecode;
    // The first instruction is push.v self.x; its reference word follows the 4-byte instruction
    // word.
    const uint32_t link = r.U32(first + 4);
    EXPECT_EQ(link & 0xF0000000, 0xA0000000u) << "the reference's flags stay";
    // The low 28 bits are a distance counted from the instruction's start, not a file offset, so
    // first is added before comparing with the file size.
    EXPECT_GE(first + (link & 0x0FFFFFFF), size);
}

TEST(GameFileFaults, RefusesFaultsWithoutAPlace)
{
    const BuiltGameFile file = BuildGame();
    // ROOM is never written by BuildGame, whereas GLOB and VARI below do exist and are refused
    // because the fault doesn't apply to them.
    EXPECT_THROW(BreakGameFile(file, GameFileFault::UnknownTag, "ROOM"), std::invalid_argument);
    EXPECT_THROW(BreakGameFile(file, GameFileFault::OffsetPastEnd, "GLOB"), std::invalid_argument);
    EXPECT_THROW(BreakGameFile(file, GameFileFault::ChainPastEnd, "VARI"), std::invalid_argument);
}

TEST(GameFileFaults, WritesLengthWordsThatLie)
{
    GameFileBuilder b;
    b.BeginChunk("AAAA");
    b.U32(1);
    b.U32(2);
    b.DeclareLength(4);
    b.EndChunk();
    b.BeginChunk("BBBB");
    b.EndChunk();
    const BuiltGameFile file = b.Finish();
    // Container header 8, then AAAA with its header and two words 16, then the empty BBBB 8,
    // giving 32 bytes. The declared length changes no layout.
    EXPECT_EQ(file.bytes.size(), 8u + 16 + 8);
    // Byte 12 is the low byte of AAAA's length word, after the 8-byte container header and the
    // 4-byte tag; the true body length would be 8.
    EXPECT_EQ(file.bytes[12], 4);
    // A reader that trusts the word takes the second value for the next chunk's tag.
    EXPECT_THROW(GameFileReader{file.bytes}, GameFileReadError);
}
