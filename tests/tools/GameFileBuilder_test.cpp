/*
 * Builds small game files in memory, reads them back and compares the chunks with the data they
 * were made from. Most tests share one fixture, which assembles a fixed source in the newer or
 * older bytecode form, writes thirteen chunks in a set order and keeps the inputs beside the
 * finished bytes; the others drive a fresh builder for a single chunk or rule. The reference test
 * goes further and patches the code along its chains as a loader would, then compares it with the
 * assembler's output. Many expected counts and byte positions follow from the two source texts, so
 * a change to those texts must be carried through the tests.
 */
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Code.h"
#include "support/GameFileBuilder_Debug.h"
#include "support/GameFileBuilder_General.h"
#include "support/GameFileBuilder_Script.h"
#include "support/GameFileBuilder_Texture.h"
#include "support/GameFileReader.h"
#include "support/GameFileReader_Zasm.h"
#include "support/Zasm.h"
#include "support/ZasmSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {
// The tests count on details of this text. The variable x is referenced twice in main and once in
// second, "hello" occurs in both blocks to exercise pooling, and inner is nested in main's
// bytecode. It must also be spelled just as the disassembler prints it, since one test compares
// the two texts exactly.
const char* const kNewerCode = ".code main args=1 locals=2 argobj\n"
                               "    push.v self.x\n"
                               "    push.v self.x[]\n"
                               "    pop.v.v global.y write\n"
                               "    push.s \"hello\"\n"
                               "    call.i show_debug_message, 1\n"
                               "    popz.v\n"
                               "    push.v local.i\n"
                               "    pushlocal.v local.j\n"
                               "    call.i inner, 0\n"
                               "    push.i inner\n"
                               "    b L1\n"
                               ".func inner args=1 nolocals\n"
                               "L1:\n"
                               "    push.v local.k\n"
                               "    pop.v.v other.z inst\n"
                               "    ret.v\n"
                               ".code second\n"
                               "    push.s \"hello\"\n"
                               "    push.s \"world\"\n"
                               "    push.v self.x\n"
                               "    call.i show_debug_message, 1\n"
                               "    exit.i\n";

// ZasmSampleMain supplies the main block. The reference test holds both forms to the same figures,
// so that block must start with a reference to x, contain one more, and call show_debug_message at
// byte 32.
const std::string kOlderCode = ZasmSampleMain("    call.i second, 0\n"
                                              "    exit.i\n"
                                              ".code second\n"
                                              "    push.s \"hello\"\n"
                                              "    push.v self.x\n"
                                              "    call.i show_debug_message, 1\n"
                                              "    exit.i\n");

// A failed assembly is reported with EXPECT_TRUE, because ASSERT_TRUE cannot be used in a function
// that returns a value. The unit is therefore returned even then, and the calling test carries on
// with whatever it holds.
ZasmUnit AssembleBuilderCode(std::string_view text, ZasmForm form)
{
    ZasmUnit unit;
    std::vector<ZasmError> errors;
    ZasmOptions options;
    options.form = form;
    EXPECT_TRUE(ZasmAssemble(text, options, unit, errors));
    return unit;
}

// A file with every chunk the builder writes, and the pieces it was made from.
struct FullGame {
    ZasmUnit unit;
    CodeTable code;
    GeneralSettings settings;
    GameOptions options;
    LanguageTable languages;
    std::vector<std::optional<ScriptEntry>> scripts;
    std::vector<TexturePageRecord> pages;
    TexturePageEntries entries;
    BuiltGameFile file;

    // Fills the inputs, then writes the chunks; the order of the Write calls is the order of the
    // chunks in the file, and the layout test repeats it as a list of tags. With variablesFirst
    // set, VARI and FUNC come ahead of CODE, so references have to be chained whichever side is
    // written first.
    explicit FullGame(ZasmForm form, bool variablesFirst = false)
        : unit(AssembleBuilderCode(form == ZasmForm::Newer ? kNewerCode : kOlderCode, form)), code(form)
    {
        code.Add(unit);
        // Neither this variable nor the function declared next is used by the source. They must
        // still get entries of their own, with a count of 0 and an empty chain.
        code.DeclareVariable("unused", -5);
        code.DeclareFunction("never_called");
        settings.formatVersion = form == ZasmForm::Newer ? 17 : 14;
        settings.projectName = "Project";
        settings.displayName = "Display";
        settings.roomOrder = {2, 0, 1};
        options.constants = {{"VersionMajor", "3"}, {"@@SleepMargin", "4"}};
        languages.keys = {"greeting", "farewell"};
        languages.languages = {{"English", "GB", {"Hello", "Bye"}}, {"Deutsch", std::nullopt, {"Hallo", std::nullopt}}};
        // The empty middle slot keeps "second" at index 2 and should come out as a zero in the
        // script offset table.
        scripts = {ScriptEntry{"main", 0, false, std::nullopt}, std::nullopt,
                   ScriptEntry{"second", 2, true, std::nullopt}};
        pages = {TexturePageRecord{1, 7, {1, 2, 3, 4, 5}, false, std::nullopt},
                 TexturePageRecord{0, 0, {}, true, std::nullopt}};

        GameFileBuilder b;
        // The first ten values differ from one another, so two swapped fields cannot go unnoticed
        // when they are read back as 1 to 10. The second entry starts with negative numbers to
        // check that the fields are signed.
        entries.Add(b, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1});
        entries.Add(b, {-1, -2, 30, 40, 0, 0, 30, 40, 30, 40, 0});
        WriteGeneralSettings(b, settings);
        WriteOptions(b, options);
        WriteLanguages(b, languages);
        WriteScripts(b, scripts);
        WriteCodeList(b, "GLOB", {2, 0});
        WriteCodeList(b, "ZVEN", {1});
        WriteTexturePageEntries(b, entries);
        WriteCodeChunks(b, code, variablesFirst);
        // Sets the place of STRG among the chunks; the layout test expects it after FUNC and
        // before TXTR.
        b.StringChunk();
        WriteTexturePages(b, pages);
        WriteFeatures(b, {"feature_a", std::nullopt});
        file = b.Finish();
    }
};

