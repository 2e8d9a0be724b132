// Writes a seed corpus for form_fuzz: game files of every general-settings format, both options
// forms, the kept tables, games with code, variables, functions, scripts and texture pages in both
// bytecode forms, and a debug-symbol file, built with the tests' game file writers.

#include "Files/Runner/GameFileWriter.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Background.h"
#include "support/GameFileBuilder_Code.h"
#include "support/GameFileBuilder_General.h"
#include "support/GameFileBuilder_Script.h"
#include "support/GameFileBuilder_Texture.h"
#include "support/Zasm.h"
#include "support/ZasmSamples.h"
#include "Seed_File.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Each chunk opens with a number and its values follow: GLOB is 2, then 0 and 1, the same pair
// WriteCodeGame gives WriteCodeList, while NINE is a lone zero.
void AddTables(GameFileWriter& w)
{
    w.Chunk("GLOB").U32(2).U32(0).U32(1);
    w.Chunk("ZVEN").U32(1).U32(2);
    w.Chunk("TPAG").U32(1).U32(0);
    w.Chunk("FEAT").U32(2).Text("feature").U32(0);
    w.Chunk("NINE").U32(0);
}

// Calls the built-ins the fuzz target registers ("show_debug_message", "helper") and the script "tool".
const std::string kCode = ZasmSampleMain("    call.i tool, 0\n"
                                         "    push.d 2.5\n"
                                         "    exit.i\n"
                                         ".code tool\n"
                                         "    push.s \"world\"\n"
                                         "    push.v self.x\n"
                                         "    pop.v.v other.z\n"
                                         "    call.i helper, 0\n"
                                         "    call.i show_debug_message, 1\n"
                                         "    exit.i\n");

// The branch to L2 lands on the first instruction after the .func line, so the push and return
// listed under inner also end the outer code. Only the newer form gets this text.
const char* const kNestedCode = ".code nested args=1 locals=2 argobj\n"
                                "    push.v local.a\n"
                                "    pushlocal.v local.b\n"
                                "    call.i inner, 0\n"
                                "    popz.v\n"
                                "    b L2\n"
                                ".func inner args=1 nolocals\n"
                                "L2:\n"
                                "    push.v local.a\n"
                                "    ret.v\n";

// Assembles text and adds the unit to code only when that succeeds, so a failure leaves the table
// as it was. The error list is dropped and the caller sees just false. The form must be the one
// the table was made with, as WriteCodeGame ensures.
bool AddCode(CodeTable& code, std::string_view text, ZasmForm form)
{
    ZasmUnit unit;
    std::vector<ZasmError> errors;
    ZasmOptions options;
    options.form = form;
    if (!ZasmAssemble(text, options, unit, errors))
        return false;
    code.Add(unit);
    return true;
}