// Reads a little-endian word. The casts come before the shifts because a byte would otherwise be
// promoted to a signed int, where a value of 0x80 or more does not fit after a shift by 24. The
// index is not checked, so at + 3 must lie inside the vector.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The inverse of Word: the lowest byte goes first, so 0x11223344 is stored as 44 33 22 11. The
// four bytes must already exist, as the vector is not enlarged.
void SetWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Bytecode position of each block in the file, from the code chunk's entries.
std::map<std::string, uint32_t> BlockPositions(const GameFileReader& reader, bool newer)
{
    // A nested function maps to the start of its parent's block, not to its own first instruction,
    // because both entries carry the same bytecode position. If a name came up twice, emplace
    // would keep the first position.
    std::map<std::string, uint32_t> at;
    for (const auto& entry : reader.CodeEntries(newer))
        at.emplace(entry.name.value_or(""), entry.bytecode);
    return at;
}
} // namespace

TEST(GameFileBuilder, LaysOutTheContainerChunkByChunk)
{
    const FullGame game(ZasmForm::Newer);
    const GameFileReader reader(game.file.bytes);
    // The size word of the container leaves out the eight bytes of its own header.
    EXPECT_EQ(reader.U32(4), reader.Size() - 8);
    const std::vector<std::string> tags = {"GEN8", "OPTN", "LANG", "SCPT", "GLOB", "ZVEN", "TPAG",
                                           "CODE", "VARI", "FUNC", "STRG", "TXTR", "FEAT"};
    // These two checks are ASSERTs because the loop below indexes both chunk lists by the position
    // in tags.
    ASSERT_EQ(reader.Chunks().size(), tags.size());
    ASSERT_EQ(game.file.chunks.size(), tags.size());
    // Follows the chunks without allowing a gap. The first starts at 8, its body lies eight bytes
    // further on behind tag and length, and the next chunk starts where that body ends: with a
    // length of 100, the body is at 16 and the next chunk at 116.
    uint32_t next = 8;
    for (size_t i = 0; i < tags.size(); ++i) {
        SCOPED_TRACE(tags[i]);
        EXPECT_EQ(reader.Chunks()[i].tag, tags[i]);
        EXPECT_EQ(reader.Chunks()[i].body, next + 8);
        EXPECT_EQ(game.file.chunks[i].offset, next);
        EXPECT_EQ(game.file.chunks[i].length, reader.Chunks()[i].length);
        next = reader.Chunks()[i].body + reader.Chunks()[i].length;
    }
    EXPECT_EQ(next, reader.Size());
    ASSERT_FALSE(game.file.offsetFields.empty());
    // The builder reports where it wrote offsets. Each listed word must point behind the container
    // header and inside the file, so a zero standing for an absent item may not be in this list.
    for (uint32_t at : game.file.offsetFields) {
        const uint32_t offset = reader.U32(at);
        EXPECT_GT(offset, 8u) << "field at " << at;
        EXPECT_LT(offset, reader.Size()) << "field at " << at;
    }
}

// Bytes a chunk shares instead of copying, and a file handed out piece by piece, make the file that
// copied bytes and a file laid out whole make: offsets before and after the shared bytes, and
// labels placed after them, land where they would.
TEST(GameFileBuilder, SharedBytesAndAFileHandedOutInPiecesAreTheSameFile)
{
    const auto text = std::make_shared<const std::string>("shared text");
    // Lives outside the lambda so that the shared bytes are still there when Finish reads them,
    // long after build has returned.
    const std::vector<uint8_t> table = {1, 2, 3, 4, 5, 6, 7, 8};
    // Makes the same chunk with shared or with copied bytes and changes nothing else, so a
    // difference between the two files can come only from the sharing. The body is laid out as two
    // offset words at 0 and 4, the text at 8, the words 7 and 0 at 20 and 24, the table at 28 and
    // the label at 36.
    const auto build = [&](bool share) {
        GameFileBuilder b;
        b.BeginChunk("DATA");
        const GameFileBuilder::Label after = b.NewLabel();
        // The label is used before it is placed, so this word can be filled in only once the
        // position behind both shared runs is known.
        b.Offset(after);
        b.StringOffset("named");
        if (share)
            b.SharedCString(text);
        else
            b.CString(*text);
        // The text takes 11 characters and a terminator, 8 + 12 = 20, so no padding is needed
        // here, but the builder has to count the shared bytes to find that out.
        b.Align(4);
        b.U32(7);
        const uint32_t patched = b.Here();
        b.U32(0);
        if (share)
            b.SharedBytes(table, nullptr);
        else
            b.Bytes(table);
        b.Place(after);
        // Reads the 7 just before the patched word and stores 8. By now both shared runs are in
        // place, so the two positions must still be found between them.
        b.PatchU32(patched, b.ReadU32(patched - 4) + 1);
        // The addend moves the target four bytes past the label. As this word stands at the label
        // itself, it points to the end of the chunk.
        b.Offset(after, 4);
        b.EndChunk();
        return b;
    };
    GameFileBuilder copied = build(false);
    const BuiltGameFile whole = copied.Finish();
    GameFileBuilder shared = build(true);
    std::vector<uint8_t> pieces;
    size_t calls = 0;
    // This form of Finish passes the file to the callback in order and leaves the bytes of its
    // result empty, while offset fields and chunk lengths are still reported.
    const BuiltGameFile handedOut = shared.Finish([&](std::span<const uint8_t> piece) {
        pieces.insert(pieces.end(), piece.begin(), piece.end());
        ++calls;
    });
    EXPECT_EQ(pieces, whole.bytes);
    // More than three calls show that the file really came in parts; a single call with everything
    // would pass the comparison above.
    EXPECT_GT(calls, 3u);
    EXPECT_TRUE(handedOut.bytes.empty());
    EXPECT_EQ(handedOut.offsetFields, whole.offsetFields);
    ASSERT_EQ(handedOut.chunks.size(), whole.chunks.size());
    EXPECT_EQ(handedOut.chunks[0].length, whole.chunks[0].length);

    const GameFileReader r(whole.bytes);
    const uint32_t body = r.Get("DATA").body;
    EXPECT_EQ(r.Text(body + 8), "shared text");
    EXPECT_EQ(r.U32(body + 24), 8u) << "the patch after the shared text";
    const std::span<const uint8_t> shown = r.Bytes(body + 28, 8);
    EXPECT_EQ(std::vector<uint8_t>(shown.begin(), shown.end()), table);
    EXPECT_EQ(r.U32(body), body + 36) << "the label after the shared table";
    EXPECT_EQ(r.U32(body + 36), body + 40);
}

TEST(GameFileBuilder, FieldsInsideSharedBytesAreRefused)
{
    // Ten characters and a terminator make 11 shared bytes. The chunk then has a word at 0 to 3,
    // the text at 4 to 14 and a word at 15 to 18.
    const auto text = std::make_shared<const std::string>("0123456789");
    GameFileBuilder b;
    b.BeginChunk("DATA");
    b.U32(1);
    b.SharedCString(text);
    b.U32(2);
    EXPECT_EQ(b.Here(), 4u + 11u + 4u);
    EXPECT_EQ(b.ReadU32(0), 1u);
    EXPECT_EQ(b.ReadU32(15), 2u);
    // A word is refused as soon as one of its four bytes is shared. Position 1 reaches into the
    // text from the front, 4 and 8 lie inside it, and 12 and 14 run out of it into the second
    // word.
    for (uint32_t at : {1u, 4u, 8u, 12u, 14u})
        EXPECT_THROW(b.ReadU32(at), std::out_of_range) << at;
    EXPECT_THROW(b.PatchU32(4, 0), std::out_of_range);
    EXPECT_THROW(b.OffsetAt(8, b.NewLabel()), std::out_of_range);
    // This is the other limit: bytes 16 to 19 would be needed, but the chunk ends after byte 18.
    EXPECT_THROW(b.ReadU32(16), std::out_of_range);
}

TEST(GameFileBuilder, WritesTheGeneralSettingsOfEveryFormat)
{
    // The room count moves back as later formats put more fields in front of it, so each case
    // states where it stands and how long the whole chunk is.
    struct Case {
        uint8_t format;
        uint32_t roomCountAt;
        uint32_t length; // with two rooms
    };
    // Up to format 13 the chunk ends with the room list, so its length is the position of the
    // count plus 12: one count and two rooms, as in 44 + 12 = 56. From format 14 on, another 44
    // bytes follow, which gives 128 + 12 + 44 = 184.
    const Case cases[] = {{7, 44, 56},    {8, 100, 112},  {9, 100, 112},  {10, 104, 116}, {11, 112, 124},
                          {12, 120, 132}, {13, 124, 136}, {14, 128, 184}, {17, 128, 184}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        GeneralSettings s;
        // All fields are filled for each format, including those an older one has no room for. The
        // length check then shows that the older formats leave them out.
        s.debuggerDisabled = 1;
        s.formatVersion = c.format;
        s.fileName = "file";
        s.configName = "Config";
        s.lastInstanceId = 100123;
        s.lastTileId = 10000456;
        s.gameId = 77;
        // Marking the first and the last of the sixteen bytes checks both ends of the field, at
        // offsets 24 and 39.
        s.identity[0] = 0xAA;
        s.identity[15] = 0xBB;
        s.projectName = "Project";
        s.majorVersion = 2;
        s.windowWidth = 640;
        s.windowHeight = 360;
        s.flags = GeneralFlag::Fullscreen | GeneralFlag::Borderless;
        s.gameIdentifier = 0x1122334455667788;
        s.displayName = "Display";
        s.stored104 = 0x0102030405060708;
        s.functionUsageMask = 0xF0F0F0F00F0F0F0F;
        s.stored120 = 99;
        s.debuggerPort = 6510;
        s.roomOrder = {5, 3};
        s.framesPerSecond = 50.0f;
        GameFileBuilder b;
        WriteGeneralSettings(b, s);
        const BuiltGameFile file = b.Finish();
        const GameFileReader r(file.bytes);
        const uint32_t g = r.Get("GEN8").body;
        EXPECT_EQ(r.Get("GEN8").length, c.length);
        EXPECT_EQ(r.U8(g), 1);
        EXPECT_EQ(r.U8(g + 1), c.format);
        EXPECT_EQ(r.Text(r.U32(g + 4)), "file");
        EXPECT_EQ(r.Text(r.U32(g + 8)), "Config");
        EXPECT_EQ(r.U32(g + 12), 100123u);
        EXPECT_EQ(r.U32(g + 16), 10000456u);
        EXPECT_EQ(r.U32(g + 20), 77u);
        EXPECT_EQ(r.U8(g + 24), 0xAA);
        EXPECT_EQ(r.U8(g + 39), 0xBB);
        EXPECT_EQ(r.Text(r.U32(g + 40)), "Project");
        EXPECT_EQ(r.U32(g + c.roomCountAt), 2u);
        EXPECT_EQ(r.U32(g + c.roomCountAt + 4), 5u);
        EXPECT_EQ(r.U32(g + c.roomCountAt + 8), 3u);
        // The checks build on each other: a field that came in with one format stays at the same
        // offset in the later ones, so each needs only a lower bound on the format.
        if (c.format >= 8) {
            EXPECT_EQ(r.I32(g + 44), 2);
            EXPECT_EQ(r.U32(g + 60), 640u);
            EXPECT_EQ(r.U32(g + 64), 360u);
            EXPECT_EQ(r.U32(g + 68), 0x4001u);
            EXPECT_EQ(r.U64(g + 92), 0x1122334455667788u);
        }
        if (c.format >= 10) {
            EXPECT_EQ(r.Text(r.U32(g + 100)), "Display");
        }
        if (c.format >= 11) {
            EXPECT_EQ(r.U64(g + 104), 0x0102030405060708u);
        }
        if (c.format >= 12) {
            EXPECT_EQ(r.U32(g + 112), 0x0F0F0F0Fu); // low half first
            EXPECT_EQ(r.U32(g + 116), 0xF0F0F0F0u);
        }
        if (c.format >= 13) {
            EXPECT_EQ(r.U32(g + 120), 99u);
        }
        if (c.format >= 14) {
            EXPECT_EQ(r.U32(g + 124), 6510u);
            // The frame rate comes after the room list and therefore moves with it: it is at 172
            // with no rooms and 4 bytes further on for each room.
            EXPECT_EQ(r.F32(g + 172 + 4 * 2), 50.0f);
        }
    }
}