// A game with code in one bytecode form; the names chunks before or after the code chunk.
bool WriteCodeGame(const std::string& directory, const std::string& name, ZasmForm form, bool namesFirst)
{
    CodeTable code(form);
    // The test of the form comes before the second AddCode, so the older form never assembles
    // kNestedCode. A failure returns before the builder exists, and no file is written.
    if (!AddCode(code, kCode, form) || (form == ZasmForm::Newer && !AddCode(code, kNestedCode, form)))
        return false;
    GameFileBuilder b;
    GeneralSettings settings;
    settings.formatVersion = form == ZasmForm::Newer ? 17 : 14;
    settings.roomOrder = {0};
    WriteGeneralSettings(b, settings);
    TexturePageEntries entries;
    entries.Add(b, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1});
    entries.Add(b, {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0});
    entries.Add(b, {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 5});
    // The empty slot between main and tool gives the reader a script list with a gap.
    WriteScripts(
        b, {ScriptEntry{"main", 0, false, std::nullopt}, std::nullopt, ScriptEntry{"tool", 1, true, std::nullopt}});
    WriteCodeList(b, "GLOB", {0, 1});
    BackgroundEntry tiles;
    tiles.name = "ts_seed";
    // Index 1 is the second entry added above, the 8 by 8 one, so the Add calls must come first
    // and keep their order.
    tiles.entry = entries.labels[1];
    tiles.tileWidth = tiles.tileHeight = 4;
    tiles.columns = 2;
    tiles.framesPerTile = 2;
    tiles.frameTime = 100000;
    // An 8 by 8 picture in 4 by 4 tiles has 8 / 4 = 2 columns and four cells, 0 to 3. At two
    // frames a tile, the six ids make three tiles: 0 0, 1 2 and 3 1.
    tiles.tileIds = {0, 0, 1, 2, 3, 1};
    // Three cases in one list: a filled tile set, an absent one and one left at its defaults.
    WriteBackgrounds(b, {tiles, std::nullopt, BackgroundEntry{}});
    WriteTexturePageEntries(b, entries);
    WriteCodeChunks(b, code, namesFirst);
    b.StringChunk();
    // Each blob needs 8 * 8 = 64 pixels, in 32-bit values for the first page and 16-bit for the
    // second, which also keeps the default flags and mip limit.
    WriteTexturePages(
        b, {TexturePageRecord{.flags = 1, .mipLimit = 7, .blob = RawPageBlob(8, 8, std::vector<uint32_t>(64))},
            TexturePageRecord{.blob = RawPageBlob565(8, 8, std::vector<uint16_t>(64))}});
    return SaveSeed(directory, name, b.Finish().bytes);
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = SeedDirectoryArgument(argc, argv);
    if (directory.empty())
        return 2;
    // The &= below does not short-circuit, so one failed seed still lets the later ones be
    // written, and the failure stays in ok.
    bool ok = true;
    for (uint8_t format : {7, 8, 9, 10, 11, 12, 13, 14, 15}) {
        // A new writer on each pass keeps the chunks of one format out of the next file.
        GameFileWriter w;
        GeneralChunk gen;
        gen.format = format;
        gen.Write(w.Chunk("GEN8"));
        WriteOptionsNew(w.Chunk("OPTN"), 0x30000015, 0x123456,
                        {{"@@SleepMargin", "2"}, {"@@DrawColour", "0xFF00FF"}, {"VersionMajor", "1"}, {"A", "b"}});
        AddTables(w);
        ok &= SaveSeed(directory, "format" + std::to_string(format) + ".win", w.Build());
    }
    GameFileWriter old;
    GeneralChunk gen;
    gen.Write(old.Chunk("GEN8"));
    WriteOptionsOld(old.Chunk("OPTN"), std::vector<uint32_t>(36, 1), {{"VersionMinor", "4"}});
    // No other seed has a chunk of this name.
    old.Chunk("UNKN").U32(1);
    ok &= SaveSeed(directory, "old_options.win", old.Build());

    // Both bytecode forms are paired with both places of the names chunks, which makes four games.
    ok &= WriteCodeGame(directory, "code_newer.win", ZasmForm::Newer, false);
    ok &= WriteCodeGame(directory, "code_newer_names_first.win", ZasmForm::Newer, true);
    ok &= WriteCodeGame(directory, "code_older.win", ZasmForm::Older, false);
    ok &= WriteCodeGame(directory, "code_older_names_first.win", ZasmForm::Older, true);

    GameFileWriter debug;
    debug.stringTable = false;
    ChunkBody& dbgi = debug.Chunk("DBGI");
    // Six four-byte values stand before the last 2, which puts it at byte 6 * 4 = 24, the offset
    // given to Ref. Adding or removing a value ahead of it means changing that 24 too.
    dbgi.U32(2).U32(1).U32(0).U32(2).Ref(0, 24).U32(0).U32(2).U32(5).U32(6);
    debug.Chunk("SCPT").U32(0).U32(0);
    debug.Chunk("INST").U32(1).U32(0);
    ok &= SaveSeed(directory, "symbols.kkdebug", debug.Build());

    std::string ini = "[DEFAULT]\nDebug=1\ndebugIP=127.0.0.1:6510\nOrientPortrait=True\n[Windows]\nSleepMargin=2\n"
                      "VertexBufferMethod=2\n[Ext]\nPreGraphicsInitFile=a.so\n";
    // Copies the characters alone, without a terminating zero.
    ok &= SaveSeed(directory, "options.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    return SeedsWrittenStatus(ok, directory);
}