TEST(GameFileBuilder, WritesBothFormsOfTheOptions)
{
    GameOptions o;
    o.flags = OptionFlag::AudioGroups | OptionFlag::ErrorsFatal;
    o.windowColour = 0x123456;
    o.constants = {{"@@DrawColour", "0xFF0000"}, {"VersionMinor", "7"}};
    GameFileBuilder b;
    WriteOptions(b, o);
    const BuiltGameFile newer = b.Finish();
    // The same options are written again in the old form, so both results come from the same
    // constants. The switch must follow the first WriteOptions, or the newer layout would not be
    // tested.
    o.oldForm = true;
    o.oldWords[OldOptionWord::ErrorsFatal] = 1;
    GameFileBuilder ob;
    WriteOptions(ob, o);
    const BuiltGameFile older = ob.Finish();

    const GameFileReader n(newer.bytes);
    const uint32_t at = n.Get("OPTN").body;
    // The sign of the first word tells the two forms apart: it is negative here and 0 in the old
    // form.
    EXPECT_LT(n.I32(at), 0);
    EXPECT_EQ(n.U32(at + 4), 2u);
    EXPECT_EQ(n.U32(at + 8), (1u << 2) | (1u << 21));
    EXPECT_EQ(n.U32(at + 16), 100u);
    EXPECT_EQ(n.U32(at + 20), 0x123456u);
    EXPECT_EQ(n.U32(at + 60), 2u);
    EXPECT_EQ(n.Text(n.U32(at + 64)), "@@DrawColour");
    EXPECT_EQ(n.Text(n.U32(at + 68)), "0xFF0000");
    EXPECT_EQ(n.Text(n.U32(at + 72)), "VersionMinor");
    EXPECT_EQ(n.Text(n.U32(at + 76)), "7");
    // The constant count is at byte 60, followed by a name and a value offset for each constant:
    // 64 + 2 * 8 = 80, with nothing behind them.
    EXPECT_EQ(n.Get("OPTN").length, 80u);

    const GameFileReader r(older.bytes);
    const uint32_t old = r.Get("OPTN").body;
    EXPECT_EQ(r.U32(old), 0u);
    EXPECT_EQ(r.U32(old + 4 * 4), 1u); // show cursor
    EXPECT_EQ(r.U32(old + 8 * 4), 0xFFFFFFu);
    EXPECT_EQ(r.U32(old + 32 * 4), 1u);
    // In the old form the count comes after 35 words, at byte 140. The first name follows at 144,
    // and the second constant's value is the fourth offset, at 156.
    EXPECT_EQ(r.U32(old + 140), 2u);
    EXPECT_EQ(r.Text(r.U32(old + 144)), "@@DrawColour");
    EXPECT_EQ(r.Text(r.U32(old + 156)), "7");
}

TEST(GameFileBuilder, WritesTheLanguageTables)
{
    LanguageTable t;
    t.keys = {"a", "b", "c"};
    t.languages = {{"One", "X", {"1a", "1b", "1c"}}, {"Two", "", {"2a", std::nullopt, "2c"}}};
    GameFileBuilder b;
    WriteLanguages(b, t);
    const BuiltGameFile file = b.Finish();
    const GameFileReader r(file.bytes);
    const uint32_t at = r.Get("LANG").body;
    EXPECT_EQ(r.U32(at + 4), 2u);
    EXPECT_EQ(r.U32(at + 8), 3u);
    // Counted in words: three of header, three keys, and for each of the two languages its name,
    // its region and three strings. That makes 16 words or 64 bytes.
    EXPECT_EQ(r.Get("LANG").length, 4u * (3 + 3 + 2 * 5));
    EXPECT_EQ(r.Text(r.U32(at + 4 * 4)), "b");
    // The second language's third string is the word at position 3 + 3 + 5 + 4.
    EXPECT_EQ(r.Text(r.U32(at + 4 * (3 + 3 + 5 + 4))), "2c");
    EXPECT_EQ(r.Text(r.U32(at + 4 * (3 + 3 + 5))), "Two");
    EXPECT_EQ(r.Text(r.U32(at + 4 * (3 + 3 + 5 + 1))), "");
    // A missing translation is written as 0 and still takes its word, so the strings after it stay
    // in line with their keys.
    EXPECT_EQ(r.U32(at + 4 * (3 + 3 + 5 + 3)), 0u);
}

TEST(GameFileBuilder, PoolsStringsInTheStringTable)
{
    const FullGame game(ZasmForm::Newer);
    const GameFileReader r(game.file.bytes);
    const std::vector<std::string> strings = r.Strings();
    // Every text that a chunk names lies in the string table, just after its length word.
    std::map<uint32_t, std::string> texts;
    // The table points at the length word in front of each string, while the other chunks point at
    // the text itself, four bytes later. The map is keyed by the latter, so an offset taken from a
    // chunk can be looked up directly.
    for (uint32_t offset : r.OffsetTable(r.Get("STRG").body))
        texts[offset + 4] = r.Text(offset + 4);
    EXPECT_EQ(texts.size(), strings.size());
    const uint32_t gen = r.Get("GEN8").body;
    // A lookup with at() throws if the offset is not the start of a pooled text, so it checks the
    // position as well as the spelling.
    EXPECT_EQ(texts.at(r.U32(gen + 40)), "Project");
    for (const auto& entry : r.CodeEntries(true))
        EXPECT_TRUE(texts.contains(r.U32(entry.at))) << *entry.name;
    const auto variables = r.Variables(true);
    // Variable entries in the newer form are 20 bytes long, follow a 12-byte header and start with
    // the offset of their name.
    for (uint32_t i = 0; i < variables.entries.size(); ++i)
        EXPECT_EQ(texts.at(r.U32(r.Get("VARI").body + 12 + 20 * i)), variables.entries[i].name);
    // Each text is pooled once.
    std::map<std::string, int> seen;
    // The counter is raised before it is compared, so the first occurrence gives 1 and a repeated
    // text fails with 2.
    for (const std::string& s : strings)
        EXPECT_EQ(++seen[s], 1) << s;
    EXPECT_EQ(seen.count("hello"), 1u);
}

TEST(GameFileBuilder, WritesCodeEntriesOfBothForms)
{
    for (ZasmForm form : {ZasmForm::Newer, ZasmForm::Older}) {
        SCOPED_TRACE(form == ZasmForm::Newer ? "newer" : "older");
        const bool newer = form == ZasmForm::Newer;
        const FullGame game(form);
        const GameFileReader r(game.file.bytes);
        const auto entries = r.CodeEntries(newer);
        ASSERT_EQ(entries.size(), game.code.EntryCount());
        for (uint32_t i = 0; i < entries.size(); ++i) {
            const ZasmEntry& expected = game.code.Entry(i);
            const ZasmCode& block = game.code.BlockOf(i);
            SCOPED_TRACE(expected.name);
            EXPECT_EQ(entries[i].name, expected.name);
            EXPECT_EQ(entries[i].length, block.bytes.size());
            // For a nested function this is its distance from the start of the block it shares,
            // and a block's own entry has 0.
            EXPECT_EQ(entries[i].parentOffset, expected.start);
            EXPECT_EQ(entries[i].locals, expected.locals);
            EXPECT_EQ(entries[i].argumentWord, expected.ArgumentWord());
            // In the older form the bytecode follows directly behind the entry's name and length
            // words instead of being reached through an offset.
            if (!newer) {
                EXPECT_EQ(entries[i].bytecode, entries[i].at + 8);
            }
            // Words without references are the assembled ones (the table keeps only the block's
            // function and string references; the unit has them all).
            const auto added = std::find_if(game.unit.blocks.begin(), game.unit.blocks.end(), [&](const ZasmCode& b) {
                return b.entries[0].name == block.entries[0].name;
            });
            ASSERT_NE(added, game.unit.blocks.end());
            // One flag for each word of the block. A reference records the byte offset of its
            // instruction and its operand is the next word, so the call at byte 32 marks word 9.
            // Marked words are left out below because the file holds chain links there.
            std::vector<bool> referenced(block.bytes.size() / 4);
            for (const ZasmRef& ref : added->refs)
                referenced[ref.offset / 4 + 1] = true;
            for (uint32_t w = 0; w < block.bytes.size() / 4; ++w)
                if (!referenced[w]) {
                    EXPECT_EQ(r.U32(entries[i].bytecode + 4 * w), Word(block.bytes, 4 * w)) << "word " << w;
                }
        }
        if (newer) {
            // The nested function shares its parent's bytecode and starts inside it.
            EXPECT_EQ(entries[1].name, "inner");
            EXPECT_EQ(entries[1].bytecode, entries[0].bytecode);
            EXPECT_NE(entries[1].parentOffset, 0u);
            // The argument count 1 is in the low bits and 4 << 13 is 0x8000, so the word is
            // 0x8001.
            EXPECT_EQ(entries[1].argumentWord, 1 | 4 << 13);
        }
    }
}

TEST(GameFileBuilder, ChainsEveryReferenceTheWayTheLoaderWalksIt)
{
    // Runs all four combinations of chunk order and bytecode form, since chains must come out
    // right whether the code is written before or after the entries that refer to it.
    for (bool variablesFirst : {false, true})
        for (ZasmForm form : {ZasmForm::Newer, ZasmForm::Older}) {
            SCOPED_TRACE(form == ZasmForm::Newer ? "newer" : "older");
            SCOPED_TRACE(variablesFirst ? "VARI and FUNC before CODE" : "CODE first");
            const bool newer = form == ZasmForm::Newer;
            const FullGame game(form, variablesFirst);
            const GameFileReader r(game.file.bytes);
            const auto blocks = BlockPositions(r, newer);
            const auto variables = r.Variables(newer);
            const auto functions = r.Functions(newer);
            const auto strings = r.Strings();

            // Load the file as the loader does: each chain's words get the entry's id.
            std::vector<uint8_t> loaded = game.file.bytes;
            std::map<std::string, uint32_t> variableIds, functionIds;
            for (size_t i = 0; i < variables.entries.size(); ++i) {
                const auto& e = variables.entries[i];
                EXPECT_EQ(e.patched.size(), e.count);
                // If a name occurs under more than one kind, emplace keeps the id of the first
                // entry and hands it back for the later ones. The lookup by name further down then
                // finds the id that was really patched in.
                const uint32_t id = variableIds.emplace(e.name, 100000 + static_cast<uint32_t>(i)).first->second;
                // Only the low 27 bits hold the link to be replaced; the top five belong to the
                // instruction and are kept. With id 100001, a word 0xA0000010 becomes 0xA00186A1.
                for (uint32_t at : e.patched)
                    SetWord(loaded, at, (Word(loaded, at) & 0xF8000000) | id);
            }
            for (size_t i = 0; i < functions.entries.size(); ++i) {
                const auto& e = functions.entries[i];
                EXPECT_EQ(e.patched.size(), e.count);
                // Function ids start at 500 and variable ids at 100000, so an id from the wrong
                // table cannot look right. A function operand is replaced as a whole, without a
                // mask.
                functionIds[e.name] = 500 + static_cast<uint32_t>(i);
                for (uint32_t at : e.patched)
                    SetWord(loaded, at, functionIds[e.name]);
            }
            EXPECT_EQ(variableIds.count("unused"), 1u);
            EXPECT_EQ(functionIds.count("never_called"), 1u);

            // The loaded bytecode is the assembled bytecode with every reference resolved.
            for (const ZasmCode& block : game.unit.blocks) {
                SCOPED_TRACE(block.entries[0].name);
                // Starts from the assembler's output and fills in each operand, which lies four
                // bytes behind its instruction. Variables are combined with the bits already
                // there, functions get their id, and strings get their index in the string table.
                // A string that is not in the table would get the index one past the end and so
                // fail the comparison.
                std::vector<uint8_t> expected = block.bytes;
                for (const ZasmRef& ref : block.refs) {
                    const size_t at = ref.offset + 4;
                    if (ref.kind == ZasmRef::Kind::Variable)
                        SetWord(expected, at, Word(expected, at) | variableIds.at(ref.name));
                    else if (ref.kind == ZasmRef::Kind::Function)
                        SetWord(expected, at, functionIds.at(ref.name));
                    else
                        SetWord(expected, at,
                                static_cast<uint32_t>(std::find(strings.begin(), strings.end(), ref.name) -
                                                      strings.begin()));
                }
                const uint32_t start = blocks.at(block.entries[0].name);
                // Compares the whole block, so a patch that strayed into a word without a
                // reference is noticed too.
                const std::vector<uint8_t> actual(loaded.begin() + start, loaded.begin() + start + block.bytes.size());
                EXPECT_EQ(actual, expected);
            }
            // Variable chains start at the instruction; newer function chains at the operand.
            const auto& x = *std::find_if(variables.entries.begin(), variables.entries.end(),
                                          [](const auto& e) { return e.name == "x"; });
            EXPECT_EQ(x.count, 3u);
            // The first instruction of main refers to x, so the chain's start must equal the start
            // of the block, with no four bytes added for the operand.
            EXPECT_EQ(x.first, blocks.at("main"));
            const auto& show = *std::find_if(functions.entries.begin(), functions.entries.end(),
                                             [](const auto& e) { return e.name == "show_debug_message"; });
            EXPECT_EQ(show.count, 2u);
            EXPECT_EQ(show.first, blocks.at("main") + 32 + (newer ? 4 : 0)) << "main's call is at byte 32";
        }
}

TEST(GameFileBuilder, WritesVariableHeaderAndCodeLocals)
{
    FullGame game(ZasmForm::Newer);
    const GameFileReader r(game.file.bytes);
    const auto variables = r.Variables(true);
    // x, y, i, j, k, z and the declared "unused": seven distinct names.
    EXPECT_EQ(variables.globals, 7u);
    EXPECT_EQ(variables.instances, 7u);
    EXPECT_EQ(variables.locals, 7u);
    const auto& y =
        *std::find_if(variables.entries.begin(), variables.entries.end(), [](const auto& e) { return e.name == "y"; });
    // The source writes global.y, and -5 is the number under which global variables are recorded.
    EXPECT_EQ(y.kind, -5);

    const auto functions = r.Functions(true);
    ASSERT_EQ(functions.codeLocals.size(), 3u);
    EXPECT_EQ(functions.codeLocals[0].code, "main");
    // Slots are numbered from 0 again in each entry. The local k belongs to inner alone and does
    // not appear here, although both entries share one block of bytecode.
    EXPECT_EQ(functions.codeLocals[0].locals, (std::vector<std::pair<uint32_t, std::string>>{{0, "i"}, {1, "j"}}));
    EXPECT_EQ(functions.codeLocals[1].code, "inner");
    EXPECT_EQ(functions.codeLocals[1].locals, (std::vector<std::pair<uint32_t, std::string>>{{0, "k"}}));
    EXPECT_TRUE(functions.codeLocals[2].locals.empty());

    CodeTable counted;
    counted.Add(AssembleBuilderCode(".code c\n    push.v global.g\n", ZasmForm::Newer));
    // A count set on the table replaces the number derived from the names. Only g is referenced,
    // so the instance count, which is left alone, comes out as 1 beside the given 40 and 3.
    counted.globalCount = 40;
    counted.localSlotCount = 3;
    GameFileBuilder b;
    WriteCode(b, counted);
    WriteVariables(b, counted);
    const BuiltGameFile file = b.Finish();
    const auto header = GameFileReader(file.bytes).Variables(true);
    EXPECT_EQ(header.globals, 40u);
    EXPECT_EQ(header.instances, 1u);
    EXPECT_EQ(header.locals, 3u);
}

// The variable chunk names the declared variables first, then the others in the order of their
// first reference across the blocks; each chain runs through its references in block order, and
// each entry's locals are those of its own instructions.
TEST(GameFileBuilder, VariablesComeInTheOrderOfTheirFirstReference)
{
    // The names are chosen to collide: a is used both as a global and on self, which must give two
    // entries, while b and l recur in another entry or block and must each stay one entry with two
    // references.
    CodeTable code;
    code.Add(AssembleBuilderCode(".code one\n"
                                 "    push.v self.b\n"
                                 "    push.v local.l\n"
                                 "    push.v global.a\n"
                                 ".func inner\n"
                                 "    push.v local.m\n"
                                 "    push.v self.b\n",
                                 ZasmForm::Newer));
    code.Add(AssembleBuilderCode(".code two\n"
                                 "    push.v global.c\n"
                                 "    push.v self.a\n"
                                 "    push.v global.a\n"
                                 "    push.v local.l\n",
                                 ZasmForm::Newer));
    // The declarations come after the code has been added and still take the first two places. The
    // code refers to c, so its count is 1, whereas d has no reference and gets 0.
    code.DeclareVariable("c", -5);
    code.DeclareVariable("d", -1);
    GameFileBuilder b;
    WriteCodeChunks(b, code);
    const BuiltGameFile file = b.Finish();
    const GameFileReader r(file.bytes);
    const auto variables = r.Variables(true);
    std::vector<std::pair<std::string, uint32_t>> named;
    for (const auto& entry : variables.entries)
        named.emplace_back(entry.name + "/" + std::to_string(entry.kind), entry.count);
    EXPECT_EQ(named, (std::vector<std::pair<std::string, uint32_t>>{
                         {"c/-5", 1}, {"d/-1", 0}, {"b/-1", 2}, {"l/-7", 2}, {"a/-5", 2}, {"m/-7", 1}, {"a/-1", 1}}));
    const auto blocks = BlockPositions(r, true);
    const auto& b2 = variables.entries[2];
    ASSERT_EQ(b2.patched.size(), 2u);
    EXPECT_LT(b2.patched[0], b2.patched[1]);
    // The patched positions are those of the operands: b is used by the very first instruction,
    // and its operand is four bytes into the block.
    EXPECT_EQ(b2.patched[0], blocks.at("one") + 4);
    const auto& l = variables.entries[3];
    ASSERT_EQ(l.patched.size(), 2u);
    EXPECT_GT(l.patched[1], blocks.at("two"));

    const auto functions = r.Functions(true);
    ASSERT_EQ(functions.codeLocals.size(), 3u);
    EXPECT_EQ(functions.codeLocals[0].locals, (std::vector<std::pair<uint32_t, std::string>>{{0, "l"}}));
    EXPECT_EQ(functions.codeLocals[1].locals, (std::vector<std::pair<uint32_t, std::string>>{{0, "m"}}));
    EXPECT_EQ(functions.codeLocals[2].locals, (std::vector<std::pair<uint32_t, std::string>>{{0, "l"}}));
}

TEST(GameFileBuilder, WritesScriptsAndCodeLists)
{
    const FullGame game(ZasmForm::Newer);
    const GameFileReader r(game.file.bytes);
    const auto scripts = r.OffsetTable(r.Get("SCPT").body);
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(r.Text(r.U32(scripts[0])), "main");
    EXPECT_EQ(r.U32(scripts[0] + 4), 0u);
    EXPECT_EQ(scripts[1], 0u);
    EXPECT_EQ(r.Text(r.U32(scripts[2])), "second");
    // The script's flag is stored in the top bit of the code index, so index 2 with the flag set
    // reads 0x80000002.
    EXPECT_EQ(r.U32(scripts[2] + 4), 0x80000002u);

    const uint32_t glob = r.Get("GLOB").body;
    EXPECT_EQ(r.U32(glob), 2u);
    // The list keeps the order in which it was given, 2 before 0, and is not sorted.
    EXPECT_EQ(r.U32(glob + 4), 2u);
    EXPECT_EQ(r.U32(glob + 8), 0u);
    EXPECT_EQ(r.Get("ZVEN").length, 8u);
    EXPECT_EQ(r.U32(r.Get("ZVEN").body + 4), 1u);

    const auto features = r.OffsetTable(r.Get("FEAT").body);
    ASSERT_EQ(features.size(), 2u);
    // A feature's table entry leads straight to the text, unlike the script table, whose entries
    // lead to a record that holds the name offset.
    EXPECT_EQ(r.Text(features[0]), "feature_a");
    EXPECT_EQ(features[1], 0u);

    GameFileBuilder b;
    WriteScripts(b, {ScriptEntry{"src", 0, false, std::string("return 1;")}});
    const BuiltGameFile source = b.Finish();
    const GameFileReader s(source.bytes);
    // When a script comes with source text, its second word is the offset of that text and not a
    // code index.
    EXPECT_EQ(s.Text(s.U32(s.OffsetTable(s.Get("SCPT").body)[0] + 4)), "return 1;");
}

TEST(GameFileBuilder, WritesTexturePagesAndEntries)
{
    const FullGame game(ZasmForm::Newer);
    const GameFileReader r(game.file.bytes);
    const auto pages = r.OffsetTable(r.Get("TXTR").body);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(r.U32(pages[0]), 1u);
    EXPECT_EQ(r.U32(pages[0] + 4), 7u);
    EXPECT_EQ(r.U32(pages[0] + 8), 5u);
    const auto blob = r.Bytes(r.U32(pages[0] + 12), 5);
    EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.end()), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // A page without data gets 0 for both length and offset, so a reader must not follow the
    // offset before looking at the length.
    EXPECT_EQ(r.U32(pages[1] + 8), 0u);
    EXPECT_EQ(r.U32(pages[1] + 12), 0u);

    const auto entries = r.OffsetTable(r.Get("TPAG").body);
    ASSERT_EQ(entries.size(), 2u);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(r.I16(entries[0] + 2 * static_cast<uint32_t>(k)), k + 1);
    EXPECT_EQ(r.I16(entries[0] + 20), 1); // the page index the texture loader rewrites
    EXPECT_EQ(r.I16(entries[1]), -1);
    EXPECT_EQ(r.I16(entries[1] + 2), -2);
    // Eleven 16-bit fields make 22 bytes, and the entries follow each other without padding.
    EXPECT_EQ(entries[1] - entries[0], 22u);
}

TEST(GameFileBuilder, WritesTheDebugSymbolFile)
{
    const FullGame game(ZasmForm::Newer);
    DebugSymbols symbols = DebugSymbolsOf(game.code);
    symbols.instanceNames = {"inst_100001", std::nullopt};
    GameFileBuilder b;
    WriteDebugSymbols(b, symbols);
    const BuiltGameFile file = b.Finish();
    const GameFileReader r(file.bytes);
    ASSERT_EQ(r.Chunks().size(), 3u);

    const uint32_t dbgi = r.Get("DBGI").body;
    ASSERT_EQ(r.U32(dbgi), 3u);
    // Each of the three code entries names the line table it uses. There are only two tables, one
    // for each block.
    EXPECT_EQ(r.U32(dbgi + 4), 0u);
    EXPECT_EQ(r.U32(dbgi + 8), 0u); // the nested function shares its block's table
    EXPECT_EQ(r.U32(dbgi + 12), 1u);
    ASSERT_EQ(r.U32(dbgi + 16), 2u);
    for (uint32_t t = 0; t < 2; ++t) {
        const ZasmCode& block = game.unit.blocks[t];
        const uint32_t table = r.U32(dbgi + 20 + 4 * t);
        // The count in front of a table is in words and not in lines. Each line takes two of them,
        // the bytecode offset and the position in the source.
        ASSERT_EQ(r.U32(table), 2 * block.lines.size());
        for (size_t k = 0; k < block.lines.size(); ++k) {
            const uint32_t record = table + 4 + 8 * static_cast<uint32_t>(k);
            EXPECT_EQ(r.U32(record), block.lines[k].offset);
            EXPECT_EQ(r.U32(record + 4), block.lines[k].position);
        }
    }

    const uint32_t scpt = r.Get("SCPT").body;
    // This chunk has no count of its own. It starts with one offset for each code entry, leading
    // to a record that in turn points to the source text, hence the two nested reads.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(r.Text(r.U32(r.U32(scpt + 4 * i))), kNewerCode);
    EXPECT_EQ(r.U32(r.U32(scpt)), r.U32(r.U32(scpt + 8))) << "one source text, one copy";

    const auto names = r.OffsetTable(r.Get("INST").body);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(r.Text(r.U32(names[0])), "inst_100001");
    EXPECT_EQ(r.U32(names[1]), 0u);
}

TEST(GameFileBuilder, CodeReadBackDisassemblesToItsSource)
{
    for (ZasmForm form : {ZasmForm::Newer, ZasmForm::Older}) {
        SCOPED_TRACE(form == ZasmForm::Newer ? "newer" : "older");
        const FullGame game(form);
        const GameFileReader r(game.file.bytes);
        EXPECT_EQ(BytecodeFormOf(r), form);
        // The comparison covers the whole text, so names, headers, labels and nesting must all
        // survive the way through the file, and not just the instructions.
        EXPECT_EQ(ZasmDisassemble(ReadZasmUnit(r, form)), form == ZasmForm::Newer ? kNewerCode : kOlderCode);
    }
}

TEST(GameFileBuilder, RefusesMisuse)
{
    {
        GameFileBuilder b;
        b.BeginChunk("TEST");
        // The label is never placed, which the builder can find out only in Finish, since a later
        // chunk might still have placed it.
        b.Offset(b.NewLabel());
        b.EndChunk();
        EXPECT_THROW(b.Finish(), std::logic_error);
    }
    {
        GameFileBuilder b;
        b.BeginChunk("TEST");
        // The refused call leaves "TEST" open, and that is why Finish must then fail as well.
        EXPECT_THROW(b.BeginChunk("MORE"), std::logic_error);
        EXPECT_THROW(b.Finish(), std::logic_error);
    }
    {
        GameFileBuilder b;
        // A tag has four characters. The refused call opens no chunk, so the word written next has
        // nowhere to go and is refused in its turn.
        EXPECT_THROW(b.BeginChunk("LONGER"), std::invalid_argument);
        EXPECT_THROW(b.U32(1), std::logic_error);
    }
    {
        CodeTable code;
        code.Add(AssembleBuilderCode(".code a\n", ZasmForm::Newer));
        EXPECT_THROW(code.Add(AssembleBuilderCode(".code a\n", ZasmForm::Newer)), std::invalid_argument);
        EXPECT_THROW(code.Add(AssembleBuilderCode(".code b\n", ZasmForm::Older)), std::invalid_argument);
        // A block naming one entry twice is refused whole, leaving the table as it was.
        ZasmCode twice = AssembleBuilderCode(".code d\n    exit.i\n", ZasmForm::Newer).blocks[0];
        // Repeats the entry inside a single block, so the clash is with the block itself and not
        // with a name already in the table.
        twice.entries.push_back(twice.entries[0]);
        EXPECT_THROW(code.Add(twice), std::invalid_argument);
        EXPECT_EQ(code.EntryCount(), 1u);
        EXPECT_FALSE(code.IndexOf("d"));
        // After three refused calls "a" must still have index 0. The result is an optional, so
        // index 0 is distinct from the empty result for "d".
        EXPECT_EQ(code.IndexOf("a"), 0u);
        GameFileBuilder b;
        WriteCode(b, code);
        // The name c is new and the form matches, so the only reason left to refuse it is that the
        // code has already been written and would not contain the block.
        EXPECT_THROW(code.Add(AssembleBuilderCode(".code c\n", ZasmForm::Newer)), std::logic_error);
    }
}
